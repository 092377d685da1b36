// Test harness around the crashmail tosser and its JAM message bases.
//
// Crashmail::Create writes a crashmail configuration into a short private
// directory (crashmail dislikes long paths). The configuration is the one the
// operators' guide (docs/operators-guide.md) shows, taken from the document,
// so that the guide's text is what the tests toss with: its paths are moved
// into the directory, its node address becomes the test's AKA, and its NODE
// line for quorvane's point is repeated for each sending node with its
// packet password; the log is made verbose and SEEN-BY lines are kept in the
// bases, for the checks. Toss() runs the ExecStart= command of the guide's
// crashmail-toss.service, with the configuration's path moved. Tests put
// packets into inbound(), call Toss(), and read the messages back with
// ReadArea() (the JAM files are read directly, in file order, so no index is
// involved). crashmail rewrites its configuration when it adds an area;
// AreaBase() reads the base path from there.
//
//   auto cm = qvtest::Crashmail::Create({.aka = "2:5020/1", .nodes = {{"2:5020/1.7", ""}}});
//   ... write packets into (*cm)->inbound() ...
//   auto toss = (*cm)->Toss();
//   auto msgs = (*cm)->ReadArea("NEWS.TEST");
//
// Needs the crashmail program where the guide's unit starts it. Not thread-safe; one test owns one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace qvtest {

// JAM subfield identifiers.
inline constexpr std::uint16_t kJamOAddress = 0;
inline constexpr std::uint16_t kJamDAddress = 1;
inline constexpr std::uint16_t kJamSenderName = 2;
inline constexpr std::uint16_t kJamReceiverName = 3;
inline constexpr std::uint16_t kJamMsgId = 4;
inline constexpr std::uint16_t kJamReplyId = 5;
inline constexpr std::uint16_t kJamSubject = 6;
inline constexpr std::uint16_t kJamPid = 7;
inline constexpr std::uint16_t kJamFtsKludge = 2000;
inline constexpr std::uint16_t kJamSeenBy2d = 2001;
inline constexpr std::uint16_t kJamPath2d = 2002;

// JAM message attribute: deleted.
inline constexpr std::uint32_t kJamDeleted = 0x80000000u;

struct JamSubfield {
  std::uint16_t id;
  std::string data;
};

// One message of a JAM base, as stored: texts are raw bytes (CP866 for our
// packets), body lines end with a carriage return.
struct JamMessage {
  std::uint32_t number = 0;
  std::uint32_t attribute = 0;
  std::uint32_t dateWritten = 0;  // seconds since 1970 of the local wall clock
  std::vector<JamSubfield> subfields;
  std::string text;

  // The first subfield with `id`, or "".
  std::string field(std::uint16_t id) const;
  // Every subfield with `id`, in order.
  std::vector<std::string> fields(std::uint16_t id) const;
  std::string from() const { return field(kJamSenderName); }
  std::string to() const { return field(kJamReceiverName); }
  std::string subject() const { return field(kJamSubject); }
  std::string msgid() const { return field(kJamMsgId); }
  std::string pid() const { return field(kJamPid); }
  std::string origAddr() const { return field(kJamOAddress); }
  // FTS kludges that have no subfield of their own ("CHRS: CP866 2", ...).
  std::vector<std::string> kludges() const { return fields(kJamFtsKludge); }
  // The body split at carriage returns (no empty piece after the last one).
  std::vector<std::string> lines() const;
  bool deleted() const { return (attribute & kJamDeleted) != 0; }
};

// The net/node entries of SEEN-BY or PATH texts, with the short form written
// out: {"5020/1 42", "100/7"} gives 5020/1, 5020/42, 100/7.
std::vector<std::string> netNodes(const std::vector<std::string>& lines);

// Removes a directory tree (symbolic links are removed, not followed).
void removeTree(const std::string& path);

// Reads every message of the JAM base `base` (its .jhr and .jdt files).
base::Result<std::vector<JamMessage>> readJamBase(const std::string& base);

// CP866 bytes as UTF-8 (for comparing what a tosser stored with UTF-8 text).
std::string cp866ToUtf8(std::string_view s);

struct CrashmailNode {
  std::string addr;      // "2:5020/1.7"
  std::string password;  // empty: none checked
};

struct CrashmailOptions {
  std::string aka = "2:5020/1";      // the tosser's own address
  std::vector<CrashmailNode> nodes;  // senders it accepts echomail from
};

// The crashmail configuration block of the operators' guide, as written
// (the fenced block after the "<!-- crashmail.prefs -->" line).
base::Result<std::string> guideCrashmailConfig();

// The ExecStart= command of the guide's crashmail-toss.service, split at
// blanks.
base::Result<std::vector<std::string>> guideTossCommand();

class Crashmail {
 public:
  // `root` is the directory to set up in; empty means a new /tmp/qvcmXXXXXX
  // that is removed with the harness.
  static base::Result<std::unique_ptr<Crashmail>> Create(const CrashmailOptions& opts, const std::string& root = "");
  ~Crashmail();
  Crashmail(const Crashmail&) = delete;
  Crashmail& operator=(const Crashmail&) = delete;

  const std::string& root() const { return root_; }
  const std::string& inbound() const { return inbound_; }
  const std::string& configPath() const { return config_; }

  struct TossResult {
    int status = 0;      // exit status
    std::string output;  // standard output and error
  };
  // Runs "crashmail SETTINGS <config> TOSS". Fails only when it cannot run.
  base::Result<TossResult> Toss();

  // The JAM base path of `area` ("BAD", "NEWS.TEST", ...) from the current
  // configuration.
  base::Result<std::string> AreaBase(std::string_view area) const;
  // The messages of `area`; an error when the area does not exist.
  base::Result<std::vector<JamMessage>> ReadArea(std::string_view area) const;
  // The names of the files left in the inbound directory, sorted.
  std::vector<std::string> InboundFiles() const;
  // crashmail's log file.
  std::string Log() const;

 private:
  Crashmail() = default;
  std::string root_, inbound_, config_;
  bool ownsRoot_ = false;
};

}  // namespace qvtest

#include "app/sinks/print_sink.h"

#include <string>

#include "app/sinks/digest_entry.h"
#include "base/file.h"
#include "base/mutex.h"
#include "ftn/charset.h"

namespace app {

namespace {

// Where a character becomes the substitute byte 1A hex: U+241A, the symbol
// for substitute.
constexpr std::string_view kSubstituteMark = "\xE2\x90\x9A";

// Guards the order of the bytes on the shared output, not memory: an entry
// is written whole.
base::Mutex& outputLock() {
  static base::Mutex m;
  return m;
}

class PrintSink final : public articleSink {
 public:
  PrintSink(const configFeed& feed, int fd) : feed_(feed), fd_(fd) {}

  base::Status Write(const article& a) override {
    entry_.clear();
    appendDigestEntry(entry_, a);
    // An echo's message is shown as its readers will see it: in the packet's
    // character set, transliterated if so set, and back.
    if (!feed_.Echo.empty())
      entry_ = ftn::decodeAll(feed_.charmap, ftn::encodeAll({feed_.charmap, feed_.transliterate, ftn::SoftCr::Keep, a.language}, entry_),
                              kSubstituteMark);
    const std::string& name = feed_.displayUrl.empty() ? feed_.Url : feed_.displayUrl;
    out_.clear();
    out_.reserve(entry_.size() + 64 * (name.size() + 3));
    std::size_t pos = 0;
    while (pos < entry_.size()) {
      std::size_t nl = entry_.find('\n', pos);
      if (nl == std::string::npos) nl = entry_.size();
      out_ += '[';
      out_ += name;
      out_ += ']';
      if (nl > pos) {
        out_ += ' ';
        out_.append(entry_, pos, nl - pos);
      }
      out_ += '\n';
      pos = nl + 1;
    }
    base::MutexLock lock(outputLock());
    return base::writeAll(fd_, out_, "standard output");
  }

  base::Status Close() override { return base::ok(); }

  std::string String() const override { return "standard output"; }

 private:
  const configFeed& feed_;
  int fd_;
  std::string entry_;
  std::string out_;
};

}  // namespace

std::unique_ptr<articleSink> newPrintSink(const configFeed& feed, int fd) {
  return std::make_unique<PrintSink>(feed, fd);
}

}  // namespace app

// Reading packets back in tests: the header fields and the packed messages,
// with the texts converted from CP866 back to UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {

struct PackedMsg {
  std::uint16_t origNode = 0, destNode = 0, origNet = 0, destNet = 0, attr = 0;
  std::string date;  // the 19-character date
  std::string to, from, subj;
  std::string area;                  // from the AREA: line
  std::vector<std::string> kludges;  // "MSGID: ..." without the 01 byte
  std::vector<std::string> lines;    // body lines in UTF-8, without CR
  std::string rawText;               // the message text as stored (CP866, CR line ends)
};

struct Packet {
  std::uint16_t origNode = 0, destNode = 0, origNet = 0, destNet = 0;
  std::uint16_t origZone = 0, destZone = 0, origPoint = 0, destPoint = 0, auxNet = 0;
  std::string password;
  std::vector<PackedMsg> messages;
  bool terminated = false;  // ends with the two zero bytes and nothing after
};

// Parses the bytes of a packet; `error` gets a description of the first
// problem (and the result holds what was read before it).
Packet parsePacket(const std::string& bytes, std::string* error);

}  // namespace qvtest

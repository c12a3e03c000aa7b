#pragma once
// The debug vector dialog's values: the GOTO target as typed and what the
// write sends and shows for it.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace burnwell {

struct DebugVectorValues {
  std::string address;  // exactly four upper-case hex digits (a byte address)
  std::array<uint8_t, 3> bytes{0xF0, 0x00, 0x00};  // 0xF0, word address high, low
  std::string display;  // "0x EF FO " + high + " " + low
};

// The values for the address edit's text: padded with '0' in front to four
// digits; the word address is the byte address divided by two. A text that is
// not one to four hex digits (pasted) stands for address 0000.
DebugVectorValues ComputeDebugVector(std::string_view addressText);

// The debug vector dialog (TDebugFm): the target as typed and, once the
// dialog closes, what the write sends and shows for it. It keeps the last
// target between openings.
class DebugVectorEditor {
 public:
  std::string address = "0000";     // the address edit
  std::array<uint8_t, 3> bytes{0xF0, 0x00, 0x00};
  std::string display = "0x EF FO 00 00";

  // Closing: the edit's text becomes the target.
  void Close();
};

}  // namespace burnwell

#include "fuses/debug_vector.h"

#include <utility>

#include "base/hex_text.h"

namespace burnwell {

DebugVectorValues ComputeDebugVector(std::string_view addressText) {
  DebugVectorValues v;
  std::string address;
  for (char c : addressText) address += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  if (address.size() > 4 || VerifyHEX(address) < 0) address.clear();
  address.insert(0, 4 - address.size(), '0');
  v.address = address;

  const int word = VerifyHEX(address) / 2;  // at most 0x7FFF
  // The vector is a GOTO: F0 in the top byte over the word address.
  const std::string t = "F0" + HexN(static_cast<unsigned>(word), 4);
  v.bytes = {static_cast<uint8_t>(VerifyHEX(t.substr(0, 2))), static_cast<uint8_t>(VerifyHEX(t.substr(2, 2))),
             static_cast<uint8_t>(VerifyHEX(t.substr(4, 2)))};
  v.display = "0x EF FO " + t.substr(2, 2) + " " + t.substr(4, 2);
  return v;
}

void DebugVectorEditor::Close() {
  DebugVectorValues v = ComputeDebugVector(address);
  address = std::move(v.address);
  bytes = v.bytes;
  display = std::move(v.display);
}

}  // namespace burnwell

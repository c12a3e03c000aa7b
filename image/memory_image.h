#pragma once
// The data a Program run writes and a Read run fills: program words, EEPROM
// bytes, ID digits and fuse words of the selected chip, with the HEX files it
// came from. A plain value; the controller owns the one instance.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace burnwell {

struct ChipDefinition;

struct MemoryImage {
  std::vector<uint16_t> RomWords;    // ROMsize entries when filled, none when empty
  std::vector<uint8_t> EepromBytes;  // EEPROMsize entries when filled
  std::string IdDigits = "FFFF";     // the ID edit's text
  int IdMaxLength = 4;               // the ID edit's maximum length (4 or 8)
  std::array<int, 8> FuseWords{0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};  // [1..7]
  std::vector<std::string> FileNames;  // HEX files of the image, in load order
  bool DataChanged = false;
  int RomExtent = 0;     // words worth programming/saving (multiple of 32)
  int EepromExtent = 0;  // bytes worth programming/saving (even)

  bool empty() const { return RomWords.empty() && EepromBytes.empty(); }
};

}  // namespace burnwell

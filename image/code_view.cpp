#include "image/code_view.h"

#include "chips/chip_definition.h"
#include "image/hex_text.h"

namespace burnwell {

namespace {

char AsciiMark(int value) {
  const int low = value & 0xFF;
  return low >= 0x20 && low <= 0x7F ? static_cast<char>(low) : '.';
}

void PutLabel(std::string& line, int address) {
  line = MyIntToHex(address, 4);
  line += ": ";
}

}  // namespace

std::vector<std::string> BuildCodeViewLines(const MemoryImage& image, const ChipDefinition& chip) {
  std::vector<std::string> lines;
  const size_t romLines = image.RomWords.size() / 8;
  const size_t eepromLines = image.EepromBytes.size() / 8;
  lines.reserve(romLines + eepromLines + 3);
  if (!image.RomWords.empty()) {
    lines.emplace_back("ROM DATA");
    const int labelStep = chip.is16Bit() ? 16 : 8;  // byte addresses for the 16-bit family
    const bool twelveBit = chip.is12Bit();
    std::string line;
    for (size_t g = 0; g < romLines; ++g) {
      line.reserve(kCodeLineLength);
      PutLabel(line, static_cast<int>(g) * labelStep);
      const uint16_t* words = &image.RomWords[g * 8];
      for (int i = 0; i < 8; ++i) {
        std::string text = MyIntToHex(words[i], 4);
        if (twelveBit) text[0] = ' ';
        line += text;
        line += ' ';
      }
      line += "   ";
      for (int i = 0; i < 8; ++i) line += AsciiMark(words[i]);
      lines.push_back(std::move(line));
      line = std::string();
    }
  }
  if (!image.EepromBytes.empty()) {
    lines.emplace_back();
    lines.emplace_back("EEPROM DATA");
    std::string line;
    for (size_t g = 0; g < eepromLines; ++g) {
      line.reserve(kCodeLineLength);
      PutLabel(line, static_cast<int>(g) * 8);
      const uint8_t* bytes = &image.EepromBytes[g * 8];
      for (int i = 0; i < 8; ++i) {
        line += "  ";
        line += MyIntToHex(bytes[i], 2);
        line += ' ';
      }
      line += "   ";
      for (int i = 0; i < 8; ++i) line += AsciiMark(bytes[i]);
      lines.push_back(std::move(line));
      line = std::string();
    }
  }
  return lines;
}

int CodeScrollMaximum(size_t lineCount) {
  return lineCount > static_cast<size_t>(kCodeViewRows) ? static_cast<int>(lineCount) - kCodeViewRows : 0;
}

}  // namespace burnwell

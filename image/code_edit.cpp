// Code editor cell rules: what the grids show and what a key does in a cell.
#include "image/code_edit.h"

#include <algorithm>

#include "base/hex_text.h"

namespace burnwell {

namespace {

char UpperKey(char key) { return key >= 'a' && key <= 'z' ? static_cast<char>(key - 'a' + 'A') : key; }

bool IsHexKey(char key) { return (key >= '0' && key <= '9') || (key >= 'A' && key <= 'F'); }

}  // namespace

std::string RomCellText(int value, int editMask) {
  std::string text = MyIntToHex(value, 4);
  if (editMask == 0x0FFF) text.erase(0, 1);
  return text;
}

std::string EepromCellText(int value) { return MyIntToHex(value, 2); }

std::string AddressCellText(int row, const std::string& valueText) {
  const unsigned address = row > 0 ? static_cast<unsigned>(row - 1) : 0u;
  int digits = 4;
  while (digits < 8 && (address >> (4 * digits)) != 0) ++digits;
  const int value = VerifyHEX(valueText);
  const int low = value & 0xFF;  // an unreadable cell (-1) has no printable low byte
  const char mark = value >= 0 && low >= 0x20 && low <= 0x7F ? static_cast<char>(low) : '.';
  return HexN(address, digits) + " [" + mark + "]";
}

CellKey RomGridKey(char key, std::string& cell, const std::string& remembered, int editMask, bool& addressChanged) {
  addressChanged = false;
  key = UpperKey(key);
  switch (key) {
    case kKeyBackspace:
      return CellKey::Pass;
    case kKeyEnter: {
      const int v = cell.empty() ? editMask : VerifyHEX(cell);
      if (v == -1 || v > editMask) {
        cell = remembered;
      } else {
        cell = RomCellText(v, editMask);
        addressChanged = true;
      }
      return CellKey::Applied;
    }
    case kKeyEscape:
      cell = remembered;
      return CellKey::Applied;
    default:
      if (IsHexKey(key)) return cell.size() >= 4 ? CellKey::Drop : CellKey::Pass;
      return CellKey::Drop;
  }
}

CellKey EepromGridKey(char key, std::string& cell, const std::string& remembered, bool& addressChanged) {
  addressChanged = false;
  key = UpperKey(key);
  switch (key) {
    case kKeyBackspace:
      return CellKey::Pass;
    case kKeyEnter: {
      const int v = VerifyHEX(cell.empty() ? std::string("FF") : cell);
      if (v == -1 || v >= 256) {
        cell = remembered;
      } else {
        cell = EepromCellText(v);
        addressChanged = true;
      }
      return CellKey::Applied;
    }
    case kKeyEscape:
      cell = remembered;
      return CellKey::Applied;
    default:
      if (IsHexKey(key)) return cell.size() >= 2 ? CellKey::Drop : CellKey::Pass;
      return CellKey::Drop;
  }
}

namespace {

size_t RomCells(const ChipDefinition& chip) { return static_cast<size_t>(std::max(chip.ROMsize, 0)); }
size_t EepromCells(const ChipDefinition& chip) { return static_cast<size_t>(std::max(chip.EEPROMsize, 0)); }

}  // namespace

void CodeEditor::Resize(const ChipDefinition& chip) {
  romValues.resize(RomCells(chip));
  eepromValues.resize(EepromCells(chip));
}

void CodeEditor::Fill(const ChipDefinition& chip, const MemoryImage& image) {
  EditMask = chip.ROMblank;
  Resize(chip);
  for (size_t w = 0; w < romValues.size(); ++w) romValues[w] = RomCellText(RomWordOrBlank(image, chip, w), chip.ROMblank);
  for (size_t e = 0; e < eepromValues.size(); ++e) eepromValues[e] = EepromCellText(EepromByteOrBlank(image, e));
}

void CodeEditor::ApplyTo(const ChipDefinition& chip, MemoryImage& image) const {
  const size_t romSize = RomCells(chip);
  const size_t eepromSize = EepromCells(chip);
  if (image.RomWords.size() < romSize) image.RomWords.resize(romSize, static_cast<uint16_t>(chip.ROMblank));
  for (size_t w = 0; w < std::min(romSize, romValues.size()); ++w) {
    const int v = VerifyHEX(romValues[w]);
    if (v >= 0 && v <= 0xFFFF) image.RomWords[w] = static_cast<uint16_t>(v);
  }
  if (image.EepromBytes.size() < eepromSize) image.EepromBytes.resize(eepromSize, static_cast<uint8_t>(kEepromBlank));
  for (size_t e = 0; e < std::min(eepromSize, eepromValues.size()); ++e) {
    const int v = VerifyHEX(eepromValues[e]);
    if (v >= 0 && v <= 0xFF) image.EepromBytes[e] = static_cast<uint8_t>(v);
  }
}

}  // namespace burnwell

#pragma once
// Shared by the fuzz targets: the shipped chip list, read once.
#include <string>
#include <vector>

#include "base/file_io.h"
#include "chips/chip_definition.h"
#include "chips/chip_file.h"

namespace burnwell::fuzz {

// Every chip of the shipped chipinfo.cid (all board models), with the values
// selection derives.
inline const std::vector<ChipDefinition>& ShippedChips() {
  static const std::vector<ChipDefinition> chips = [] {
    std::vector<ChipDefinition> out;
    std::vector<std::string> lines;
    if (!ReadTextLines(BURNWELL_SOURCE_DIR_PATH "/resources/chipinfo.cid", lines)) __builtin_trap();
    std::string name;
    const ChipListResult list = CheckChipList(lines, 1, name);
    if (!list.ok) __builtin_trap();
    for (size_t i = 0; i < list.names.size(); ++i) {
      auto chip = ExtractChipInfo(list.lines, static_cast<int>(i), list.names[i]);
      if (!chip) __builtin_trap();
      DeriveChipFields(*chip);
      out.push_back(*chip);
    }
    return out;
  }();
  return chips;
}

// A chip chosen by `selector`, with variants a chip file may describe: no
// program memory, no EEPROM, not flash.
inline ChipDefinition ChipFor(uint8_t selector, uint8_t variant) {
  const auto& chips = ShippedChips();
  ChipDefinition chip = chips[selector % chips.size()];
  if (variant & 1) chip.ROMsize = 0;
  if (variant & 2) chip.EEPROMsize = 0;
  if (variant & 4) chip.FlashChip = !chip.FlashChip;
  if (variant & 8) chip.IDafterROM = !chip.IDafterROM;
  return chip;
}

}  // namespace burnwell::fuzz

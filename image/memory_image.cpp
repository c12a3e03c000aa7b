#include "image/memory_image.h"

#include <algorithm>

#include "chips/chip_definition.h"

namespace burnwell {

uint32_t FuseBaseAddress(const ChipDefinition& chip) {
  if (chip.is16Bit()) return kFuseBase16;
  if (chip.is14Bit()) return kFuseBase14;
  return kFuseBase12;
}

int IdDigitMax(const ChipDefinition& chip) { return chip.is16Bit() ? 8 : 4; }

std::string BlankIdDigits(const ChipDefinition& chip) { return std::string(static_cast<size_t>(IdDigitMax(chip)), 'F'); }

int RomWordOrBlank(const MemoryImage& image, const ChipDefinition& chip, size_t w) {
  return w < image.RomWords.size() ? image.RomWords[w] : chip.ROMblank;
}

int EepromByteOrBlank(const MemoryImage& image, size_t e) {
  return e < image.EepromBytes.size() ? image.EepromBytes[e] : kEepromBlank;
}

void ResetImageData(MemoryImage& image, const ChipDefinition& chip, bool fill, bool forgetFiles) {
  if (forgetFiles) image.FileNames.clear();
  image.RomWords.clear();
  image.EepromBytes.clear();
  if (fill) {
    image.RomWords.assign(static_cast<size_t>(std::max(chip.ROMsize, 0)), static_cast<uint16_t>(chip.ROMblank));
    image.EepromBytes.assign(static_cast<size_t>(std::max(chip.EEPROMsize, 0)), static_cast<uint8_t>(kEepromBlank));
  }
  image.IdDigits = BlankIdDigits(chip);
  image.IdMaxLength = static_cast<int>(image.IdDigits.size());
  for (int i = 1; i <= kMaxFuseWords; ++i) image.FuseWords[static_cast<size_t>(i)] = chip.FUSEblank[static_cast<size_t>(i)];
  image.DataChanged = false;
}

ImageExtents ComputeProgrammingExtents(const MemoryImage& image, const ChipDefinition& chip) {
  ImageExtents ext;
  if (chip.ROMsize > 0) {
    ext.rom = chip.ROMsize;
    if (!chip.CALword) {
      while (ext.rom > 0 && RomWordOrBlank(image, chip, static_cast<size_t>(ext.rom - 1)) == chip.ROMblank) --ext.rom;
    }
  }
  ext.rom = (ext.rom + 31) / 32 * 32;
  if (chip.EEPROMsize > 0) {
    ext.eeprom = chip.EEPROMsize;
    while (ext.eeprom > 0 && EepromByteOrBlank(image, static_cast<size_t>(ext.eeprom - 1)) == kEepromBlank) --ext.eeprom;
    if (ext.eeprom % 2 != 0) ++ext.eeprom;
  }
  return ext;
}

void HexBeyond::add(const HexBeyond& other) {
  const auto widen = [](std::optional<HexSpan>& into, const std::optional<HexSpan>& from) {
    if (!from) return;
    if (!into) {
      into = from;
      return;
    }
    into->first = std::min(into->first, from->first);
    into->last = std::max(into->last, from->last);
  };
  widen(program, other.program);
  widen(eeprom, other.eeprom);
}

void ApplyLoaded(MemoryImage& image, const HexFileData& file) {
  image.RomWords = file.romWords;
  image.EepromBytes = file.eepromBytes;
  image.IdDigits = file.idDigits;
  for (int i = 1; i <= kMaxFuseWords; ++i) image.FuseWords[static_cast<size_t>(i)] = file.fuseWords[static_cast<size_t>(i)];
}

void ApplyMerged(MemoryImage& image, const ChipDefinition& chip, const HexFileData& file) {
  // Entries the image lacks count as blank, so the image grows to the file's size.
  if (image.RomWords.size() < file.romWords.size())
    image.RomWords.resize(file.romWords.size(), static_cast<uint16_t>(chip.ROMblank));
  if (image.EepromBytes.size() < file.eepromBytes.size())
    image.EepromBytes.resize(file.eepromBytes.size(), static_cast<uint8_t>(kEepromBlank));
  for (size_t w = 0; w < file.romWords.size(); ++w)
    if (image.RomWords[w] == chip.ROMblank) image.RomWords[w] = file.romWords[w];
  for (size_t e = 0; e < file.eepromBytes.size(); ++e)
    if (image.EepromBytes[e] == kEepromBlank) image.EepromBytes[e] = file.eepromBytes[e];
}

MemoryImage WithChipEeprom(const MemoryImage& file, const ChipDefinition& chip, const std::vector<uint8_t>& chipEeprom,
                           const std::vector<size_t>& fromFile) {
  MemoryImage out = file;
  out.EepromBytes.assign(static_cast<size_t>(std::max(chip.EEPROMsize, 0)), static_cast<uint8_t>(kEepromBlank));
  for (size_t i = 0; i < out.EepromBytes.size() && i < chipEeprom.size(); ++i) out.EepromBytes[i] = chipEeprom[i];
  for (size_t a : fromFile)
    if (a < out.EepromBytes.size()) out.EepromBytes[a] = a < file.EepromBytes.size() ? file.EepromBytes[a] : kEepromBlank;
  const ImageExtents ext = ComputeProgrammingExtents(out, chip);
  out.RomExtent = ext.rom;
  out.EepromExtent = ext.eeprom;
  return out;
}

std::string KeptEepromText(const std::vector<uint8_t>& chipEeprom, const std::vector<size_t>& fromFile) {
  size_t used = 0, taken = 0;
  for (size_t i = 0; i < chipEeprom.size(); ++i) {
    bool fileOwns = false;
    for (size_t a : fromFile) fileOwns = fileOwns || a == i;
    if (fileOwns) ++taken;
    else if (chipEeprom[i] != kEepromBlank) ++used;
  }
  return std::to_string(chipEeprom.size() - taken) + " EEPROM bytes kept from the chip (" + std::to_string(used) +
         " not blank)" + (taken > 0 ? ", " + std::to_string(taken) + " from the image" : std::string());
}

}  // namespace burnwell

#pragma once
// A random image that fills a chip's whole memory: every program word (the
// calibration word, where the chip keeps one, as the chip's own), every EEPROM
// byte, the ID digits, and configuration words built from a random option of
// each of the chip's lists, as the fuse editor builds them.
#include <cstdint>
#include <string>

#include "chips/chip_definition.h"
#include "chips/chip_describe.h"
#include "base/hex_text.h"
#include "image/memory_image.h"

namespace burnwell::testing {

class Lcg {
 public:
  explicit Lcg(uint32_t seed) : m_x(seed) {}
  uint32_t next() {
    m_x = m_x * 1103515245u + 12345u;
    return m_x >> 8;
  }

 private:
  uint32_t m_x;
};

inline MemoryImage RandomImage(const ChipDefinition& chip, uint32_t seed, int calibration = -1) {
  Lcg r(seed);
  MemoryImage image;
  ResetImageData(image, chip, true, true);
  for (auto& w : image.RomWords) w = static_cast<uint16_t>(r.next() & static_cast<unsigned>(chip.ROMblank));
  if (chip.CALword && calibration >= 0 && !image.RomWords.empty()) image.RomWords.back() = static_cast<uint16_t>(calibration);
  for (auto& b : image.EepromBytes) b = static_cast<uint8_t>(r.next());
  image.IdDigits.clear();
  for (int i = 0; i < chip.idDigitCount(); ++i) image.IdDigits += "0123456789ABCDEF"[r.next() % 16];
  for (int w = 1; w <= chip.FuseCount; ++w) image.FuseWords[static_cast<size_t>(w)] = chip.FUSEblank[static_cast<size_t>(w)];
  for (const auto& list : chip.Lists) {
    std::string name, value;
    SplitOptionEntry(list.entries[r.next() % list.entries.size()], name, value);
    image.FuseWords[static_cast<size_t>(list.fuse)] &= VerifyHEX(value);
  }
  const ImageExtents extents = ComputeProgrammingExtents(image, chip);
  image.RomExtent = extents.rom;
  image.EepromExtent = extents.eeprom;
  image.DataChanged = true;
  return image;
}

}  // namespace burnwell::testing

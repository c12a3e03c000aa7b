#pragma once
// Chip definitions and HEX record helpers shared by the image tests. The
// definitions carry only what the memory image and the HEX files use.
#include <cstdint>
#include <string>
#include <vector>

#include "chips/chip_definition.h"
#include "base/hex_text.h"
#include "image/hex_writer.h"
#include "tests/support/chips.h"

namespace burnwell::testing {

// 14-bit flash chip with EEPROM (one fuse word).
inline ChipDefinition Chip628A() { return MakeChip("16F628A", BIT14_A, 0x3FFF, 0x800, 0x80, {0x3FFF}); }
// 14-bit chip with two fuse words.
inline ChipDefinition Chip88() { return MakeChip("16F88", BIT14_B, 0x3FFF, 0x1000, 0x100, {0x3FFF, 0x3FFF}); }
// 12-bit chip whose ID words follow program memory.
inline ChipDefinition Chip16F54() { return MakeChip("16F54", BIT12_A, 0x0FFF, 0x200, 0, {0x0FFF}, false); }
// 12-bit chip of core BIT12_A with its ID at word 0x2000 (read only).
inline ChipDefinition Chip12A() { return MakeChip("12C508", BIT12_A, 0x0FFF, 0x200, 0, {0x0FFF}, false); }
// BIT14_H: 12-bit words, ID after program memory, calibration word.
inline ChipDefinition Chip12F508() {
  ChipDefinition c = MakeChip("12F508", BIT14_H, 0x0FFF, 0x200, 0, {0x0FFF});
  c.CALword = true;
  return c;
}
// 16-bit chips: 16K words (program memory covers byte 0x4000 and 0x4200).
inline ChipDefinition Chip18F452() {
  return MakeChip("18F452", BIT16_A, 0xFFFF, 0x4000, 0x100, {0x27FF, 0x0F0F, 0x0100, 0x0085, 0xC00F, 0xE00F, 0x400F});
}
inline ChipDefinition Chip18F2550() {
  return MakeChip("18F2550", BIT16_B, 0xFFFF, 0x4000, 0x100, {0xCF3F, 0x1F3F, 0x8700, 0x00E5, 0xC00F, 0xE00F, 0x400F});
}
// A small 16-bit chip (4K words), whose program memory ends below byte 0x4000.
inline ChipDefinition Chip18Small() {
  return MakeChip("18F1220", BIT16_C, 0xFFFF, 0x1000, 0x100, {0xCFFF, 0x1F1F, 0x8000, 0x0085, 0xC003, 0xE003, 0x4003});
}
// A 16-bit chip with 64K words: program memory beyond the first 64 KB of file addresses.
inline ChipDefinition Chip18Big() {
  return MakeChip("18F8722", BIT16_C, 0xFFFF, 0x10000, 0x400, {0xCFFF, 0x1F1F, 0x8300, 0x00C5, 0xC0FF, 0xE0FF, 0x40FF});
}

// A record line ":LLAAAATT<data>CC" with a correct checksum.
inline std::string Rec(unsigned address, unsigned type, const std::vector<int>& bytes) {
  std::string text = HexN(static_cast<unsigned>(bytes.size()), 2) + HexN(address, 4) + HexN(type, 2);
  for (int b : bytes) text += HexN(static_cast<unsigned>(b), 2);
  return HexRecord(text);
}
// Extended linear address record for the upper address `upper`.
inline std::string Ext(unsigned upper) { return Rec(0, 4, {static_cast<int>(upper >> 8), static_cast<int>(upper & 0xFF)}); }
inline const std::string kEnd = ":00000001FF";

}  // namespace burnwell::testing

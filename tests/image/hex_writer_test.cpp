// The HEX writer's lines, and round trips through the reader for every family.
#include <gtest/gtest.h>

#include "image/hex_reader.h"
#include "image/hex_writer.h"
#include "tests/image/test_chips.h"

namespace burnwell {
namespace {

using namespace burnwell::testing;
using Lines = std::vector<std::string>;

MemoryImage Filled(const ChipDefinition& chip) {
  MemoryImage image;
  ResetImageData(image, chip, true, true);
  return image;
}

Lines Write(MemoryImage image, const ChipDefinition& chip) {
  const ImageExtents ext = ComputeProgrammingExtents(image, chip);
  image.RomExtent = ext.rom;
  image.EepromExtent = ext.eeprom;
  Lines lines;
  EXPECT_TRUE(BuildHexLines(image, chip, lines));
  return lines;
}

bool Contains(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(HexWriter, ExampleLines) {
  {  // 14-bit: blank words, fuse word, ID, EEPROM.
    const ChipDefinition chip = Chip628A();
    MemoryImage image = Filled(chip);
    image.RomWords[8] = 0x0000;  // makes the first record (eight blank words) part of the file
    image.FuseWords[1] = 0x3F72;
    image.IdDigits = "1234";
    image.EepromBytes[0] = 0x41;
    image.EepromBytes[1] = 0x42;
    image.EepromBytes[2] = 0x43;
    image.EepromBytes[3] = 0x44;
    const Lines lines = Write(image, chip);
    EXPECT_EQ(lines.front(), ":10000000FF3FFF3FFF3FFF3FFF3FFF3FFF3FFF3F00");
    EXPECT_TRUE(Contains(lines, ":02400E00723FFF"));
    EXPECT_TRUE(Contains(lines, ":084000000100020003000400AE"));
    EXPECT_TRUE(Contains(lines, ":104200004100420043004400FF00FF00FF00FF00A8"));
    EXPECT_EQ(lines.back(), ":00000001FF");
  }
  {  // 12-bit fuse word.
    const ChipDefinition chip = Chip12A();
    MemoryImage image = Filled(chip);
    image.FuseWords[1] = 0x0FEA;
    EXPECT_EQ(Write(image, chip), (Lines{":021FFE00EA0FE8", ":00000001FF"}));
  }
  {  // 16F54: ID after program memory.
    const ChipDefinition chip = Chip16F54();
    MemoryImage image = Filled(chip);
    image.IdDigits = "ABCD";
    EXPECT_TRUE(Contains(Write(image, chip), ":080400000A000B000C000D00C6"));
  }
  {  // 16-bit: ID padded, EEPROM.
    const ChipDefinition chip = Chip18F452();
    MemoryImage image = Filled(chip);
    image.IdDigits = "1234";
    for (int i = 0; i < 4; ++i) image.EepromBytes[static_cast<size_t>(i)] = static_cast<uint8_t>(0x41 + i);
    const Lines lines = Write(image, chip);
    EXPECT_TRUE(Contains(lines, ":080000000F0F0F0F01020304B2"));
    EXPECT_TRUE(Contains(lines, ":1000000041424344FFFFFFFFFFFFFFFFFFFFFFFFF2"));
  }
}

TEST(HexWriter, FileLayoutByFamily) {
  {  // A blank 14-bit image: ID, fuse and end; no program, no EEPROM.
    const ChipDefinition chip = Chip628A();
    const Lines lines = Write(Filled(chip), chip);
    EXPECT_EQ(lines, (Lines{HexRecord("084000000F000F000F000F00"), ":02400E00FF3F72", ":00000001FF"}));
  }
  {  // Program data in words 0..0x2F: eight records up to address 0070.
    const ChipDefinition chip = Chip628A();
    MemoryImage image = Filled(chip);
    for (size_t w = 0; w < 0x30; ++w) image.RomWords[w] = static_cast<uint16_t>(w);
    const Lines lines = Write(image, chip);
    ASSERT_GE(lines.size(), 8u);
    for (int r = 0; r < 8; ++r) EXPECT_EQ(lines[static_cast<size_t>(r)].substr(0, 9), ":10" + HexN(static_cast<unsigned>(r * 16), 4) + "00");
    EXPECT_EQ(lines[8].substr(0, 7), ":084000");
  }
  {  // Two fuse words.
    const ChipDefinition chip = Chip88();
    MemoryImage image = Filled(chip);
    image.FuseWords[2] = 0x3FFC;
    const Lines lines = Write(image, chip);
    EXPECT_EQ(lines[lines.size() - 3], ":02400E00FF3F72");
    EXPECT_EQ(lines[lines.size() - 2], HexRecord("02401000FC3F"));
  }
  {  // 16F54: program, ID at 2*ROMsize, fuse at 1FFE.
    const ChipDefinition chip = Chip16F54();
    MemoryImage image = Filled(chip);
    image.RomWords[0] = 0x0C41;
    const Lines lines = Write(image, chip);
    ASSERT_EQ(lines.size(), 4u + 3u);
    EXPECT_EQ(lines[0], HexRecord("10000000410CFF0FFF0FFF0FFF0FFF0FFF0FFF0F"));
    EXPECT_EQ(lines[4].substr(0, 9), ":08040000");
    EXPECT_EQ(lines[5].substr(0, 9), ":021FFE00");
  }
  {  // BIT14_H without IDafterROM: no ID record; calibration word keeps the full size.
    const ChipDefinition chip = Chip12F508();
    const Lines lines = Write(Filled(chip), chip);
    ASSERT_EQ(lines.size(), 0x200u / 8 + 2);
    EXPECT_EQ(lines[lines.size() - 2], HexRecord("021FFE00FF0F"));
  }
  {  // 16-bit with blank EEPROM: no EEPROM segment; all seven fuse words.
    const ChipDefinition chip = Chip18F452();
    MemoryImage image = Filled(chip);
    image.FuseWords[5] = 0x8000;
    image.FuseWords[7] = 0x0001;
    const Lines lines = Write(image, chip);
    EXPECT_EQ(lines, (Lines{":020000040000FA", ":020000040020DA", HexRecord("080000000F0F0F0F0F0F0F0F"),
                            ":020000040030CA", HexRecord("0E000000FF270F0F0001850000800FE00100"), ":00000001FF"}));
  }
}

TEST(HexWriter, IdShorterThanFourDigitsCannotBeWritten) {
  const ChipDefinition chip = Chip628A();
  MemoryImage image = Filled(chip);
  image.IdDigits = "12";
  Lines lines;
  EXPECT_FALSE(BuildINHX8MLines(image, chip, lines));
  EXPECT_TRUE(lines.empty());
}

TEST(HexWriter, SixteenBitIdIsPaddedOnTheLeft) {
  const ChipDefinition chip = Chip18F452();
  MemoryImage image = Filled(chip);
  image.IdDigits = "12";
  EXPECT_TRUE(Contains(Write(image, chip), HexRecord("080000000F0F0F0F0F0F0102")));
}

TEST(HexWriter, ProgramMemoryBeyond64KBytesGetsExtendedAddresses) {
  const ChipDefinition chip = Chip18Big();
  MemoryImage image = Filled(chip);
  image.RomWords[0x7FF8] = 0x1111;
  image.RomWords[0x8000] = 0x2222;
  image.RomWords[0xFFFF] = 0x3333;
  const Lines lines = Write(image, chip);
  // 0x10000 words = 0x2000 records, plus one extended address record at 64 KB.
  EXPECT_EQ(lines[0], ":020000040000FA");
  EXPECT_EQ(lines[1 + 0x1000], ":020000040001F9");
  EXPECT_EQ(lines[1 + 0x0FFF].substr(0, 9), ":10FFF000");
  EXPECT_EQ(lines[2 + 0x1000].substr(0, 13), ":100000002222");
}

// ---- Round trips --------------------------------------------------------------

MemoryImage ReadBack(const Lines& lines, const ChipDefinition& chip) {
  HexReader reader(chip);
  EXPECT_TRUE(reader.Read(lines)) << reader.ErrorMessage();
  reader.MaskWords();
  MemoryImage image;
  ResetImageData(image, chip, true, true);
  ApplyLoaded(image, reader.Data());
  return image;
}

void ExpectSameData(const MemoryImage& a, const MemoryImage& b, const ChipDefinition& chip) {
  EXPECT_EQ(a.RomWords, b.RomWords);
  EXPECT_EQ(a.EepromBytes, b.EepromBytes);
  EXPECT_EQ(a.IdDigits, b.IdDigits);
  for (int i = 1; i <= chip.FuseCount; ++i) EXPECT_EQ(a.FuseWords[static_cast<size_t>(i)], b.FuseWords[static_cast<size_t>(i)]) << i;
}

TEST(HexRoundTrip, LoadSaveLoadKeepsTheImage) {
  const ChipDefinition chips[] = {Chip628A(), Chip88(), Chip16F54(), Chip12A(), Chip12F508(), Chip18F452(), Chip18Big()};
  for (const auto& chip : chips) {
    SCOPED_TRACE(chip.ChipName);
    MemoryImage image = Filled(chip);
    for (size_t w = 0; w < image.RomWords.size(); w += 7) image.RomWords[w] = static_cast<uint16_t>((w * 2654435761u >> 7) & chip.ROMblank);
    for (size_t e = 0; e < image.EepromBytes.size(); e += 3) image.EepromBytes[e] = static_cast<uint8_t>(e * 7);
    // The 12-bit family keeps its ID in the file only for the IDafterROM chips.
    if (!chip.is12Bit() || chip.IDafterROM) image.IdDigits = chip.is16Bit() ? "0123ABCD" : "9E1F";
    for (int i = 1; i <= chip.FuseCount; ++i)
      image.FuseWords[static_cast<size_t>(i)] = chip.FUSEblank[static_cast<size_t>(i)] & (0x5A5A >> i);
    const Lines first = Write(image, chip);
    const MemoryImage loaded = ReadBack(first, chip);
    ExpectSameData(image, loaded, chip);
    EXPECT_EQ(Write(loaded, chip), first);
  }
}

}  // namespace
}  // namespace burnwell

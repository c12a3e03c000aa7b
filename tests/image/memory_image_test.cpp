// The memory image: reset, programming extents, plain load and merge.
#include <gtest/gtest.h>

#include "image/memory_image.h"
#include "tests/image/test_chips.h"

namespace burnwell {
namespace {

using namespace burnwell::testing;

TEST(MemoryImage, ResetBlanksByFamily) {
  struct Case {
    ChipDefinition chip;
    const char* id;
  } cases[] = {{Chip18F452(), "FFFFFFFF"}, {Chip628A(), "FFFF"}, {Chip16F54(), "FFFF"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chip.ChipName);
    MemoryImage image;
    image.FileNames = {"a.hex"};
    image.DataChanged = true;
    image.IdDigits = "1";
    image.FuseWords[3] = 0;
    ResetImageData(image, c.chip, false, false);
    EXPECT_TRUE(image.empty());
    EXPECT_EQ(image.FileNames.size(), 1u);
    EXPECT_EQ(image.IdDigits, c.id);
    EXPECT_EQ(image.IdMaxLength, static_cast<int>(std::string(c.id).size()));
    EXPECT_FALSE(image.DataChanged);
    for (size_t i = 1; i <= 7; ++i) EXPECT_EQ(image.FuseWords[i], c.chip.FUSEblank[i]);
    ResetImageData(image, c.chip, true, true);
    EXPECT_TRUE(image.FileNames.empty());
    EXPECT_EQ(image.RomWords, std::vector<uint16_t>(static_cast<size_t>(c.chip.ROMsize), static_cast<uint16_t>(c.chip.ROMblank)));
    EXPECT_EQ(image.EepromBytes, std::vector<uint8_t>(static_cast<size_t>(c.chip.EEPROMsize), 0xFF));
  }
}

TEST(MemoryImage, ProgrammingExtents) {
  ChipDefinition chip = MakeChip("16F", BIT14_A, 0x3FFF, 0x400, 0x80, {0x3FFF});
  ChipDefinition cal = chip;
  cal.CALword = true;
  ChipDefinition noEeprom = chip;
  noEeprom.EEPROMsize = 0;
  struct Case {
    const char* name;
    const ChipDefinition* chip;
    int lastWord;  // last non-blank word, -1 none
    int lastByte;  // last non-blank EEPROM byte, -1 none
    int romExtent, eepromExtent;
  } cases[] = {
      {"data in words 0..0x2F", &chip, 0x2F, -1, 0x40, 0},
      {"every word blank", &chip, -1, -1, 0, 0},
      {"a word at a block boundary", &chip, 0x1F, -1, 0x20, 0},
      {"last word of memory", &chip, 0x3FF, -1, 0x400, 0},
      {"calibration word keeps the full size", &cal, -1, -1, 0x400, 0},
      {"EEPROM bytes 0..4", &chip, -1, 4, 0, 6},
      {"EEPROM byte 5 (already even)", &chip, -1, 5, 0, 6},
      {"last EEPROM byte", &chip, -1, 0x7F, 0, 0x80},
      {"chip without EEPROM", &noEeprom, -1, 4, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryImage image;
    ResetImageData(image, chip, true, true);
    for (int w = 0; w <= c.lastWord; ++w) image.RomWords[static_cast<size_t>(w)] = 0x0123;
    for (int e = 0; e <= c.lastByte; ++e) image.EepromBytes[static_cast<size_t>(e)] = 0x41;
    const ImageExtents ext = ComputeProgrammingExtents(image, *c.chip);
    EXPECT_EQ(ext.rom, c.romExtent);
    EXPECT_EQ(ext.eeprom, c.eepromExtent);
  }
}

TEST(MemoryImage, ExtentsOfAPartialImageTreatMissingDataAsBlank) {
  const ChipDefinition chip = Chip628A();
  MemoryImage image;
  image.RomWords.assign(3, 0x0100);  // a read that stopped early
  image.EepromBytes.assign(1, 0x00);
  const ImageExtents ext = ComputeProgrammingExtents(image, chip);
  EXPECT_EQ(ext.rom, 32);
  EXPECT_EQ(ext.eeprom, 2);
}

TEST(MemoryImage, MergeFillsOnlyBlankPlaces) {
  const ChipDefinition chip = Chip628A();
  MemoryImage image;
  ResetImageData(image, chip, true, true);
  image.RomWords[5] = 0x1234;
  image.EepromBytes[1] = 0x10;
  image.IdDigits = "1111";
  image.FuseWords[1] = 0x3F00;
  HexFileData file;
  file.romWords.assign(0x800, 0x3FFF);
  file.romWords[5] = 0x0AAA;
  file.romWords[6] = 0x0BBB;
  file.eepromBytes.assign(0x80, 0xFF);
  file.eepromBytes[1] = 0x20;
  file.eepromBytes[2] = 0x30;
  file.idDigits = "2222";
  file.fuseWords = {0, 0x3FFF, 0, 0, 0, 0, 0, 0};
  ApplyMerged(image, chip, file);
  EXPECT_EQ(image.RomWords[5], 0x1234);
  EXPECT_EQ(image.RomWords[6], 0x0BBB);
  EXPECT_EQ(image.EepromBytes[1], 0x10);
  EXPECT_EQ(image.EepromBytes[2], 0x30);
  EXPECT_EQ(image.IdDigits, "1111");
  EXPECT_EQ(image.FuseWords[1], 0x3F00);

  MemoryImage partial;  // entries the image lacks count as blank
  partial.RomWords.assign(2, 0x0001);
  ApplyMerged(partial, chip, file);
  ASSERT_EQ(partial.RomWords.size(), 0x800u);
  EXPECT_EQ(partial.RomWords[1], 0x0001);
  EXPECT_EQ(partial.RomWords[6], 0x0BBB);
  EXPECT_EQ(partial.EepromBytes.size(), 0x80u);
}

}  // namespace
}  // namespace burnwell

// The code view's dump lines and the code editor's cell rules.
#include <gtest/gtest.h>

#include "image/code_edit.h"
#include "image/code_view.h"
#include "image/image_dump.h"
#include "tests/image/test_chips.h"

namespace burnwell {
namespace {

using namespace burnwell::testing;

MemoryImage FilledImage(const ChipDefinition& chip) {
  MemoryImage image;
  ResetImageData(image, chip, true, true);
  return image;
}

TEST(CodeView, LineFormatByFamily) {
  {
    const ChipDefinition chip = Chip628A();
    MemoryImage image = FilledImage(chip);
    image.RomWords[2] = 0x2834;
    image.RomWords[3] = 0x0000;
    image.EepromBytes[0] = 0x48;
    image.EepromBytes[1] = 0x7F;
    image.EepromBytes[2] = 0x80;
    const auto lines = BuildCodeViewLines(image, chip);
    EXPECT_EQ(lines[0], "ROM DATA");
    EXPECT_EQ(lines[1], "0000: 3FFF 3FFF 2834 0000 3FFF 3FFF 3FFF 3FFF    ..4.....");
    EXPECT_EQ(lines[2].substr(0, 6), "0008: ");
    EXPECT_EQ(lines[3].substr(0, 6), "0010: ");
    const size_t e = 1 + 0x800 / 8;
    EXPECT_EQ(lines[e], "");
    EXPECT_EQ(lines[e + 1], "EEPROM DATA");
    EXPECT_EQ(lines[e + 2], "0000:   48   7F   80   FF   FF   FF   FF   FF    H\x7F......");
    EXPECT_EQ(lines[e + 3].substr(0, 6), "0008: ");
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i == 0 || i == e || i == e + 1) continue;
      EXPECT_EQ(lines[i].size(), kCodeLineLength) << i;
    }
  }
  {
    const ChipDefinition chip = Chip18F452();
    MemoryImage image = FilledImage(chip);
    image.RomWords[8] = 0x0E41;
    const auto lines = BuildCodeViewLines(image, chip);
    EXPECT_EQ(lines[1].substr(0, 6), "0000: ");
    EXPECT_EQ(lines[2], "0010: 0E41 FFFF FFFF FFFF FFFF FFFF FFFF FFFF    A.......");
    EXPECT_EQ(lines[3].substr(0, 6), "0020: ");
  }
  {
    const ChipDefinition chip = Chip16F54();
    MemoryImage image = FilledImage(chip);
    image.RomWords[0] = 0x0C41;
    const auto lines = BuildCodeViewLines(image, chip);
    EXPECT_EQ(lines[1], "0000:  C41  FFF  FFF  FFF  FFF  FFF  FFF  FFF    A.......");
    EXPECT_EQ(lines.size(), 1 + 0x200u / 8);  // no EEPROM section
  }
}

TEST(CodeView, LineCountsAndScrollMaximum) {
  ChipDefinition chip = MakeChip("16F", BIT14_A, 0x3FFF, 1024, 128, {0x3FFF});
  EXPECT_EQ(BuildCodeViewLines(FilledImage(chip), chip).size(), 147u);
  EXPECT_EQ(CodeScrollMaximum(147), 131);
  EXPECT_EQ(CodeScrollMaximum(16), 0);
  EXPECT_EQ(CodeScrollMaximum(3), 0);
  MemoryImage partial;  // a remainder of fewer than eight is not shown
  partial.RomWords.assign(13, 0);
  partial.EepromBytes.assign(7, 0);
  EXPECT_EQ(BuildCodeViewLines(partial, chip), (std::vector<std::string>{"ROM DATA", "0000: 0000 0000 0000 0000 0000 0000 0000 0000    ........", "", "EEPROM DATA"}));
  EXPECT_TRUE(BuildCodeViewLines(MemoryImage{}, chip).empty());
}

TEST(CodeEditCells, TextsAndAddressCells) {
  EXPECT_EQ(RomCellText(0x2834, 0x3FFF), "2834");
  EXPECT_EQ(RomCellText(0x0C41, 0x0FFF), "C41");
  EXPECT_EQ(RomCellText(0x0041, 0xFFFF), "0041");
  EXPECT_EQ(EepromCellText(0x0A), "0A");
  EXPECT_EQ(AddressCellText(1, "41"), "0000 [A]");
  EXPECT_EQ(AddressCellText(2, "2834"), "0001 [4]");
  EXPECT_EQ(AddressCellText(0x10001, "0020"), "10000 [ ]");
  EXPECT_EQ(AddressCellText(3, "FF"), "0002 [.]");
  EXPECT_EQ(AddressCellText(3, "1F"), "0002 [.]");
  EXPECT_EQ(AddressCellText(3, "7F"), "0002 [\x7F]");
  EXPECT_EQ(AddressCellText(3, "zz"), "0002 [.]");
  EXPECT_EQ(AddressCellText(3, ""), "0002 [.]");
}

struct KeyCase {
  const char* name;
  bool rom;
  int mask;
  char key;
  const char* cell;
  const char* remembered;
  CellKey result;
  const char* cellAfter;
  bool addressChanged;
};

TEST(CodeEditCells, KeyRules) {
  const KeyCase cases[] = {
      {"hex digit passes", true, 0x3FFF, '3', "12", "1234", CellKey::Pass, "12", false},
      {"lower-case digit passes", true, 0x3FFF, 'a', "", "1234", CellKey::Pass, "", false},
      {"fifth digit is dropped", true, 0x3FFF, '1', "1234", "1234", CellKey::Drop, "1234", false},
      {"other keys are dropped", true, 0x3FFF, 'G', "", "1234", CellKey::Drop, "", false},
      {"backspace passes", true, 0x3FFF, kKeyBackspace, "1234", "1234", CellKey::Pass, "1234", false},
      {"Enter on a word too wide restores", true, 0x3FFF, kKeyEnter, "4000", "2834", CellKey::Applied, "2834", false},
      {"Enter on an empty cell writes the blank word", true, 0x3FFF, kKeyEnter, "", "2834", CellKey::Applied, "3FFF", true},
      {"Enter on an empty 12-bit cell", true, 0x0FFF, kKeyEnter, "", "C41", CellKey::Applied, "FFF", true},
      {"Enter pads to four digits", true, 0x3FFF, kKeyEnter, "a", "2834", CellKey::Applied, "000A", true},
      {"Enter on a 12-bit word drops the first digit", true, 0x0FFF, kKeyEnter, "41", "C41", CellKey::Applied, "041", true},
      {"Escape restores", true, 0x3FFF, kKeyEscape, "12", "2834", CellKey::Applied, "2834", false},
      {"EEPROM third digit is dropped", false, 0, '1', "41", "41", CellKey::Drop, "41", false},
      {"EEPROM digit passes", false, 0, 'f', "4", "41", CellKey::Pass, "4", false},
      {"EEPROM Enter keeps 41", false, 0, kKeyEnter, "41", "00", CellKey::Applied, "41", true},
      {"EEPROM Enter on an empty cell is FF", false, 0, kKeyEnter, "", "00", CellKey::Applied, "FF", true},
      {"EEPROM Enter pads", false, 0, kKeyEnter, "7", "00", CellKey::Applied, "07", true},
      {"EEPROM Enter on garbage restores", false, 0, kKeyEnter, "X1", "00", CellKey::Applied, "00", false},
      {"EEPROM Escape restores", false, 0, kKeyEscape, "7", "00", CellKey::Applied, "00", false},
      {"EEPROM other key dropped", false, 0, ' ', "7", "00", CellKey::Drop, "7", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string cell = c.cell;
    bool changed = !c.addressChanged;
    const CellKey r = c.rom ? RomGridKey(c.key, cell, c.remembered, c.mask, changed)
                            : EepromGridKey(c.key, cell, c.remembered, changed);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(cell, c.cellAfter);
    EXPECT_EQ(changed, c.addressChanged);
  }
}

TEST(ImageDump, TextAndJson) {
  ChipDefinition chip = MakeChip("16F\"x\\", BIT14_A, 0x3FFF, 16, 8, {0x3FFF, 0x3FFF});
  MemoryImage image = FilledImage(chip);
  image.RomWords[0] = 0x2834;
  image.EepromBytes[1] = 0x41;
  image.IdDigits = "12AB";
  image.FuseWords[1] = 0x3F72;
  const auto text = DumpTextLines(image, chip);
  const std::vector<std::string> expected = {
      "ROM DATA",
      "0000: 2834 3FFF 3FFF 3FFF 3FFF 3FFF 3FFF 3FFF    4.......",
      "0008: 3FFF 3FFF 3FFF 3FFF 3FFF 3FFF 3FFF 3FFF    ........",
      "",
      "EEPROM DATA",
      "0000:   FF   41   FF   FF   FF   FF   FF   FF    .A......",
      "ID=12AB",
      "FUSE1=3F72",
      "FUSE2=3FFF"};
  EXPECT_EQ(text, expected);
  EXPECT_EQ(DumpJson(image, chip),
            "{\"chip\": \"16F\\\"x\\\\\", \"rom\": [10292,16383,16383,16383,16383,16383,16383,16383,16383,16383,16383,16383,"
            "16383,16383,16383,16383], \"eeprom\": [255,65,255,255,255,255,255,255], \"id\": \"12AB\", "
            "\"fuses\": [16242,16383], \"rom_extent\": 32, \"eeprom_extent\": 2}");
  EXPECT_EQ(JsonString(std::string("a\nb\x01\xE9")), "\"a\\nb\\u0001\\u00E9\"");
}

}  // namespace
}  // namespace burnwell

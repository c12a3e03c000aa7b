// The chip file shipped beside the program: it passes our own check for every
// board model, lists every chip, and its option lists and blank words agree
// with how fuse words are encoded and decoded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>

#include "base/file_io.h"
#include "chips/chip_describe.h"
#include "chips/chip_file.h"
#include "base/hex_text.h"

namespace burnwell {
namespace {

std::string ShippedPath() {
  const char* src = std::getenv("BURNWELL_SOURCE_DIR");
  return std::string(src && *src ? src : BURNWELL_SOURCE_DIR_DEFAULT) + "/resources/chipinfo.cid";
}

struct Shipped : ::testing::Test {
  std::vector<std::string> raw;
  void SetUp() override { ASSERT_TRUE(ReadTextLines(ShippedPath(), raw)) << ShippedPath(); }

  std::vector<std::string> RecordNames() const {
    std::vector<std::string> names;
    for (const auto& l : raw)
      if (l.rfind("CHIPNAME=", 0) == 0) names.push_back(l.substr(9));
    return names;
  }
  std::map<std::string, ChipDefinition> Chips(int model) const {
    std::string name;
    const ChipListResult r = CheckChipList(raw, model, name);
    EXPECT_TRUE(r.ok) << r.error;
    std::map<std::string, ChipDefinition> chips;
    for (size_t i = 0; i < r.names.size(); ++i) {
      auto def = ExtractChipInfo(r.lines, static_cast<int>(i), r.names[i]);
      EXPECT_TRUE(def.has_value()) << r.names[i];
      if (!def) continue;
      DeriveChipFields(*def);
      chips[r.names[i]] = *def;
    }
    return chips;
  }
};

TEST_F(Shipped, PassesTheCheckAndListsEveryChip) {
  std::string name;
  const ChipListResult r = CheckChipList(raw, 1, name);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.names, RecordNames());
  EXPECT_GE(r.names.size(), 40u);
  const std::set<std::string> unique(r.names.begin(), r.names.end());
  EXPECT_EQ(unique.size(), r.names.size());
  for (const auto& n : r.names) EXPECT_LE(n.size(), 8u) << n;
}

TEST_F(Shipped, FlashOnlyBoardsDropJustTheOneTimeChips) {
  const auto all = Chips(1);
  const auto flash = Chips(0);
  EXPECT_EQ(Chips(5).size(), flash.size());
  for (const auto& [name, chip] : all) EXPECT_EQ(flash.count(name) == 1, chip.FlashChip) << name;
  EXPECT_LT(flash.size(), all.size());
}

TEST_F(Shipped, CoversTheThreeFamiliesAndTheSpecialCases) {
  const auto chips = Chips(1);
  std::map<int, int> families;
  for (const auto& [name, chip] : chips) ++families[chip.ROMblank];
  EXPECT_GE(families[0x0FFF], 5);
  EXPECT_GE(families[0x3FFF], 20);
  EXPECT_GE(families[0xFFFF], 5);

  struct Fact {
    const char* chip;
    int rom, eeprom, fuses, id, flags;
    bool idAfterRom;
  } facts[] = {
      {"16F84A", 0x400, 64, 1, 0x0560, 0, false},   {"16F54", 0x200, 0, 1, 0xFFFF, 0, true},
      {"16F57", 0x800, 0, 1, 0xFFFF, 0, true},      {"12F508", 0x200, 0, 1, 0xFFFF, 1, false},
      {"12F629", 0x400, 128, 1, 0x0F80, 3, false},  {"12F675", 0x400, 128, 1, 0x0FC0, 3, false},
      {"16F88", 0x1000, 256, 2, 0x0760, 0, false},  {"16F737", 0x1000, 0, 2, 0x0BA0, 16, false},
      {"16F877A", 0x2000, 256, 1, 0x0E20, 0, false}, {"18F452", 0x4000, 256, 7, 0x0420, 4, false},
      {"18F2550", 0x4000, 256, 7, 0x1240, 0, false}, {"18F4550", 0x4000, 256, 7, 0x1200, 0, false},
  };
  for (const auto& f : facts) {
    SCOPED_TRACE(f.chip);
    ASSERT_EQ(chips.count(f.chip), 1u);
    const ChipDefinition& c = chips.at(f.chip);
    EXPECT_EQ(c.ROMsize, f.rom);
    EXPECT_EQ(c.EEPROMsize, f.eeprom);
    EXPECT_EQ(c.FuseCount, f.fuses);
    EXPECT_EQ(c.ChipID, f.id);
    EXPECT_EQ(c.ChipFlags & ~kFlagFastPower, f.flags);
    EXPECT_EQ(c.IDafterROM, f.idAfterRom);
  }
  int icspOnly = 0, calibrated = 0;
  for (const auto& [name, chip] : chips) {
    icspOnly += chip.ICSPonly;
    calibrated += chip.CALword;
  }
  EXPECT_GT(icspOnly, 0);
  EXPECT_GT(calibrated, 0);
}

// Fuse words are the blank word ANDed with the chosen options, and decoding
// looks at the bits each list's options clear (its field). So the blank word
// must hold a 1 in every field bit, and no two lists may share a bit.
TEST_F(Shipped, OptionListsFitTheBlankWords) {
  for (const auto& [name, chip] : Chips(1)) {
    SCOPED_TRACE(name);
    EXPECT_LE(chip.Lists.size(), 34u);
    std::map<int, int> used;
    for (const auto& list : chip.Lists) {
      SCOPED_TRACE(list.name);
      ASSERT_GE(list.fuse, 1);
      ASSERT_LE(list.fuse, chip.FuseCount);
      int all = chip.ROMblank;
      for (const auto& entry : list.entries) {
        std::string option, value;
        SplitOptionEntry(entry, option, value);
        ASSERT_EQ(value.size(), 4u) << entry;
        EXPECT_EQ(option.find('&'), std::string::npos);
        all &= VerifyHEX(value);
      }
      const int field = chip.ROMblank ^ all;
      EXPECT_NE(field, 0) << "a list that sets nothing";
      EXPECT_EQ(chip.FUSEblank[static_cast<size_t>(list.fuse)] & field, field) << "blank word clears an option bit";
      EXPECT_EQ(used[list.fuse] & field, 0) << "lists share bits";
      used[list.fuse] |= field;
      EXPECT_GE(list.entries.size(), 2u);
    }
    EXPECT_FALSE(DescribeChip(chip, 1).empty());
  }
}

}  // namespace
}  // namespace burnwell

// Configuration words compared by option name, as a verify's fuse mismatch
// and burnwell-cli fuses --diff report them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuses/fuse_diff.h"

namespace burnwell {
namespace {

std::string ListEntry(const std::string& name, const std::string& value) { return name + std::string(40, ' ') + value; }

void AddList(ChipDefinition& c, int number, int fuse, const std::string& name,
             const std::vector<std::pair<std::string, std::string>>& options) {
  OptionList l;
  l.number = number;
  l.fuse = fuse;
  l.name = name;
  for (const auto& [n, v] : options) l.entries.push_back(ListEntry(n, v));
  c.Lists.push_back(l);
  c.ListFuse[static_cast<size_t>(number)] = fuse;
}

ChipDefinition Chip14() {
  ChipDefinition c;
  c.ChipName = "16F628A";
  c.ROMblank = 0x3FFF;
  c.ListFuse.fill(-1);
  AddList(c, 1, 1, "Watchdog Timer", {{"Enabled", "3FFF"}, {"Disabled", "3FFB"}});
  AddList(c, 2, 1, "Oscillator", {{"RC", "3FFF"}, {"HS", "3FFE"}, {"XT", "3FFD"}, {"LP", "3FFC"}});
  // "&": the option sets words 1 and 2 together.
  AddList(c, 3, 1, "Code Protect", {{"Off", "3FFF&3FFF"}, {"All", "3FFF&3FF7"}});
  return c;
}

ChipDefinition Chip16() {
  ChipDefinition c;
  c.ChipName = "18F452";
  c.ROMblank = 0xFFFF;
  c.ListFuse.fill(-1);
  AddList(c, 1, 1, "Oscillator", {{"RC", "FFFF"}, {"HS", "FAFF"}, {"XT", "F9FF"}});
  AddList(c, 2, 2, "Watchdog Timer", {{"Enabled", "FFFF"}, {"Disabled", "FFFE"}});
  AddList(c, 3, 1, "Brown-out", {{"On", "FFFF&FFFF"}, {"Off", "FFFF&FFFD"}});
  return c;
}

TEST(FuseDiff, MismatchNamesEachOptionThatDiffers) {
  struct Case {
    const char* name;
    ChipDefinition chip;
    FuseWordTable file;
    long address;
    long actual;
    std::vector<std::string> lines;
  } cases[] = {
      {"14-bit one option", Chip14(), {0, 0x3FFF, 0x3FFF, 0, 0, 0, 0, 0}, 0x2007, 0x3FFB,
       {"Watchdog Timer: file Enabled, chip Disabled"}},
      {"14-bit two options in one word", Chip14(), {0, 0x3FFB, 0x3FFF, 0, 0, 0, 0, 0}, 0x2007, 0x3FFD,
       {"Watchdog Timer: file Disabled, chip Enabled", "Oscillator: file RC, chip XT"}},
      {"14-bit & entry by its second word", Chip14(), {0, 0x3FFF, 0x3FFF, 0, 0, 0, 0, 0}, 0x2008, 0x3FF7,
       {"Code Protect: file Off, chip All"}},
      {"16-bit word 2", Chip16(), {0, 0xFAFF, 0xFFFE, 0xFFFF, 0, 0, 0, 0}, 0x300002, 0xFFFF,
       {"Watchdog Timer: file Disabled, chip Enabled"}},
      {"16-bit & entry", Chip16(), {0, 0xFAFF, 0xFFFF, 0xFFFF, 0, 0, 0, 0}, 0x300002, 0xFFFD,
       {"Brown-out: file On, chip Off"}},
      {"16-bit word 1, bits of no option", Chip16(), {0, 0xFAFF, 0xFFFF, 0, 0, 0, 0, 0}, 0x300000, 0xFAFE, {}},
      {"not a fuse address", Chip14(), {0, 0x3FFF, 0x3FFF, 0, 0, 0, 0, 0}, 0x2006, 0x0000, {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(FuseMismatchNames(k.chip, k.file, k.address, k.actual), k.lines);
  }
}

TEST(FuseDiff, TwoFilesAreNamedAsGiven) {
  const ChipDefinition c = Chip14();
  const FuseWordTable a{0, 0x3FFF, 0x3FFF, 0, 0, 0, 0, 0};
  FuseWordTable b = a;
  EXPECT_TRUE(FuseDifferences(c, a, b, "a.hex", "b.hex").empty());
  b[1] = 0x3FFE;
  EXPECT_EQ(FuseDifferences(c, a, b, "a.hex", "b.hex"), std::vector<std::string>{"Oscillator: a.hex RC, b.hex HS"});
}

TEST(FuseDiff, AddressesOfTheFuseWords) {
  ChipDefinition c12;
  c12.ROMblank = 0x0FFF;
  EXPECT_EQ(FuseWordAtAddress(c12, 0xFFF), 1);
  EXPECT_EQ(FuseWordAtAddress(Chip14(), 0x2007), 1);
  EXPECT_EQ(FuseWordAtAddress(Chip14(), 0x2008), 2);
  EXPECT_EQ(FuseWordAtAddress(Chip16(), 0x300000), 1);
  EXPECT_EQ(FuseWordAtAddress(Chip16(), 0x30000C), 7);
  EXPECT_EQ(FuseWordAtAddress(Chip16(), 0x30000E), 0);
  EXPECT_EQ(FuseWordAtAddress(Chip16(), 0x300001), 0);
}

}  // namespace
}  // namespace burnwell

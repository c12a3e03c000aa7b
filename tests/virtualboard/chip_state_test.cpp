// The virtual chip's state text: everything comes back, and text that is not
// a whole state is refused without touching the chip.
#include <gtest/gtest.h>

#include <string>

#include "virtualboard/chip_state.h"

namespace burnwell::vboard {
namespace {

SimChip Sample() {
  SimChip c = SimChip::WithCalibration(0x3455, 0x0FC0, 3);
  c.SetRom(0, 0x2801);
  c.SetRom(0x3FE, 0x0123);
  c.SetEeprom(5, 0xA5);
  c.id = {1, 2, 3, 4, 0xF, 0xF, 0xF, 0xF};
  c.config = {0x3194, 0x3FFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  c.configErased = {0x31FF, 0x3FFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  c.debugVector = {0xEF, 0x1A, 0xF0, 0x09};
  c.flash = false;
  return c;
}

TEST(ChipState, EverythingComesBack) {
  const SimChip a = Sample();
  SimChip b;
  std::string error;
  ASSERT_TRUE(ParseChipState(ChipStateText(a), b, error)) << error;
  EXPECT_EQ(b.rom, a.rom);
  EXPECT_EQ(b.eeprom, a.eeprom);
  EXPECT_EQ(b.id, a.id);
  EXPECT_EQ(b.config, a.config);
  EXPECT_EQ(b.configErased, a.configErased);
  EXPECT_EQ(b.calibration, a.calibration);
  EXPECT_EQ(b.chipWord(), a.chipWord());
  EXPECT_EQ(b.flash, a.flash);
  EXPECT_EQ(b.debugVector, a.debugVector);
  EXPECT_EQ(ChipStateText(b), ChipStateText(a));
}

// The board writes upper case; a file edited by hand may hold lower case.
TEST(ChipState, LowerCaseDigitsReadAsUpperCase) {
  const std::string good = ChipStateText(Sample());
  std::string lower = good;
  for (size_t i = lower.find('\n'); i < lower.size(); ++i)
    if (lower[i] >= 'A' && lower[i] <= 'F') lower[i] = static_cast<char>(lower[i] - 'A' + 'a');
  ASSERT_NE(lower, good);
  SimChip c = SimChip::Blank(0x1060);
  std::string error;
  ASSERT_TRUE(ParseChipState(lower, c, error)) << error;
  EXPECT_EQ(ChipStateText(c), good);
}

TEST(ChipState, DamagedTextIsRefusedAndTheChipKept) {
  const std::string good = ChipStateText(Sample());
  auto without = [&](const std::string& key) {
    std::string t = good;
    const size_t at = t.find("\n" + key + " ");
    return t.erase(at + 1, t.find('\n', at + 1) - at);
  };
  const std::string cases[] = {
      "",
      "garbage\n",
      "burnwell-virtual-chip 2\n" + good.substr(good.find('\n') + 1),
      without("calibration"),
      without("rom"),
      good.substr(0, good.size() / 2),                          // cut short
      good + "device 0000\n",                                   // a line twice
      std::string(good).replace(good.find("config 3194"), 11, "config 3G94"),
      std::string(good).replace(good.find("eeprom") + 7, 2, "1FF"),  // a byte out of range
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text.substr(0, 60));
    SimChip c = SimChip::Blank(0x1060);
    std::string error;
    EXPECT_FALSE(ParseChipState(text, c, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(c.deviceId, 0x1060);  // unchanged
  }
}

}  // namespace
}  // namespace burnwell::vboard

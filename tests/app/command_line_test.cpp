#include <gtest/gtest.h>

#include "presenters/command_line.h"

namespace burnwell {
namespace {

bool HexExists(const std::string& p) { return p == "/f/prog.hex"; }

TEST(CommandLine, PositionalRules) {
  auto cl = ParseCommandLine({"/f/prog.hex", "pic16f84a", "x", "/Q", "3"}, HexExists);
  EXPECT_TRUE(cl.hexGiven);
  EXPECT_EQ(cl.chipName, "16F84A");
  EXPECT_FALSE(cl.fly);  // any text but "/F" asks for no fly window
  EXPECT_TRUE(cl.quick);
  EXPECT_TRUE(cl.portGiven);
  EXPECT_EQ(cl.port, 3);

  cl = ParseCommandLine({"/f/prog.hex", "16F84A", "/F", "/q", "COM3"}, HexExists);
  EXPECT_TRUE(cl.fly);
  EXPECT_FALSE(cl.quick);  // "/q" is not "/Q"
  EXPECT_EQ(cl.port, -1);  // not a number
}

TEST(CommandLine, MissingHexFileDropsEverythingAfterIt) {
  const auto cl = ParseCommandLine({"/f/gone.hex", "16F84A", "/F", "/Q", "3"}, HexExists);
  EXPECT_FALSE(cl.hexGiven);
  EXPECT_FALSE(cl.chipGiven);
  EXPECT_FALSE(cl.fly);
  EXPECT_FALSE(cl.quick);
  EXPECT_FALSE(cl.portGiven);
}

TEST(CommandLine, ShortLines) {
  EXPECT_FALSE(ParseCommandLine({}, HexExists).hexGiven);
  const auto cl = ParseCommandLine({"/f/prog.hex", "PIC18F452"}, HexExists);
  EXPECT_EQ(cl.chipName, "18F452");
  EXPECT_FALSE(cl.portGiven);
}

}  // namespace
}  // namespace burnwell

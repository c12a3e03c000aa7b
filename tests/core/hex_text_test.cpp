#include <gtest/gtest.h>

#include <optional>

#include "base/hex_text.h"

namespace burnwell {
namespace {

TEST(HexText, VerifyHexAcceptsUpToSixDigitsInEitherCase) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"", 0},          {"0", 0},      {"3fff", 0x3FFF}, {"3FFF", 0x3FFF}, {"FFFFFF", 0xFFFFFF},
               {"1000000", -1}, {"12G4", -1},  {" 12", -1},      {"-1", -1},        {"0x12", -1}};
  for (const auto& c : cases) EXPECT_EQ(VerifyHEX(c.text), c.value) << c.text;
}

TEST(HexText, DigitConversions) {
  EXPECT_EQ(HexToDec('A'), 10);
  EXPECT_EQ(HexToDec('a'), -1);  // HexToDec takes upper case only
  EXPECT_EQ(CheckASCII('b'), 'B');
  EXPECT_EQ(CheckASCII(' '), '-');
  EXPECT_EQ(ToHex(14), 'E');
  EXPECT_EQ(ToHex(15), 'F');
  EXPECT_EQ(ToHex(-3), 'F');
  EXPECT_EQ(DecToASCII(9), '9');
}

// Every reader of hex digits (HEX files, SQTP files, chip state files, JSON
// escapes, the serial store's rows, command-line numbers) takes them from here.
TEST(HexText, HexDigitValueOfEveryCharacter) {
  for (int c = 0; c < 256; ++c) {
    const char ch = static_cast<char>(c);
    int want = -1;
    if (c >= '0' && c <= '9') want = c - '0';
    if (c >= 'A' && c <= 'F') want = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') want = c - 'a' + 10;
    EXPECT_EQ(HexDigitValue(ch), want) << c;
    EXPECT_EQ(HexToDec(ch), c >= 'a' && c <= 'f' ? -1 : want) << c;
  }
}

TEST(HexText, HexDigitsValue) {
  struct Case {
    const char* text;
    size_t maxDigits;
    std::optional<uint64_t> value;
  } cases[] = {{"", 4, std::nullopt},     {"0", 4, 0},           {"3fFf", 4, 0x3FFF},
               {"12345", 4, std::nullopt}, {"12G4", 4, std::nullopt}, {"0x12", 8, std::nullopt},
               {" 12", 8, std::nullopt},   {"FFFFFFFFFFFFFFFF", 16, 0xFFFFFFFFFFFFFFFFull},
               {"10000000000000000", 20, std::nullopt}};  // more than 64 bits
  for (const auto& c : cases) EXPECT_EQ(HexDigitsValue(c.text, c.maxDigits), c.value) << c.text;
}

TEST(HexText, MyIntToHexKeepsFForLargeValues) {
  EXPECT_EQ(MyIntToHex(0x3F72, 4), "3F72");
  EXPECT_EQ(MyIntToHex(0x1A5, 2), "A5");
  EXPECT_EQ(MyIntToHex(0x12345, 4), "F345");
}

TEST(HexText, CheckSumOfRecordText) {
  EXPECT_EQ(CheckSum("02400E00723F"), "FF");
  EXPECT_EQ(CheckSum("00000001"), "FF");
  EXPECT_EQ(CheckSum("020000040000"), "FA");
}

}  // namespace
}  // namespace burnwell

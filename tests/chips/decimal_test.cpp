// The decimal number rules (chips/decimal.h), one row per rule and edge.
#include <gtest/gtest.h>

#include "base/decimal.h"

namespace burnwell {
namespace {

TEST(ParseDecimal, Rules) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  } cases[] = {
      // Digits, with an optional sign; leading zeros are fine.
      {"0", true, 0},
      {"7", true, 7},
      {"-2", true, -2},
      {"+5", true, 5},
      {"007", true, 7},
      {"-0", true, 0},
      // Blanks and tabs around the number (a hand-edited pro.dat line).
      {" +7 ", true, 7},
      {"\t-3\t", true, -3},
      {"  12", true, 12},
      {"12  ", true, 12},
      // ... but nowhere inside it, and no other white space.
      {"1 2", false, 0},
      {"- 5", false, 0},
      {"+\t5", false, 0},
      {"5\r", false, 0},
      {"\n5", false, 0},
      {"5\v", false, 0},
      // Nothing to read.
      {"", false, 0},
      {"   ", false, 0},
      {"-", false, 0},
      {"+", false, 0},
      {" - ", false, 0},
      {"+-1", false, 0},
      {"--1", false, 0},
      // Only decimal digits.
      {"1x", false, 0},
      {"1a", false, 0},
      {"0x10", false, 0},
      {"1e3", false, 0},
      {"1.0", false, 0},
      {"1,000", false, 0},
      {"\xEF\xBC\x91", false, 0},  // a full-width digit one
      // The int range, exactly.
      {"2147483647", true, 2147483647},
      {"+2147483647", true, 2147483647},
      {"2147483648", false, 0},
      {"-2147483648", true, -2147483647 - 1},
      {"-2147483649", false, 0},
      {"99999999999", false, 0},
      {"99999999999999999999", false, 0},
      {"-99999999999999999999", false, 0},
      {"0000000000000000000000042", true, 42},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
    int v = 12345;
    EXPECT_EQ(ParseDecimal(c.text, v), c.ok);
    EXPECT_EQ(v, c.ok ? c.value : 12345);  // a failure leaves the value alone
  }
}

}  // namespace
}  // namespace burnwell

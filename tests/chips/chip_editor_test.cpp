// The chip list editor's rows and the writing back of the INCLUDE= flags on
// the raw lines of the file.
#include <gtest/gtest.h>

#include "chips/chip_editor.h"
#include "tests/chips/chip_records.h"

namespace burnwell {
namespace {

using testing::File;
using testing::Named;
using testing::RecordSpec;

std::vector<std::pair<std::string, std::string>> Rows(const ChipGrid& g) {
  std::vector<std::pair<std::string, std::string>> v;
  for (const auto& r : g.rows) v.emplace_back(r.chip, r.included);
  return v;
}

using RowList = std::vector<std::pair<std::string, std::string>>;

TEST(FillChipGrid, OneRowPerRecordWithItsFlag) {
  RecordSpec off = Named("16F628ABCDEF");
  off.include = "N";
  const ChipGrid g = FillChipGrid(File({Named("16F84A"), off}));
  EXPECT_TRUE(g.refusal.empty());
  EXPECT_EQ(Rows(g), (RowList{{"16F84A", "Y"}, {"16F628AB", "N"}}));
  EXPECT_EQ(g.rows[0].includeLine, 1);
  EXPECT_EQ(g.rows[1].includeLine, 22);
}

// Keys with blanks or in odd case still belong to their own record: the rows
// follow the records, so flag k is never written into record k+1.
TEST(FillChipGrid, KeysWithBlanksAndOddCaseKeepTheirRecords) {
  RecordSpec a = Named("AAA"), b = Named("BBB"), c = Named("CCC");
  b.include = "n";
  auto lines = File({a, b, c});
  lines[0] = "  ChipName = aaa";
  lines[1] = "Include = y";
  lines[22] = "include=n";
  lines[20] = "INCLUDE=Y";  // a separator that only looks like a flag
  const ChipGrid g = FillChipGrid(lines);
  ASSERT_TRUE(g.refusal.empty()) << g.refusal;
  EXPECT_EQ(Rows(g), (RowList{{"AAA", "Y"}, {"BBB", "N"}, {"CCC", "Y"}}));

  auto written = lines;
  ASSERT_TRUE(ModifyChipList(written, {"N", "Y", "N"}));
  auto expected = lines;
  expected[1] = "INCLUDE=N";
  expected[22] = "INCLUDE=Y";
  expected[43] = "INCLUDE=N";
  EXPECT_EQ(written, expected);  // the separator "INCLUDE=Y" and every other line untouched
}

TEST(ModifyChipList, RewritesOnlyTheIncludeLinesInUpperCase) {
  auto lines = File({Named("A"), Named("B")});
  lines[22] = "include=n";
  lines[18] = "list1  FUSE1 \"Wdt\"  \"on\"=3fff";
  auto written = lines;
  ASSERT_TRUE(ModifyChipList(written, {"Y", "N"}));
  auto expected = lines;
  expected[22] = "INCLUDE=N";
  EXPECT_EQ(written, expected);
}

TEST(ModifyChipList, RefusesWhenTheRowsDoNotMatchTheLines) {
  auto lines = File({Named("A"), Named("B")});
  const auto before = lines;
  EXPECT_FALSE(ModifyChipList(lines, {"N"}));
  EXPECT_EQ(lines, before);
}

TEST(FillChipGrid, AFileThatFailsTheCheckIsShownButRefused) {
  auto lines = File({Named("A"), Named("B")});
  lines[24] = "ERASEMODE=9";
  lines[22] = "Include=n";
  const ChipGrid g = FillChipGrid(lines);
  EXPECT_EQ(Rows(g), (RowList{{"A", "Y"}, {"B", "n"}}));
  EXPECT_EQ(g.refusal,
            "Chip configuration file contains syntax errors.\r\rB  Line 24  ERASEMODE=9\r\r"
            "The chip list cannot be edited until this line is corrected.");
  auto copy = lines;
  EXPECT_FALSE(ModifyChipList(copy, {"Y", "Y"}));
  EXPECT_EQ(copy, lines);
}

TEST(FillChipGrid, RawRowsNeedANonEmptyNextLine) {
  const std::vector<std::string> lines = {"chipname=x", "", "CHIPNAME=Y", "FOO", "CHIPNAME=Z"};
  const ChipGrid g = FillChipGrid(lines);
  EXPECT_FALSE(g.refusal.empty());
  EXPECT_EQ(Rows(g), (RowList{{"Y", "N"}}));
}

}  // namespace
}  // namespace burnwell

#include <gtest/gtest.h>

#include <set>

#include "production/settings.h"

namespace burnwell {
namespace {

auto Exists(std::set<std::string> files) {
  return [files](const std::string& p) { return files.count(p) > 0; };
}

TEST(Settings, MissingFileGivesDefaults) {
  const Settings s = ParseSettings({}, Exists({}));
  EXPECT_EQ(s.port, 1);
  EXPECT_EQ(s.savedChipCount, -1);
  EXPECT_EQ(s.chipIndex, -1);
  EXPECT_EQ(s.chipName, "");
  EXPECT_TRUE(s.autoUpdateFiles);
  EXPECT_EQ(s.boardModel, 1);
  EXPECT_TRUE(s.resetPositive);
  EXPECT_FALSE(s.ignoreBlankCheck);
  EXPECT_EQ(s.calInsertStyle, 1);
  EXPECT_EQ(s.idePath, "none");
  for (const auto& r : s.recentFiles) EXPECT_EQ(r, "?");
}

TEST(Settings, UnparsableLinesTakeTheirOwnDefaults) {
  // A line that is present but does not parse differs from a missing line for
  // the port (-1, which fails to open) and for the booleans (false).
  const Settings s = ParseSettings({"x", "y", "z", "16F84A", "t", "?", "no", "T", "q", "T", "T", "/x/ide"}, Exists({}));
  EXPECT_EQ(s.port, -1);
  EXPECT_EQ(s.savedChipCount, -1);
  EXPECT_EQ(s.chipIndex, -1);
  EXPECT_EQ(s.chipName, "16F84A");
  EXPECT_FALSE(s.autoUpdateFiles);  // "t" is not "T"
  EXPECT_EQ(s.boardModel, 1);
  EXPECT_FALSE(s.resetPositive);    // Negative
  EXPECT_TRUE(s.ignoreBlankCheck);
  EXPECT_EQ(s.calInsertStyle, 1);
  EXPECT_TRUE(s.eepromOverride);
  EXPECT_TRUE(s.icspMode);
  EXPECT_EQ(s.idePath, "/x/ide");
}

TEST(Settings, CalibrationStyleRule) {
  struct Case {
    const char* line;
    int style;
  } cases[] = {{"0", 0}, {"2", 2}, {"5", 1}, {"-1", -1}, {"3", 1}};
  for (const auto& c : cases) {
    std::vector<std::string> lines(9, "0");
    lines[8] = c.line;
    EXPECT_EQ(ParseSettings(lines, Exists({})).calInsertStyle, c.style) << c.line;
  }
}

TEST(Settings, RecentEntriesNeedSixteenLinesAnExistingFileAndHex) {
  std::vector<std::string> lines = BuildSettings(Settings{});
  lines[12] = "/d/a.hex";
  lines[13] = "/d/b.HEX";
  lines[14] = "/d/a.hex+/d/b.HEX";  // a merged entry is never restored
  lines[15] = "/d/c.txt";
  const Settings s = ParseSettings(lines, Exists({"/d/a.hex", "/d/b.HEX", "/d/c.txt"}));
  EXPECT_EQ(s.recentFiles[0], "/d/a.hex");
  EXPECT_EQ(s.recentFiles[1], "/d/b.HEX");
  EXPECT_EQ(s.recentFiles[2], "?");
  EXPECT_EQ(s.recentFiles[3], "?");

  lines.resize(15);  // 12..15 lines restore nothing
  EXPECT_EQ(ParseSettings(lines, Exists({"/d/a.hex"})).recentFiles[0], "?");
}

TEST(Settings, WrittenFileHasSixteenLinesInOrder) {
  Settings s;
  s.port = 3;
  s.recentFiles[1] = "";
  const auto lines = BuildSettings(s);
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines[0], "3");
  EXPECT_EQ(lines[2], "-1");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "T");
  EXPECT_EQ(lines[11], "none");
  EXPECT_EQ(lines[13], "?");  // an empty entry is written as "?"
  // What is written reads back the same.
  const Settings r = ParseSettings(lines, Exists({}));
  EXPECT_EQ(r.port, 3);
  EXPECT_EQ(BuildSettings(r), lines);
}

}  // namespace
}  // namespace burnwell

// The per-user settings beside pro.dat: what pro.dat has no line for.
#include <gtest/gtest.h>

#include "presenters/user_settings.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/temp_dir.h"

namespace burnwell {
namespace {

TEST(UserSettings, DefaultsWithoutAFileAndRoundTrip) {
  const UserSettings none = ParseUserSettings({});
  EXPECT_TRUE(none.verifyAfterProgram);
  EXPECT_FALSE(none.mainWindow);
  EXPECT_FALSE(none.productionWindow);

  UserSettings s;
  s.verifyAfterProgram = false;
  s.mainWindow = WindowGeometry{-1200, 40, 900, 640, true};
  s.productionWindow = WindowGeometry{10, 20, 880, 400, false};
  EXPECT_EQ(ParseUserSettings(BuildUserSettings(s)), s);
}

TEST(UserSettings, BadLinesKeepTheDefaults) {
  const struct {
    const char* line;
    bool verify;
    bool hasMain;
  } cases[] = {
      {"verify-after-program=false", false, false},
      {"verify-after-program = 0", false, false},
      {"verify-after-program=maybe", true, false},
      {"main-window=1,2,300,200", true, true},
      {"main-window=1,2,300,200,max", true, true},
      {"main-window=1,2,0,200", true, false},        // no width
      {"main-window=1,2,300", true, false},          // too few numbers
      {"main-window=1,2,300,200,big", true, false},  // not "max"
      {"main-window=1,2,3000000,200", true, false},  // beyond any screen
      {"main-window=a,b,c,d", true, false},
      {"# main-window=1,2,300,200 (a comment)", true, false},
      {"unknown-key=1", true, false},
      {"no equals sign", true, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.line);
    const UserSettings s = ParseUserSettings({k.line});
    EXPECT_EQ(s.verifyAfterProgram, k.verify);
    EXPECT_EQ(s.mainWindow.has_value(), k.hasMain);
  }
}

TEST(UserSettings, LiveBesideTheSettingsFile) {
  testing::TempDir home;
  const FileLocations where = FileLocations::InOneFolder(home.str());
  EXPECT_EQ(UserSettingsPath(where), where.userDir + "burnwell.conf");
  RealFileSystem files;
  UserSettings s;
  s.verifyAfterProgram = false;
  std::string error;
  ASSERT_TRUE(WriteUserSettingsFile(files, UserSettingsPath(where), s, &error)) << error;
  EXPECT_FALSE(ReadUserSettingsFile(files, UserSettingsPath(where)).verifyAfterProgram);
  EXPECT_TRUE(ReadUserSettingsFile(files, home.file("missing.conf")).verifyAfterProgram);
}

}  // namespace
}  // namespace burnwell

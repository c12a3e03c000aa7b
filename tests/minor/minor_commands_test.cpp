// Recent files, File Clear, the IDE launcher, help, About, the fly window and
// the option toggles.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "presenters/controller.h"
#include "tests/support/fakes.h"

namespace burnwell {
namespace {

using testing::FakeClock;
using testing::FakeLink;
using testing::ScriptedOperator;

namespace fs = std::filesystem;

struct MinorFixture : ::testing::Test {
  FakeLink link;
  FakeClock clock;
  ScriptedOperator op;
  Controller c{link, clock, op, "/tmp/burnwell-minor-test"};
  fs::path dir;

  MinorFixture() {
    c.app().StartupPending = false;
    dir = fs::temp_directory_path() /
          ("burnwell-minor-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  ~MinorFixture() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string Touch(const std::string& name) {
    const fs::path p = dir / name;
    std::ofstream(p) << ":00000001FF\n";
    return p.string();
  }
  void SelectSomeChip() {
    c.view().chipEntries = {"16F84A"};
    c.view().chipIndex = 0;
  }
  std::array<std::string, 4> Recent(const char* a, const char* b, const char* c2, const char* d) { return {a, b, c2, d}; }
};

// ---- Recent entries -------------------------------------------------------------

TEST_F(MinorFixture, LoadThenMergeJoinsTheNewestEntry) {
  c.image().FileNames = {"/w/a/A.hex"};
  c.files().AddToRecentFileNamesMenu("/w/a/A.hex", false);
  c.image().FileNames.push_back("/w/b/B.hex");
  c.files().AddToRecentFileNamesMenu("/w/b/B.hex", true);
  c.image().FileNames.push_back("/w/c/C.hex");
  c.files().AddToRecentFileNamesMenu("/w/c/C.hex", true);
  EXPECT_EQ(c.app().RecentFiles, Recent("/w/a/A.hex+/w/b/B.hex+/w/c/C.hex", "?", "?", "?"));
  EXPECT_EQ(c.view().recentCaptions[0], " A.hex B.hex C.hex");
  EXPECT_EQ(c.view().recentCaptions[1], "");
  EXPECT_EQ(c.app().WorkDir, "/w/c/");
}

TEST_F(MinorFixture, MergeIntoAnEmptyImageIsAPlainLoad) {
  c.app().RecentFiles = Recent("/x/X.hex", "?", "?", "?");
  c.image().FileNames = {"/w/B.hex"};
  c.files().AddToRecentFileNamesMenu("/w/B.hex", true);
  EXPECT_EQ(c.app().RecentFiles, Recent("/w/B.hex", "/x/X.hex", "?", "?"));
}

TEST_F(MinorFixture, MergeIntoASetTheNewestEntryDoesNotDescribe) {
  // A set loaded from the command line: the newest entry is another file.
  // Joining B to it would make the entry load X and B later.
  c.app().RecentFiles = Recent("/x/X.hex", "?", "?", "?");
  c.image().FileNames = {"/w/A.hex", "/w/B.hex"};
  c.files().AddToRecentFileNamesMenu("/w/B.hex", true);
  EXPECT_EQ(c.app().RecentFiles, Recent("/w/A.hex+/w/B.hex", "/x/X.hex", "?", "?"));

  c.app().RecentFiles = Recent("?", "?", "?", "?");
  c.files().AddToRecentFileNamesMenu("/w/B.hex", true);
  EXPECT_EQ(c.app().RecentFiles, Recent("/w/A.hex+/w/B.hex", "?", "?", "?"));
}

TEST_F(MinorFixture, PlainLoadPushesUnlessItIsTheNewest) {
  c.app().RecentFiles = Recent("/p/A.hex", "/p/B.hex", "/p/C.hex", "/p/D.hex");
  c.files().AddToRecentFileNamesMenu("/p/A.hex", false);
  EXPECT_EQ(c.app().RecentFiles, Recent("/p/A.hex", "/p/B.hex", "/p/C.hex", "/p/D.hex"));
  c.files().AddToRecentFileNamesMenu("/p/C.hex", false);  // a later copy stays where it is
  EXPECT_EQ(c.app().RecentFiles, Recent("/p/C.hex", "/p/A.hex", "/p/B.hex", "/p/C.hex"));
  c.files().AddToRecentFileNamesMenu("/p/c.hex", false);  // exact text comparison
  EXPECT_EQ(c.app().RecentFiles, Recent("/p/c.hex", "/p/C.hex", "/p/A.hex", "/p/B.hex"));
}

TEST_F(MinorFixture, CaptionsAndWorkDir) {
  const std::string longName(90, 'n');
  c.app().RecentFiles = {"/d/" + longName + ".hex", "?", "C:\\dos\\X.HEX", "bare.hex"};
  c.files().SetRecentFileNames();
  EXPECT_EQ(c.view().recentCaptions[0], (" " + longName).substr(0, 80));
  EXPECT_EQ(c.view().recentCaptions[1], "");
  EXPECT_EQ(c.view().recentCaptions[2], " X.HEX");
  EXPECT_EQ(c.view().recentCaptions[3], " bare.hex");
  EXPECT_EQ(c.app().WorkDir, "/d/");
  c.app().RecentFiles[0] = "?";
  c.files().SetRecentFileNames();
  EXPECT_EQ(c.app().WorkDir, "");
  // The folder ends at the last '/': a backslash belongs to a file name here.
  c.app().RecentFiles[0] = "/w/a\\b.hex";
  c.files().SetRecentFileNames();
  EXPECT_EQ(c.app().WorkDir, "/w/");
}

TEST_F(MinorFixture, FileNamesFromAnEntry) {
  c.app().RecentFiles = Recent("/a/A.hex+/b/B.hex", "?", "/c/C.hex", "?");
  c.image().FileNames = {"old"};
  c.files().SetFileNamesListFromFile(0);
  EXPECT_EQ(c.image().FileNames, (std::vector<std::string>{"/a/A.hex", "/b/B.hex"}));
  c.files().SetFileNamesListFromFile(1);
  EXPECT_TRUE(c.image().FileNames.empty());
  c.files().SetFileNamesListFromFile(2);
  EXPECT_EQ(c.image().FileNames, std::vector<std::string>{"/c/C.hex"});
  c.files().SetFileNamesListFromFile(7);
  EXPECT_TRUE(c.image().FileNames.empty());
}

TEST_F(MinorFixture, CheckFileNamesNeedsEveryPath) {
  const std::string a = Touch("a.hex"), b = Touch("b.hex");
  const std::string missing = (dir / "gone.hex").string();
  c.app().RecentFiles = {a + "+" + b, a + "+" + missing, "?", ""};
  EXPECT_TRUE(c.files().CheckFileNames(0));
  EXPECT_FALSE(c.files().CheckFileNames(1));
  EXPECT_FALSE(c.files().CheckFileNames(2));
  EXPECT_TRUE(c.files().CheckFileNames(3));  // an empty text has no missing path
  EXPECT_FALSE(c.files().CheckFileNames(-1));
}

TEST_F(MinorFixture, ChoosingAnEntryMovesItToTheFront) {
  SelectSomeChip();
  c.app().RecentFiles = Recent("/p/A.hex", "/p/B.hex", "/q/C.hex", "/p/D.hex");
  c.files().RecentFile1Click(2);
  EXPECT_EQ(c.app().RecentFiles, Recent("/q/C.hex", "/p/A.hex", "/p/B.hex", "/p/D.hex"));
  EXPECT_EQ(c.view().recentCaptions[0], " C.hex");
  EXPECT_EQ(c.app().WorkDir, "/q/");
}

TEST_F(MinorFixture, ChoosingAnEmptyEntryLoadsNothing) {
  SelectSomeChip();
  c.app().RecentFiles = Recent("/p/A.hex", "?", "?", "?");
  c.image().FileNames = {"/p/A.hex"};
  c.files().RecentFile1Click(1);
  EXPECT_EQ(c.app().RecentFiles, Recent("/p/A.hex", "?", "?", "?"));
  EXPECT_EQ(c.image().FileNames, std::vector<std::string>{"/p/A.hex"});
}

TEST_F(MinorFixture, ChoosingAnEntryNeedsAChipAndAnsweredSaveQuestion) {
  c.app().RecentFiles = Recent("/p/A.hex", "/p/B.hex", "?", "?");
  c.files().RecentFile1Click(1);
  EXPECT_EQ(op.lastMessage(), "Please select a processor");
  EXPECT_EQ(c.app().RecentFiles[0], "/p/A.hex");

  SelectSomeChip();
  c.image().DataChanged = true;
  op.answers = {MsgAnswer::Cancel};
  c.files().RecentFile1Click(1);
  EXPECT_EQ(op.lastMessage(), "Data file has changed. Do you wish to save it?");
  EXPECT_EQ(c.app().RecentFiles[0], "/p/A.hex");
}

TEST_F(MinorFixture, SetTheCurrentDirectoryFallsBackToTheProgramDir) {
  Controller p{link, clock, op, dir.string()};
  p.app().StartupPending = false;
  const fs::path processFolder = fs::current_path();
  EXPECT_EQ(p.app().CurrentDir, "");  // the folder the program started in
  fs::create_directories(dir / "work");
  p.app().WorkDir = (dir / "work").string();
  p.files().SetTheCurrentDirectory();
  EXPECT_EQ(p.app().CurrentDir, (dir / "work").string() + "/");
  for (const std::string& bad : {std::string(), (dir / "nowhere").string(), Touch("a-file.hex")}) {
    SCOPED_TRACE(bad);
    p.app().CurrentDir = "/elsewhere/";
    p.app().WorkDir = bad;
    p.files().SetTheCurrentDirectory();
    EXPECT_EQ(p.app().CurrentDir, dir.string() + "/");
  }
  // Help makes the program's folder current, then the working folder again.
  p.app().WorkDir = (dir / "work").string() + "/";
  p.app().CurrentDir = "/elsewhere/";
  p.menus().Contents1Click();
  EXPECT_EQ(p.app().CurrentDir, (dir / "work").string() + "/");
  EXPECT_EQ(fs::current_path(), processFolder);  // the process's own folder never moves
}

// ---- File Clear ----------------------------------------------------------------------

TEST_F(MinorFixture, ClearCancelledKeepsTheImage) {
  c.image().RomWords = {1, 2, 3};
  c.image().FileNames = {"/p/A.hex"};
  c.image().DataChanged = true;
  op.answers = {MsgAnswer::Cancel};
  c.menus().Clear1Click();
  EXPECT_EQ(c.image().RomWords.size(), 3u);
  EXPECT_EQ(c.image().FileNames.size(), 1u);
}

// ---- MPLAB Start and Path ------------------------------------------------------------

TEST_F(MinorFixture, StartLaunchesTheIdeAndOpensTheFlyWindow) {
  c.app().IdePath = Touch("ide.exe");
  c.menus().Start1Click();
  EXPECT_EQ(op.launched, std::vector<std::string>{c.app().IdePath});
  EXPECT_TRUE(c.view().flyShown);
  EXPECT_FALSE(c.view().mainWindowVisible);
}

TEST_F(MinorFixture, StartFailures) {
  c.app().IdePath = Touch("ide.exe");
  op.launchResult = false;
  c.menus().Start1Click();
  EXPECT_TRUE(op.messages.empty());
  EXPECT_FALSE(c.view().flyShown);

  c.app().IdePath = "none";
  c.app().StartupPending = true;
  c.menus().Start1Click();
  EXPECT_TRUE(op.messages.empty());
  c.app().StartupPending = false;
  c.menus().Start1Click();
  EXPECT_EQ(op.lastMessage(), "The path for this file is invalid");
  EXPECT_EQ(op.messages.back().kind, MsgKind::Error);
  EXPECT_EQ(op.launched.size(), 1u);
}

TEST_F(MinorFixture, PathDialog) {
  const std::string ide = Touch("ide.exe");
  op.openFiles = {ide};
  c.menus().Path1Click();
  ASSERT_EQ(op.openRequests.size(), 1u);
  const FileDialogRequest& r = op.openRequests[0];
  EXPECT_EQ(r.title, "Set MPLAB Path");
  EXPECT_EQ(r.initialName, "*.exe");
  EXPECT_EQ(r.defaultExt, "exe");
  EXPECT_TRUE(r.pathMustExist);
  EXPECT_EQ(c.app().IdePath, ide);
  EXPECT_TRUE(c.view()[Ctl::MplabPath1].checked);

  op.openFiles = {(dir / "gone.exe").string()};
  c.menus().Path1Click();
  EXPECT_EQ(op.lastMessage(), "The path for this file is invalid");
  EXPECT_EQ(c.app().IdePath, ide);
  EXPECT_FALSE(c.view()[Ctl::MplabPath1].checked);

  c.view()[Ctl::MplabPath1].checked = true;
  c.menus().Path1Click();  // cancelled
  EXPECT_EQ(c.app().IdePath, ide);
  EXPECT_TRUE(c.view()[Ctl::MplabPath1].checked);
}

// ---- Help and About ---------------------------------------------------------------

TEST_F(MinorFixture, HelpContentsAndContexts) {
  c.app().ProgramDir = dir.string() + "/";
  c.Start();  // start-up still pending: no help yet
  c.menus().Contents1Click();
  EXPECT_TRUE(op.helpCalls.empty());
  c.Timer1Timer();  // the tick, with nothing left to start (StartupPending is off)
  c.menus().Contents1Click();
  c.menus().HelpButtonClick(5);
  ASSERT_EQ(op.helpCalls.size(), 2u);
  EXPECT_EQ(op.helpCalls[0], std::make_pair(HelpCommand::Contents, 0));
  EXPECT_EQ(op.helpCalls[1], std::make_pair(HelpCommand::Context, 5));
}

TEST_F(MinorFixture, AboutText) {
  c.app().BoardModel = 3;
  c.menus().About1Click();
  EXPECT_EQ(op.lastMessage(),
            "USB R450 PICMicro Programmer\r\rv201106 \r\rProtocol: P018\r\r"
            "Web:\rhttps://burnwell.example.org\rE-mail:\rsupport@burnwell.example.org\r"
            "Written by the Burnwell developers\r\r");
  EXPECT_EQ(op.messages.back().kind, MsgKind::Information);
  c.app().BoardModel = 9;
  c.menus().About1Click();
  EXPECT_EQ(op.lastMessage().substr(0, 29), "USB R670 PICMicro Programmer\r");
}

// ---- Fly window and option toggles ------------------------------------------------

TEST_F(MinorFixture, FlyWindowSwapsWithTheMainWindow) {
  c.view().flyStatusText = "Waiting for chip insertion...";
  c.menus().FlyWindow1Click();
  EXPECT_TRUE(c.view().flyShown);
  EXPECT_FALSE(c.view().mainWindowVisible);
  EXPECT_EQ(c.view().flyStatusText, "");
  c.menus().FlyFormClose();
  EXPECT_FALSE(c.view().flyShown);
  EXPECT_TRUE(c.view().mainWindowVisible);
}

TEST_F(MinorFixture, TogglesFlipOptionAndCheckMark) {
  struct Case {
    const char* name;
    void (MenuPresenter::*click)();
    bool AppState::*option;
    Ctl control;
  } cases[] = {
      {"ignore blank", &MenuPresenter::IgnoreBlankCheck1Click, &AppState::IgnoreBlankCheck, Ctl::IgnoreBlankCheck1},
      {"auto update", &MenuPresenter::AutoUpdateFiles1Click, &AppState::AutoUpdateFiles, Ctl::AutoUpdateFiles1},
      {"eeprom override", &MenuPresenter::EepLineModeClick, &AppState::EepromOverride, Ctl::EepLineMode},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const bool before = c.app().*k.option;
    (c.menus().*k.click)();
    EXPECT_EQ(c.app().*k.option, !before);
    EXPECT_EQ(c.view()[k.control].checked, !before);
    (c.menus().*k.click)();
    EXPECT_EQ(c.app().*k.option, before);
    EXPECT_EQ(c.view()[k.control].checked, before);
  }
  EXPECT_TRUE(op.messages.empty());
}

TEST_F(MinorFixture, IcspModeNeedsAChip) {
  c.menus().ICSPMode1Click();
  EXPECT_EQ(op.lastMessage(), "Please select a processor");
  EXPECT_FALSE(c.app().IcspMode);
  EXPECT_FALSE(c.view()[Ctl::ICSPMode1].checked);
}

TEST_F(MinorFixture, IcspModeLabelAndAutoProgramWarning) {
  SelectSomeChip();
  c.menus().ICSPMode1Click();
  EXPECT_TRUE(c.app().IcspMode);
  EXPECT_TRUE(c.view()[Ctl::ICSPMode1].checked);
  EXPECT_EQ(c.view().icspLabel, "ICSP");
  EXPECT_TRUE(op.messages.empty());
  c.menus().ICSPMode1Click();
  EXPECT_FALSE(c.app().IcspMode);
  EXPECT_EQ(c.view().icspLabel, "");

  c.app().AutoProgramOn = true;
  c.menus().ICSPMode1Click();
  EXPECT_EQ(op.lastMessage(), "Auto Program Mode may not work correctly when ICSP is enabled.");
  c.menus().ICSPMode1Click();  // switching off does not warn
  EXPECT_EQ(op.messages.size(), 1u);
}

}  // namespace
}  // namespace burnwell

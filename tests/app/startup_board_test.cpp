// The start-up sequence end to end: pro.dat, the chip file, the command line,
// the remembered files, the port and the board's identification, with the
// virtual board in virtual time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/file_io.h"
#include "serial/port_map.h"
#include "tests/support/board_rig.h"
#include "tests/support/temp_dir.h"

namespace burnwell {
namespace {

using testing::BoardRig;
using testing::RigOptions;
using testing::TempDir;

std::string Source(const std::string& rel) { return std::string(std::getenv("BURNWELL_SOURCE_DIR")) + "/" + rel; }

struct StartupBoard : ::testing::Test {
  TempDir home;
  std::string hexFile;
  std::vector<std::string> chipNames;

  void SetUp() override {
    std::filesystem::copy_file(Source("resources/chipinfo.cid"), home.file("chipinfo.cid"));
    hexFile = home.file("prog.hex");
    std::filesystem::copy_file(Source("tests/data/hex/p16f628a_inhx8m.hex"), hexFile);
  }
  RigOptions Options(int model = 1) {
    RigOptions o;
    o.model = model;
    o.programDir = home.str();
    o.startup = true;
    return o;
  }
  // pro.dat with the given chip count, index and name, model and polarity.
  void WriteSettings(int count, int index, const std::string& name, int model = 1, bool positive = true,
                     const std::string& recent0 = "?") {
    WriteTextLines(home.file("pro.dat"),
                   {"1", std::to_string(count), std::to_string(index), name, "T", std::to_string(model),
                    positive ? "T" : "F", "F", "1", "F", "F", "none", recent0, "?", "?", "?"});
  }
  int IndexOf(BoardRig& rig, const std::string& name) {
    const auto& e = rig.c.view().chipEntries;
    return static_cast<int>(std::find(e.begin(), e.end(), name) - e.begin());
  }
};

TEST_F(StartupBoard, FirstRunOpensPortOneAndMeetsTheBoard) {
  BoardRig rig(Options());
  ASSERT_TRUE(rig.run());
  const auto& c = rig.c;
  EXPECT_FALSE(c.app().StartupPending);
  EXPECT_FALSE(c.Timer1Enabled());
  rig.advance(1000);  // the clock label runs once start-up is over
  EXPECT_EQ(c.view().timeLabel, rig.clock.timeText);
  EXPECT_TRUE(rig.link.Active());
  EXPECT_EQ(c.view().comLabel, "COM 1");
  EXPECT_EQ(c.app().BoardModel, 1);
  EXPECT_TRUE(c.view()[Ctl::Model1].checked);
  EXPECT_TRUE(c.view()[Ctl::AutoUpdateFiles1].checked);
  EXPECT_TRUE(c.view()[Ctl::Positive1].checked);
  EXPECT_EQ(c.view().chipIndex, -1);
  EXPECT_TRUE(c.image().FileNames.empty());
  EXPECT_EQ(c.view().statusText, "R340-S board connected");
  EXPECT_GE(rig.board.Identifications(), 1);
  EXPECT_TRUE(rig.op.messages.empty());
  EXPECT_EQ(c.view().caption, "USB R340-S v201106 ");

  rig.c.FormClose();
  std::vector<std::string> lines;
  ASSERT_TRUE(ReadTextLines(home.file("pro.dat"), lines));
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines[0], "1");
  EXPECT_EQ(lines[1], std::to_string(c.view().chipEntries.size()));
  EXPECT_EQ(lines[2], "-1");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[11], "none");
  for (int i = 12; i < 16; ++i) EXPECT_EQ(lines[static_cast<size_t>(i)], "?");
}

// The virtual board chosen in the Port dialog opens again at the next start;
// pro.dat keeps a port number (older programs read nothing else), and a
// number changed there by another program wins.
TEST_F(StartupBoard, TheVirtualBoardIsRememberedBesideThePortNumber) {
  WriteSettings(-1, -1, "");
  home.write("burnwell.conf", "virtual-board-for-port=1\n");
  {
    BoardRig rig(Options());
    ASSERT_TRUE(rig.run());
    EXPECT_EQ(rig.link.Port(), kVirtualBoardPort);
    EXPECT_EQ(rig.c.view().comLabel, "Virtual");
    rig.c.FormClose();
  }
  std::vector<std::string> lines;
  ASSERT_TRUE(ReadTextLines(home.file("pro.dat"), lines));
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines[0], "1");
  EXPECT_NE(home.read("burnwell.conf").find("virtual-board-for-port=1"), std::string::npos);

  lines[0] = "2";
  WriteTextLines(home.file("pro.dat"), lines);
  {
    BoardRig rig(Options());
    ASSERT_TRUE(rig.run());
    EXPECT_EQ(rig.link.Port(), 2);
    rig.c.FormClose();
  }
  EXPECT_EQ(home.read("burnwell.conf").find("virtual-board-for-port"), std::string::npos);
}

TEST_F(StartupBoard, CommandLineChipAndFileWinWhenTheChipCountMatches) {
  {
    BoardRig probe(Options());
    probe.run();
    WriteSettings(static_cast<int>(probe.c.view().chipEntries.size()), 0, probe.c.view().chipEntries[0], 1, true,
                  Source("tests/data/hex/p16f54_inhx8m.hex"));
  }
  BoardRig rig(Options());
  rig.c.startup().CommandLine = {hexFile, "pic16f628a"};
  ASSERT_TRUE(rig.run());
  EXPECT_EQ(rig.c.chipList().ChipSelectText(), "16F628A");
  EXPECT_EQ(rig.c.view().chipIndex, IndexOf(rig, "16F628A"));
  ASSERT_EQ(rig.c.image().FileNames, std::vector<std::string>{hexFile});  // not the recent entry
  EXPECT_FALSE(rig.c.image().RomWords.empty());
  EXPECT_EQ(rig.c.view().caption, "USB R340-S v201106  <prog.hex>");
}

// A chip named on the command line is a name, never stale: it is selected on
// a first run and after the chip list changed (the remembered index is not).
TEST_F(StartupBoard, CommandLineChipIsSelectedOnAFirstRunAndAfterTheListChanged) {
  for (const bool firstRun : {true, false}) {
    SCOPED_TRACE(firstRun ? "first run" : "changed list");
    std::filesystem::remove(home.file("pro.dat"));
    if (!firstRun) WriteSettings(3, 0, "16F84A");  // made with a list of three chips
    BoardRig rig(Options());
    rig.c.startup().CommandLine = {hexFile, "16F628A"};
    ASSERT_TRUE(rig.run());
    EXPECT_EQ(rig.c.chipList().ChipSelectText(), "16F628A");
    EXPECT_EQ(rig.c.image().FileNames, std::vector<std::string>{hexFile});
    EXPECT_FALSE(rig.c.image().RomWords.empty());
    EXPECT_TRUE(rig.op.messages.empty());
  }
  // The remembered index alone is still dropped when the list changed.
  WriteSettings(3, 0, "16F84A");
  BoardRig rig(Options());
  ASSERT_TRUE(rig.run());
  EXPECT_EQ(rig.c.view().chipIndex, -1);
}

// A file given without a chip ("Open with", the desktop entry) waits: the
// status line asks for the chip, the selector has the focus, and the file is
// loaded once a chip is chosen.
TEST_F(StartupBoard, FileWithoutAChipWaitsForTheChip) {
  BoardRig rig(Options());
  rig.c.startup().CommandLine = {hexFile};
  ASSERT_TRUE(rig.run());
  EXPECT_EQ(rig.c.view().chipIndex, -1);
  EXPECT_EQ(rig.c.files().PendingHexFile(), hexFile);
  EXPECT_GE(rig.c.view().chipSelectFocusRequests, 1);
  EXPECT_TRUE(rig.c.image().RomWords.empty());
  rig.advance(2000);
  EXPECT_EQ(rig.c.view().statusText, "Select the chip for prog.hex");
  rig.c.chipList().ChipSelectChange(IndexOf(rig, "16F628A"));
  EXPECT_EQ(rig.c.image().FileNames, std::vector<std::string>{hexFile});
  EXPECT_FALSE(rig.c.image().RomWords.empty());
  EXPECT_TRUE(rig.c.files().PendingHexFile().empty());
  EXPECT_EQ(rig.c.view().caption, "USB R340-S v201106  <prog.hex>");
}

TEST_F(StartupBoard, MissingCommandLineFileDropsTheRestOfTheLine) {
  BoardRig rig(Options());
  rig.c.startup().CommandLine = {home.file("gone.hex"), "16F628A", "/F", "/Q", "7"};
  ASSERT_TRUE(rig.run());
  EXPECT_FALSE(rig.c.app().QuickMode);
  EXPECT_FALSE(rig.c.view().flyShown);
  EXPECT_EQ(rig.c.view().comLabel, "COM 1");  // pro.dat's port, not 7
  EXPECT_EQ(rig.c.view().chipIndex, -1);
}

TEST_F(StartupBoard, ResetLineIdlesByModelAndPolarity) {
  struct Case {
    int model;
    bool positive;
    bool idleDtr;
  } cases[] = {{1, true, true}, {1, false, false}, {2, false, false}, {3, true, false}, {0, true, false}};
  for (const auto& k : cases) {
    WriteSettings(-1, -1, "", k.model, k.positive);
    RigOptions o = Options(k.model);
    o.runLevel = k.idleDtr;
    BoardRig rig(o);
    ASSERT_TRUE(rig.run()) << k.model;
    EXPECT_EQ(rig.link.Dtr(), k.idleDtr) << "model " << k.model << " positive " << k.positive;
    EXPECT_GE(rig.board.Identifications(), 1) << k.model;
    EXPECT_EQ(rig.c.view()[Ctl::ResetPolarity1].enabled, k.model == 1 || k.model == 2);
  }
}

TEST_F(StartupBoard, BadPortFromTheCommandLineShowsThePortErrorAndDropsQuickMode) {
  BoardRig rig(Options());
  rig.c.startup().CommandLine = {hexFile, "16F628A", "x", "/Q", "COM3"};
  ASSERT_TRUE(rig.run());
  EXPECT_EQ(rig.op.lastMessage(), "There appears to be a problem accessing the COM Port");
  EXPECT_FALSE(rig.c.app().QuickMode);
  EXPECT_EQ(rig.c.view().comLabel, "COM x");
  EXPECT_EQ(rig.op.closeRequests, 0);
}

}  // namespace
}  // namespace burnwell

// The rig with the Controller: the controller's port handling reaches the
// board (lines, reset pulse, identification). What the engine then does with
// the board's answers is tested by the engine's own suites.
#include <gtest/gtest.h>

#include "tests/support/board_rig.h"

namespace burnwell::testing {
namespace {

TEST(BoardRig, ControllerOpensThePortAndTheDefaultBoardRuns) {
  BoardRig rig;  // model 1 runs with DTR high, like the controller's default
  EXPECT_FALSE(rig.link.Active());
  EXPECT_EQ(rig.board.Mode(), vboard::BoardMode::Reset);
  ASSERT_TRUE(rig.openPort(1));
  EXPECT_TRUE(rig.link.Active());
  EXPECT_TRUE(rig.board.ResetLine());
  EXPECT_EQ(rig.board.Identifications(), 1);  // opening raised DTR: the board started
  EXPECT_EQ(rig.c.View.comLabel, "COM 1");
}

TEST(BoardRig, ResetLinePulseFromTheControllerIdentifiesTheBoard) {
  BoardRig rig;
  ASSERT_TRUE(rig.openPort());
  rig.run();
  const int before = rig.board.Identifications();
  rig.c.SetProgrammerReset(!rig.c.App.ResetIdleLevel);
  EXPECT_EQ(rig.board.Mode(), vboard::BoardMode::Reset);
  rig.clock.Sleep(1000);
  rig.c.SetProgrammerReset(rig.c.App.ResetIdleLevel);
  EXPECT_EQ(rig.board.Identifications(), before + 1);
  EXPECT_NE(rig.transcript().find("B< 42 01"), std::string::npos);
}

TEST(BoardRig, SerialOffLowersTheLineAndHoldsThisBoardInReset) {
  BoardRig rig;
  ASSERT_TRUE(rig.openPort());
  rig.c.SerialOff1Click();
  EXPECT_FALSE(rig.link.Active());
  EXPECT_FALSE(rig.board.ResetLine());
  EXPECT_EQ(rig.board.Mode(), vboard::BoardMode::Reset);
}

TEST(BoardRig, PortThatCannotOpenLeavesTheBoardAlone) {
  BoardRig rig;
  rig.link.SetOpenable(false);
  EXPECT_FALSE(rig.openPort(2));
  EXPECT_EQ(rig.op.lastMessage(), "There appears to be a problem accessing the COM Port");
  EXPECT_EQ(rig.board.Identifications(), 0);
}

TEST(BoardRig, PulledCableReachesTheController) {
  BoardRig rig;
  ASSERT_TRUE(rig.openPort());
  rig.link.PullCable("device removed");
  EXPECT_FALSE(rig.link.Active());
  EXPECT_EQ(rig.c.View.comLabel, "COM x");
  EXPECT_EQ(rig.op.messages.size(), 1u);
}

}  // namespace
}  // namespace burnwell::testing

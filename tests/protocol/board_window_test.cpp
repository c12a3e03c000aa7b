// The main window against the virtual board, through its presenter: what the
// window makes of the engine's reports (the model switch after another board
// identified itself, the port label and guard after the port went away). The
// engine's side of each is in the session tests (board_faults_test.cpp).
#include <gtest/gtest.h>

#include "tests/protocol/board_e2e.h"

namespace burnwell::testing {
namespace {

struct WindowBoard : BoardE2E {
  void SetUp() override {
    BoardE2E::SetUp();
    Select("16F628A");
    InsertBlankChip();
    PatternImage();
  }
};

TEST_F(WindowBoard, OtherModelAtIdentificationIsMatched) {
  Start(2);  // an R340-T behind the port, the program set for R340-S
  EXPECT_EQ(c().App.BoardModel, 2);
  EXPECT_TRUE(c().View[Ctl::Model2].checked);
  EXPECT_EQ(c().View.statusText, "R340-T board connected");
  EXPECT_EQ(board().Identifications(), 3);  // port opened, reset, reset after the switch
}

TEST_F(WindowBoard, PortLostMidOperationShowsNoPortAndGuardsCommands) {
  Run(&Controller::ProgButtClick);
  op().messages.clear();
  const int reads = board().CommandCount(0x0B);
  c().VerfButtClick();
  ASSERT_TRUE(rig().runUntil([&] { return board().CommandCount(0x0B) > reads; })) << rig().transcript();
  rig().link.PullCable("device removed");
  rig().run();
  rig().advance(5000);
  ASSERT_EQ(op().messages.size(), 1u);
  EXPECT_NE(op().lastMessage().find("The connection to the programmer board was lost"), std::string::npos);
  EXPECT_EQ(c().View.comLabel, "COM x");
  EXPECT_TRUE(Idle());
  EXPECT_EQ(Kind(), "port_error");
  EXPECT_TRUE(c().View[Ctl::ButtonPanel].enabled);
  // Commands now stop at the port guard.
  c().VerfButtClick();
  EXPECT_EQ(op().lastMessage(), "COM port innactive, cannot execute selected function.");
}

}  // namespace
}  // namespace burnwell::testing

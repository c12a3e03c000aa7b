// The main window against the virtual board, through its presenter: what the
// window makes of the engine's reports (the model switch after another board
// identified itself, the port label and guard after the port went away, the
// calibration dialog's panel, the debug dialog, Auto Program's fly window and
// counts, quick mode's start and close). The engine's side of each is in the
// session tests (board_faults_test.cpp, board_end_to_end_test.cpp).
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
  EXPECT_EQ(c().app().BoardModel, 2);
  EXPECT_TRUE(c().view()[Ctl::Model2].checked);
  EXPECT_EQ(c().view().statusText, "R340-T board connected");
  EXPECT_EQ(board().Identifications(), 3);  // port opened, reset, reset after the switch
}

TEST_F(WindowBoard, PortLostMidOperationShowsNoPortAndGuardsCommands) {
  Run(&BoardCommandsPresenter::ProgButtClick);
  op().messages.clear();
  const int reads = board().CommandCount(0x0B);
  c().commands().VerfButtClick();
  ASSERT_TRUE(rig().runUntil([&] { return board().CommandCount(0x0B) > reads; })) << rig().transcript();
  rig().link.PullCable("device removed");
  rig().run();
  rig().advance(5000);
  ASSERT_EQ(op().messages.size(), 1u);
  EXPECT_NE(op().lastMessage().find("The connection to the programmer board was lost"), std::string::npos);
  EXPECT_EQ(c().view().comLabel, "COM x");
  EXPECT_TRUE(Idle());
  EXPECT_EQ(Kind(), "port_error");
  EXPECT_TRUE(c().view()[Ctl::ButtonPanel].enabled);
  // Commands now stop at the port guard.
  c().commands().VerfButtClick();
  EXPECT_EQ(op().lastMessage(), "COM port innactive, cannot execute selected function.");
}

using WindowBoardE2E = BoardE2E;

TEST_F(WindowBoardE2E, ReadChipInfoAndCalibration) {
  Select("16F628A");
  InsertBlankChip(0x3455);
  board().Chip().revision = 3;
  Run(&BoardCommandsPresenter::ReadChipID1Click);
  EXPECT_EQ(op().lastMessage(), "[16F628A]   Version 3\r\rChip ID = 1060");
  c().calibration().dialog().panelEnabled = false;
  Run([](Controller& k) { k.calibration().ReadCalibrationAndBG(); });
  EXPECT_EQ(c().calibration().dialog().oscal, "55");
  EXPECT_TRUE(c().calibration().dialog().panelEnabled);
}

TEST_F(WindowBoardE2E, DebugVectorWriteThenRead) {
  Select("18F452");
  InsertBlankChip();
  op().onDialog = [&](const std::string&) { c().debugVector().dialog().address = "0012"; };
  op().dialogResults = {{"debug", true}};
  op().answers = {MsgAnswer::Yes};
  Run([](Controller& k) { k.debugVector().WriteDebugClick(); });
  EXPECT_EQ(op().lastMessage(), "QBasic Vector programmed");
  Run([](Controller& k) { k.debugVector().ReadDebugClick(); });
  EXPECT_EQ(op().lastMessage(), "Debug Vector\r\r0x EF 09 F0 00");
}

TEST_F(WindowBoardE2E, AutoProgramTwoChipsThenCancel) {
  Select("16F628A");
  InsertBlankChip();
  PatternImage();
  c().commands().AutoProgramClick();
  rig().run();  // the first chip is already in the socket: programmed, then wait for its removal
  ExpectSocketWait(0x13);
  EXPECT_EQ(c().view().flyStatusText, "Waiting for chip removal...");
  EXPECT_EQ(board().Chip().rom[0], c().image().RomWords[0]);
  EXPECT_TRUE(c().view().flyCountsVisible);
  EXPECT_EQ(c().view().autoPassed, 1);
  EXPECT_EQ(c().view().autoFailed, 0);

  board().RemoveChip();
  rig().run();
  ExpectSocketWait(0x12);
  EXPECT_EQ(c().view().statusText, "Waiting for chip insertion...");
  vboard::SimChip second = vboard::SimChip::Blank(0x1060);
  board().InsertChip(second);
  rig().run();
  ExpectSocketWait(0x13);
  EXPECT_EQ(board().Chip().rom[1], c().image().RomWords[1]);
  EXPECT_EQ(board().CommandCount(0x07), 2);
  EXPECT_TRUE(op().messages.empty());  // no completion messages in the loop
  EXPECT_EQ(c().view().autoPassed, 2);
  EXPECT_EQ(c().view().autoFailed, 0);

  c().commands().CanButtClick();
  rig().run();
  EXPECT_FALSE(c().app().AutoProgramOn);
  EXPECT_TRUE(c().view().flyButtonsVisible);
  EXPECT_TRUE(c().view().flyCountsVisible);  // the session's counts stay in view
  EXPECT_EQ(c().view().autoPassed, 2);
  EXPECT_EQ(c().view().statusText, "R340-S board connected");
  EXPECT_TRUE(Idle());

  // Switched on again, the loop counts from 0; a chip that fails counts as failed.
  board().RemoveChip();
  board().InsertChip(vboard::SimChip::Blank(0x1060));
  board().FailProgramAt(0x10);
  c().commands().AutoProgramClick();
  EXPECT_EQ(c().view().autoPassed, 0);
  rig().run();
  EXPECT_EQ(c().view().autoPassed, 0);
  EXPECT_EQ(c().view().autoFailed, 1);
  c().commands().CanButtClick();
  rig().run();
}

TEST_F(WindowBoardE2E, QuickModeProgramsOnceAndCloses) {
  Select("16F628A");
  InsertBlankChip();
  PatternImage();
  c().app().QuickMode = true;
  c().ports().ResetProgrammer();
  rig().run();  // until the board has identified itself
  EXPECT_EQ(c().view().statusText, "R340-S board connected");
  EXPECT_EQ(board().CommandCount(0x07), 0);
  rig().advance(999);
  EXPECT_FALSE(c().OperationRunning());
  rig().advance(1);  // a second later the Program command starts
  EXPECT_TRUE(c().OperationRunning());
  rig().run();
  EXPECT_EQ(board().CommandCount(0x07), 1);
  EXPECT_EQ(op().closeRequests, 1);
  EXPECT_TRUE(op().messages.empty());
  EXPECT_TRUE(Idle());
  EXPECT_EQ(c().QuickRunExitCode(), 0);  // what the IDE that started it sees
}

TEST_F(WindowBoardE2E, QuickModeClosesOnReceiveError) {
  Select("16F628A");
  InsertBlankChip();
  PatternImage();
  c().app().QuickMode = true;
  std::vector<uint8_t> wrong(27, 0xFF);
  wrong[0] = 'Z';
  board().ReplaceReply(0x0D, wrong);
  c().ports().ResetProgrammer();
  rig().run();
  rig().advance(1000);  // programming starts a second after the board connected
  rig().run();
  EXPECT_EQ(op().closeRequests, 1);
  EXPECT_TRUE(op().messages.empty());
  EXPECT_EQ(c().QuickRunExitCode(), 3);
}

TEST_F(WindowBoardE2E, QuickModeTellsAFailedChip) {
  Select("16F628A");
  InsertBlankChip();
  PatternImage();
  c().app().QuickMode = true;
  board().FailProgramAt(0x0001);  // the chip does not take word 1
  c().ports().ResetProgrammer();
  rig().run();
  rig().advance(1000);
  rig().run();
  EXPECT_EQ(op().closeRequests, 1);
  EXPECT_EQ(c().QuickRunExitCode(), 1);
}

// A file with data beyond the chip: the status line says so at Load, and
// Program asks before it leaves that data out.
TEST_F(WindowBoardE2E, DataBeyondTheChipIsShownAtLoadAndAskedBeforeProgram) {
  Select("16F628A");
  InsertBlankChip();
  dir.write("big.hex", ":020000000428D2\r\n:021000000130BD\r\n:00000001FF\r\n");
  ASSERT_TRUE(c().files().DoLoadProcedure(false, dir.file("big.hex")));
  EXPECT_EQ(c().view().statusText, "Data beyond the 16F628A: program memory 0x0800-0x0800");
  op().answers = {MsgAnswer::No};
  Run(&BoardCommandsPresenter::ProgButtClick);
  ASSERT_EQ(op().messages.size(), 1u);
  EXPECT_EQ(op().messages[0].text,
            "The file holds data beyond the 16F628A:\rprogram memory 0x0800-0x0800 (the chip's ends at 0x07FF)\r\r"
            "That data cannot be programmed. Program the rest?");
  EXPECT_EQ(board().CommandCount(0x07), 0);
  EXPECT_EQ(Kind(), "refused");
  op().messages.clear();
  op().answers = {MsgAnswer::Yes, MsgAnswer::No};  // program the rest; the fuses stay as they are
  Run(&BoardCommandsPresenter::ProgButtClick);
  EXPECT_EQ(board().CommandCount(0x07), 1);
  EXPECT_EQ(Kind(), "done");
}

}  // namespace
}  // namespace burnwell::testing

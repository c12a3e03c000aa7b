#include <gtest/gtest.h>

#include "presenters/controller.h"
#include "tests/protocol/engine_fixture.h"
#include "tests/support/fakes.h"

namespace burnwell {
namespace {

using testing::FakeClock;
using testing::FakeLink;
using testing::ScriptedOperator;

struct PortFixture : ::testing::Test {
  FakeLink link;
  FakeClock clock;
  ScriptedOperator op;
  Controller c{link, clock, op, "/tmp/"};
  void SetUp() override {
    c.app().StartupPending = false;
  }
  void EnterInPortDialog(const std::string& text) {
    op.dialogResults.push_back({"port", true});
    op.onDialog = [this, text](const std::string&) { c.ports().dialog().text = text; };
    c.ports().Port1Click();
  }
};

TEST_F(PortFixture, ZeroInTheDialogKeepsTheOpenPort) {
  ASSERT_TRUE(c.ports().ActivateSerialPort(2));
  EnterInPortDialog("0");
  EXPECT_EQ(op.lastMessage(), "There appears to be a problem accessing the COM Port");
  EXPECT_TRUE(link.Active());
  EXPECT_EQ(link.Port(), 2);
  EXPECT_EQ(c.view().comLabel, "COM 2");  // the label follows the port that stayed open
  EXPECT_FALSE(c.OperationRunning());
  EXPECT_FALSE(clock.anyActive());
}

TEST_F(PortFixture, PortThatDoesNotOpenClosesTheOpenOne) {
  link.openablePorts = {2};
  ASSERT_TRUE(c.ports().ActivateSerialPort(2));
  EnterInPortDialog("5");
  EXPECT_FALSE(link.Active());
  EXPECT_EQ(c.view().comLabel, "COM x");
  EXPECT_FALSE(c.view().comHint);
}

TEST_F(PortFixture, PortChangeRaisesDtrThenIdlesAfterHalfASecond) {
  c.app().ResetIdleLevel = false;
  EnterInPortDialog("3");
  EXPECT_EQ(c.view().comLabel, "COM 3");
  EXPECT_EQ(link.lineLog, std::vector<std::string>{"open 3"});
  EXPECT_TRUE(link.dtr);  // raised as the port opened: the board is held in reset
  EXPECT_FALSE(c.view()[Ctl::ButtonPanel].enabled);
  clock.advance(499);
  EXPECT_TRUE(link.dtr);
  clock.advance(1);
  EXPECT_EQ(link.lineLog, (std::vector<std::string>{"open 3", "DTR 0"}));
  // The board's identification is awaited, then recognised.
  EXPECT_TRUE(c.OperationRunning());
  link.Receive(std::vector<uint8_t>{'B', 1});
  EXPECT_FALSE(c.OperationRunning());
  EXPECT_EQ(c.view().statusText, "R340-S board connected");
  EXPECT_TRUE(c.view()[Ctl::ButtonPanel].enabled);
  EXPECT_FALSE(clock.anyActive());
}

TEST_F(PortFixture, DialogRefusesEmptyTextAndNonDigits) {
  c.ports().dialog().text.clear();
  EXPECT_FALSE(c.ports().PortDialogOkClick());
  EXPECT_EQ(op.lastMessage(), "Invalid port value");
  EXPECT_TRUE(c.ports().PortDialogKey('7'));
  EXPECT_TRUE(c.ports().PortDialogKey(8));
  EXPECT_FALSE(c.ports().PortDialogKey('a'));
  EXPECT_FALSE(c.ports().PortDialogKey(' '));
}

TEST_F(PortFixture, PortDialogDoesNothingWhileBusy) {
  // The board is being reset (an exchange is outstanding).
  ASSERT_TRUE(c.ports().ActivateSerialPort(1));
  c.ports().ResetProgrammer();
  ASSERT_TRUE(c.OperationRunning());
  c.ports().Port1Click();
  EXPECT_TRUE(op.dialogsShown.empty());
  // Nor while the start-up tick is pending.
  c.ports().ResetSerial(true);
  c.Start();
  c.ports().Port1Click();
  EXPECT_TRUE(op.dialogsShown.empty());
  c.Timer1Timer();  // the tick, with nothing left to start (StartupPending is off)
  c.ports().Port1Click();
  EXPECT_EQ(op.dialogsShown, std::vector<std::string>{"port"});
}

TEST_F(PortFixture, TurnSerialOffAndOnPulsesTheResetLine) {
  ASSERT_TRUE(c.ports().ActivateSerialPort(1));
  c.ports().SerialOff1Click();
  EXPECT_FALSE(link.Active());
  EXPECT_EQ(c.view().serialOffCaption, "Turn Serial &On");
  EXPECT_TRUE(c.view().comGreyed);

  c.app().ResetIdleLevel = false;  // negative polarity: the pulse raises DTR
  link.lineLog.clear();
  c.ports().SerialOff1Click();
  EXPECT_EQ(c.view().serialOffCaption, "Turn Serial &Off");
  EXPECT_FALSE(c.view().comGreyed);
  // 200 ms after the port opened, DTR goes to the reset level for 200 ms.
  EXPECT_EQ(link.lineLog, std::vector<std::string>{"open 1"});
  clock.advance(199);
  EXPECT_EQ(link.lineLog, std::vector<std::string>{"open 1"});
  clock.advance(1);
  EXPECT_EQ(link.lineLog, (std::vector<std::string>{"open 1", "DTR 1"}));
  clock.advance(199);
  EXPECT_EQ(link.lineLog, (std::vector<std::string>{"open 1", "DTR 1"}));
  clock.advance(1);
  EXPECT_EQ(link.lineLog, (std::vector<std::string>{"open 1", "DTR 1", "DTR 0"}));
  // Then the board's identification is awaited and recognised.
  EXPECT_TRUE(c.OperationRunning());
  link.Receive(std::vector<uint8_t>{'B', 1});
  EXPECT_FALSE(c.OperationRunning());
  EXPECT_EQ(c.view().statusText, "R340-S board connected");
}

TEST_F(PortFixture, TurnSerialOnThatFailsKeepsTheLabelGreyed) {
  link.openablePorts = {1};
  ASSERT_TRUE(c.ports().ActivateSerialPort(1));
  c.ports().SerialOff1Click();
  link.openablePorts = {9};
  c.ports().SerialOff1Click();
  EXPECT_EQ(op.lastMessage(), "There appears to be a problem accessing the COM Port");
  EXPECT_EQ(c.view().serialOffCaption, "Turn Serial &Off");
  EXPECT_TRUE(c.view().comGreyed);
}

TEST_F(PortFixture, ResetSerialReturnsToIdle) {
  // An Auto Program loop waiting for the board.
  ASSERT_TRUE(c.ports().ActivateSerialPort(1));
  c.chip() = testing::MidRangeChip();
  c.view().chipEntries = {c.chip().ChipName};
  c.view().chipIndex = 0;
  c.files().ResetCodeMemory(true, true);
  c.image().RomWords[0] = 0x1234;
  c.commands().AutoProgramClick();
  ASSERT_TRUE(c.OperationRunning());
  ASSERT_TRUE(c.app().AutoProgramOn);
  EXPECT_EQ(link.sent, (testing::Bytes{'P', 0x12}));
  EXPECT_FALSE(c.view().flyButtonsVisible);
  EXPECT_EQ(c.view().autoLabel, "Auto");
  c.view().progressPos = 40;
  const int aborts = link.aborts;

  c.ports().ResetSerial(true);
  EXPECT_FALSE(c.OperationRunning());
  EXPECT_FALSE(clock.anyActive());  // no watchdog left running
  EXPECT_FALSE(c.app().AutoProgramOn);
  EXPECT_TRUE(c.view().flyButtonsVisible);
  EXPECT_EQ(c.view().autoLabel, "");
  EXPECT_EQ(c.view().progressPos, 0);
  EXPECT_TRUE(c.view()[Ctl::ButtonPanel].enabled);
  EXPECT_EQ(c.view().statusText, "Ready");
  EXPECT_EQ(link.aborts, aborts + 1);
  ASSERT_TRUE(c.lastOutcome());
  EXPECT_EQ(c.lastOutcome()->kind, OutcomeKind::Cancelled);

  // Late replies of the loop are dropped; the board's identification after a
  // reset is still recognised.
  link.sent.clear();
  link.Receive(std::string("A"));
  clock.advance(5000);
  EXPECT_TRUE(link.sent.empty());
  EXPECT_TRUE(op.messages.empty());
  link.Receive(std::vector<uint8_t>{'B', 1});
  EXPECT_EQ(c.view().statusText, "R340-S board connected");
  EXPECT_FALSE(c.OperationRunning());
}

TEST_F(PortFixture, LostPortEndsTheOperationOnce) {
  ASSERT_TRUE(c.ports().ActivateSerialPort(1));
  c.ports().ResetProgrammer();  // an exchange is outstanding
  ASSERT_TRUE(c.OperationRunning());
  link.SetActive(false);
  ASSERT_NE(link.events, nullptr);
  link.events->linkLost("device removed");  // as the link reports it
  EXPECT_FALSE(c.OperationRunning());
  EXPECT_FALSE(clock.anyActive());
  EXPECT_EQ(c.view().comLabel, "COM x");
  ASSERT_EQ(op.messages.size(), 1u);
  EXPECT_EQ(op.messages[0].kind, MsgKind::Error);
  EXPECT_NE(op.messages[0].text.find("device removed"), std::string::npos);
  EXPECT_NE(op.messages[0].text.find("The operation was stopped"), std::string::npos);
  ASSERT_TRUE(c.lastOutcome());
  EXPECT_EQ(c.lastOutcome()->kind, OutcomeKind::PortError);
  clock.advance(5000);
  EXPECT_EQ(op.messages.size(), 1u);
}

}  // namespace
}  // namespace burnwell

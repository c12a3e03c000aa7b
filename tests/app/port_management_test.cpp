#include <gtest/gtest.h>

#include "protocol/controller.h"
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
  void SetUp() override { clock.timer1 = false; }
  void EnterInPortDialog(const std::string& text) {
    op.dialogResults.push_back({"port", true});
    op.onDialog = [this, text](const std::string&) { c.PortDialog.text = text; };
    c.Port1Click();
  }
};

TEST_F(PortFixture, ZeroInTheDialogKeepsTheOpenPort) {
  ASSERT_TRUE(c.ActivateSerialPort(2));
  EnterInPortDialog("0");
  EXPECT_EQ(op.lastMessage(), "There appears to be a problem accessing the COM Port");
  EXPECT_TRUE(link.Active());
  EXPECT_EQ(link.Port(), 2);
  EXPECT_EQ(c.View.comLabel, "COM 2");  // the label follows the port that stayed open
  EXPECT_FALSE(clock.timer1);
}

TEST_F(PortFixture, PortThatDoesNotOpenClosesTheOpenOne) {
  link.openablePorts = {2};
  ASSERT_TRUE(c.ActivateSerialPort(2));
  EnterInPortDialog("5");
  EXPECT_FALSE(link.Active());
  EXPECT_EQ(c.View.comLabel, "COM x");
  EXPECT_FALSE(c.View.comHint);
}

TEST_F(PortFixture, PortChangeRaisesDtrThenIdlesAfterHalfASecond) {
  c.App.ResetIdleLevel = false;
  EnterInPortDialog("3");
  EXPECT_EQ(c.View.comLabel, "COM 3");
  EXPECT_EQ(clock.sleeps, std::vector<int>{500});
  EXPECT_FALSE(link.dtr);
  EXPECT_TRUE(clock.timer1);
  EXPECT_FALSE(c.View[Ctl::ButtonPanel].enabled);
}

TEST_F(PortFixture, DialogRefusesEmptyTextAndNonDigits) {
  c.PortDialog.text.clear();
  EXPECT_FALSE(c.PortDialogOkClick());
  EXPECT_EQ(op.lastMessage(), "Invalid port value");
  EXPECT_TRUE(c.PortDialogKey('7'));
  EXPECT_TRUE(c.PortDialogKey(8));
  EXPECT_FALSE(c.PortDialogKey('a'));
  EXPECT_FALSE(c.PortDialogKey(' '));
}

TEST_F(PortFixture, PortDialogDoesNothingWhileBusy) {
  clock.timer1 = true;
  c.Port1Click();
  EXPECT_TRUE(op.dialogsShown.empty());
}

TEST_F(PortFixture, TurnSerialOffAndOnPulsesTheResetLine) {
  ASSERT_TRUE(c.ActivateSerialPort(1));
  c.SerialOff1Click();
  EXPECT_FALSE(link.Active());
  EXPECT_EQ(c.View.serialOffCaption, "Turn Serial &On");
  EXPECT_TRUE(c.View.comGreyed);

  c.App.ResetIdleLevel = false;  // negative polarity: the pulse raises DTR
  link.lineLog.clear();
  c.SerialOff1Click();
  EXPECT_EQ(c.View.serialOffCaption, "Turn Serial &Off");
  EXPECT_EQ(link.lineLog, (std::vector<std::string>{"open 1", "DTR 1", "DTR 0"}));
  EXPECT_EQ(clock.sleeps, (std::vector<int>{200, 200}));
  EXPECT_EQ(c.ProtocolState, 0);  // the board's identification is recognised
  EXPECT_TRUE(clock.timer1);
  EXPECT_FALSE(c.View.comGreyed);
}

TEST_F(PortFixture, TurnSerialOnThatFailsKeepsTheLabelGreyed) {
  link.openablePorts = {1};
  ASSERT_TRUE(c.ActivateSerialPort(1));
  c.SerialOff1Click();
  link.openablePorts = {9};
  c.SerialOff1Click();
  EXPECT_EQ(op.lastMessage(), "There appears to be a problem accessing the COM Port");
  EXPECT_EQ(c.View.serialOffCaption, "Turn Serial &Off");
  EXPECT_TRUE(c.View.comGreyed);
}

TEST_F(PortFixture, ResetSerialReturnsToIdle) {
  c.ProtocolState = 401;
  c.RxBuffer = {1, 2};
  c.CancelRequested = c.FusesPending = c.ProbeSent = true;
  c.App.AutoProgramOn = true;
  c.View.flyButtonsVisible = false;
  c.View.autoLabel = "Auto";
  c.View.progressPos = 40;
  c.DisableUserButtons();
  clock.timer1 = true;
  c.ResetSerial(true);
  EXPECT_FALSE(clock.timer1);
  EXPECT_TRUE(c.ResetPending);
  EXPECT_EQ(c.ProtocolState, 0);
  EXPECT_TRUE(c.RxBuffer.empty());
  EXPECT_FALSE(c.CancelRequested || c.FusesPending || c.ProbeSent);
  EXPECT_FALSE(c.App.AutoProgramOn);
  EXPECT_TRUE(c.View.flyButtonsVisible);
  EXPECT_EQ(c.View.autoLabel, "");
  EXPECT_EQ(c.View.progressPos, 0);
  EXPECT_TRUE(c.View[Ctl::ButtonPanel].enabled);
  EXPECT_EQ(c.View.statusText, "Ready");
  EXPECT_EQ(link.aborts, 1);
}

TEST_F(PortFixture, LostPortEndsTheOperationOnce) {
  ASSERT_TRUE(c.ActivateSerialPort(1));
  c.ProtocolState = 51;
  clock.timer1 = true;
  link.SetActive(false);
  c.Serial1PortLost("device removed");
  EXPECT_EQ(c.ProtocolState, 0);
  EXPECT_FALSE(clock.timer1);
  EXPECT_EQ(c.View.comLabel, "COM x");
  ASSERT_EQ(op.messages.size(), 1u);
  EXPECT_EQ(op.messages[0].kind, MsgKind::Error);
  EXPECT_NE(op.messages[0].text.find("device removed"), std::string::npos);
}

}  // namespace
}  // namespace burnwell

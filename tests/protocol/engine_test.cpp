// The engine's core against a hand-played board: the chip parameter block,
// the handshake's reply rules, the end states, the board's identification,
// the watchdog and the protocol query.
#include <gtest/gtest.h>

#include "tests/protocol/engine_fixture.h"

namespace burnwell::testing {
namespace {

using Engine = EngineFixture;

TEST_F(Engine, ParameterBlockFollowsChipAndIcspMapping) {
  struct Case {
    int power;
    bool icsp;
    int sent;
  } cases[] = {{0, false, 0}, {0, true, 0}, {1, true, 1}, {2, false, 2}, {2, true, 1},
               {3, true, 3},  {4, false, 4}, {4, true, 3}};
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << "power " << k.power << " icsp " << k.icsp);
    c.ResetSerial(false);
    seen = link.sent.size();
    c.Chip.PowerSequence = k.power;
    c.App.IcspMode = k.icsp;
    c.InitialiseProgrammerVariables(100);
    EXPECT_EQ(Sent(), ParamsOf(c.Chip, k.sent));
    EXPECT_EQ(c.ProtocolState, 10);
    EXPECT_TRUE(clock.timer1);
  }
  // "P" 0x03 and the two sizes each go out as one write, the rest byte by byte.
  EXPECT_EQ(link.writes[link.writes.size() - 3], B({'P', 0x03}));
  EXPECT_EQ(link.writes[link.writes.size() - 2], B({0x08, 0x00}));
  EXPECT_EQ(link.writes.back(), B({0x00, 0x80}));
}

TEST_F(Engine, StatusNamesTheChipUnlessItHasNoId) {
  c.InitialiseProgrammerVariables(100);
  EXPECT_EQ(c.View.statusText, "Checking for 16F628A...");
  c.ResetSerial(false);
  c.Chip.ChipID = 0xFFFF;
  c.InitialiseProgrammerVariables(100);
  EXPECT_EQ(c.View.statusText, "Initializing...");
}

TEST_F(Engine, HandshakeAcceptsSplitAnswerAndReachesTarget) {
  c.InitialiseProgrammerVariables(100);
  Sent();
  Rx("P");
  EXPECT_EQ(c.ProtocolState, 10);
  Rx("I");
  EXPECT_EQ(Sent(), B({0x14}));
  Exchange({}, B({1}));
  Exchange(B({0x04}), S("V"));
  Exchange(B({0x0D}), ConfigReply(0x1064, "FFFF", {0x3FFF}));
  Exchange(B({0x05}), S("v"));
  EXPECT_EQ(Sent(), B({0x04}));
  EXPECT_EQ(c.ProtocolState, 100);
  EXPECT_EQ(c.ConfigBlock[0], 0x64);
  EXPECT_TRUE(op.messages.empty());
}

TEST_F(Engine, ModelAnswerTable) {
  struct Case {
    int answer;
    int state;
    Bytes sent;
    const char* message;
  } cases[] = {
      {1, 13, B({0x04}), ""},
      {'X', 12, B({'P'}), ""},
      {3, 501, B({0x01}), "You are trying to connect to [ R340-S ]\r\rPlease select [ R450 ] to match your programmer board."},
      {6, 0, {}, "Received data error.\r\rAbout to apply reset..."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.answer);
    c.ResetSerial(false);
    op.messages.clear();
    c.InitialiseProgrammerVariables(100);
    Sent();
    Rx("PI");
    Sent();
    Rx(B({k.answer}));
    EXPECT_EQ(c.ProtocolState, k.state);
    EXPECT_EQ(Sent(), k.sent);
    EXPECT_EQ(op.lastMessage(), k.message);
  }
}

TEST_F(Engine, ModelFiveMatchesWhenSelected) {
  c.App.BoardModel = 5;
  c.InitialiseProgrammerVariables(100);
  Sent();
  Rx("PI");
  Exchange(B({0x14}), B({5}));
  EXPECT_EQ(c.ProtocolState, 13);
}

TEST_F(Engine, ModelXReentersCommandMode) {
  c.InitialiseProgrammerVariables(100);
  Sent();
  Rx("PI");
  Exchange(B({0x14}), S("X"));
  Exchange(B({'P'}), S("P"));
  EXPECT_EQ(Sent(), B({0x04}));
  EXPECT_EQ(c.ProtocolState, 13);
}

TEST_F(Engine, WrongModelEndsThroughQuit) {
  c.InitialiseProgrammerVariables(100);
  Sent();
  Rx("PI");
  Exchange(B({0x14}), B({0}));
  EXPECT_EQ(c.LastResult, Controller::OpResult::WrongModel);
  EXPECT_TRUE(clock.timer1);
  Exchange(B({0x01}), S("Q"));
  EXPECT_EQ(c.ProtocolState, 0);
  EXPECT_EQ(c.View.statusText, "Ready");
  EXPECT_EQ(c.App.BoardModel, 1);  // nothing is switched during a handshake
}

TEST_F(Engine, ConfigurationReplyRules) {
  // 27 bytes starting with 0x00 are neither taken nor refused; 28 are never handled.
  for (const Bytes& reply : {B({0x00}) + Bytes(26, 0xFF), S("C") + Bytes(27, 0xFF)}) {
    c.ResetSerial(false);
    op.messages.clear();
    c.InitialiseProgrammerVariables(100);
    Sent();
    Rx("PI");
    Exchange(B({0x14}), B({1}));
    Exchange(B({0x04}), S("V"));
    Exchange(B({0x0D}), reply);
    EXPECT_EQ(c.ProtocolState, 14);
    EXPECT_EQ(c.RxBuffer.size(), reply.size());
    EXPECT_TRUE(op.messages.empty());
  }
  c.ResetSerial(false);
  c.InitialiseProgrammerVariables(100);
  Sent();
  Rx("PI");
  Exchange(B({0x14}), B({1}));
  Exchange(B({0x04}), S("V"));
  Exchange(B({0x0D}), S("X") + Bytes(26, 0xFF));
  EXPECT_EQ(op.lastMessage(), "Received data error.\r\rAbout to apply reset...");
}

TEST_F(Engine, SixteenBitCoresUseEchoForVoltageSteps) {
  Use(Pic18Chip());
  c.InitialiseProgrammerVariables(100);
  Sent();
  Rx("PI");
  Exchange(B({0x14}), B({1}));
  Exchange(B({0x04}), S("V"));
  Exchange(B({0x0D}), ConfigReply(0x0420, "FFFFFFFF", {}));
  Exchange(B({0x02, 'v'}), S("v"));
  EXPECT_EQ(Sent(), B({0x02, 'V'}));
}

TEST_F(Engine, UnknownChipAskedAndNoEndsCleanly) {
  op.answers = {MsgAnswer::No};
  c.InitialiseProgrammerVariables(100);
  Handshake(ConfigReply(0x2043, "FFFF", {}));
  EXPECT_EQ(op.messages.back().text, "The programmer does not recognise the [16F628A] processor\r\rContinue anyway?");
  EXPECT_EQ(c.View.statusText, "Confirming...");
  EXPECT_EQ(Sent(), B({0x01}));
  EXPECT_EQ(c.LastResult, Controller::OpResult::Declined);
  Rx("Q");
  EXPECT_EQ(c.ProtocolState, 0);

  op.answers = {MsgAnswer::Yes};
  c.InitialiseProgrammerVariables(100);
  Handshake(ConfigReply(0x2043, "FFFF", {}));
  EXPECT_EQ(Sent(), B({0x04}));
  EXPECT_EQ(c.ProtocolState, 100);
}

TEST_F(Engine, RevisionBitsDoNotCountInTheIdentity) {
  c.InitialiseProgrammerVariables(100);
  Handshake(ConfigReply(0x107F, "FFFF", {}));  // device 0x1060, revision 31
  EXPECT_TRUE(op.messages.empty());
  EXPECT_EQ(c.ProtocolState, 100);
}

TEST_F(Engine, QuitEndsInIdleOrQuickClose) {
  c.ProtocolState = 501;
  Rx("Q");
  EXPECT_EQ(c.ProtocolState, 0);
  EXPECT_EQ(c.View.statusText, "Ready");
  EXPECT_EQ(op.closeRequests, 0);

  c.App.QuickMode = true;
  c.ProtocolState = 501;
  Rx("Q");
  EXPECT_EQ(op.closeRequests, 1);
  EXPECT_EQ(c.ProtocolState, 0);
}

TEST_F(Engine, ReceiveErrorResetsOrClosesQuietlyInQuickMode) {
  c.InitialiseProgrammerVariables(100);
  Sent();
  Rx("PX");
  EXPECT_EQ(op.lastMessage(), "Received data error.\r\rAbout to apply reset...");
  EXPECT_EQ(c.LastResult, Controller::OpResult::ReceiveError);
  EXPECT_TRUE(c.ResetPending);
  EXPECT_EQ(clock.sleeps.back(), 1000);
  EXPECT_EQ(c.View.statusText, "Resetting Burnwell...");
  EXPECT_TRUE(clock.timer1);

  op.messages.clear();
  c.App.QuickMode = true;
  c.InitialiseProgrammerVariables(100);
  Rx("PX");
  EXPECT_TRUE(op.messages.empty());
  EXPECT_EQ(op.closeRequests, 1);
}

TEST_F(Engine, IdentificationAfterReset) {
  link.lineLog.clear();
  c.ResetProgrammer();
  EXPECT_EQ(link.lineLog, (std::vector<std::string>{"DTR 0", "DTR 1"}));  // R340-S, positive polarity
  Rx("B");  // a single byte is dropped
  EXPECT_TRUE(c.RxBuffer.empty());
  EXPECT_TRUE(clock.timer1);
  Rx(B({'B', 1}));
  EXPECT_FALSE(clock.timer1);
  EXPECT_EQ(c.View.statusText, "R340-S board connected");
  EXPECT_TRUE(op.messages.empty());
  EXPECT_TRUE(c.View[Ctl::ButtonPanel].enabled);

  c.ResetProgrammer();
  Rx("xy");  // no 'B': back to idle without a word
  EXPECT_FALSE(clock.timer1);
  EXPECT_TRUE(op.messages.empty());
  c.ResetProgrammer();
  Rx(B({'B', 7}));
  EXPECT_FALSE(clock.timer1);
  EXPECT_TRUE(op.messages.empty());
}

TEST_F(Engine, OtherModelAtIdentificationSwitchesAndResetsAgain) {
  c.SetProgramVersion(1, false);
  c.ResetProgrammer();
  const size_t sleeps = clock.sleeps.size();
  Rx(B({'B', 3}));
  EXPECT_EQ(op.messages.at(0).text,
            "Program mode = R340-S, connected board = R450.\r\rWill attempt to match the board");
  EXPECT_EQ(c.App.BoardModel, 3);
  EXPECT_TRUE(c.View[Ctl::Model3].checked);
  EXPECT_FALSE(c.View[Ctl::Model1].checked);
  EXPECT_FALSE(c.App.ResetIdleLevel);
  EXPECT_EQ(clock.sleeps.size(), sleeps + 1);  // a second reset pulse
  EXPECT_TRUE(c.ResetPending);
  Rx(B({'B', 3}));
  EXPECT_EQ(c.View.statusText, "R450 board connected");
}

TEST_F(Engine, QuickModeProgramsOneSecondAfterIdentification) {
  c.App.QuickMode = true;
  FillImage(0x3FFF);
  c.Image.FuseWords[1] = 0x3F30;
  c.ResetProgrammer();
  Sent();
  Rx(B({'B', 1}));
  EXPECT_EQ(clock.sleeps.back(), 1000);
  EXPECT_EQ(Sent(), ParamsOf(c.Chip, 2));
  EXPECT_EQ(c.ProtocolState, 10);
}

TEST_F(Engine, WatchdogProbesOnFourteenthTick) {
  c.InitialiseProgrammerVariables(100);
  Sent();
  Ticks(13);
  EXPECT_TRUE(Sent().empty());
  Ticks(1);
  EXPECT_EQ(Sent(), B({0x3F}));
  EXPECT_EQ(c.ProtocolState, 760);
  EXPECT_TRUE(c.ProbeSent);
  Ticks(3);  // the probe gets four ticks
  EXPECT_TRUE(op.messages.empty());
  Rx("?");  // half an answer is ignored, and it restarts the count
  EXPECT_EQ(c.ProtocolState, 760);
  Ticks(13);
  EXPECT_TRUE(op.messages.empty());
  Ticks(1);
  EXPECT_EQ(op.lastMessage(), "The board is not responding\r\rAbout to apply reset...");
  EXPECT_EQ(c.LastResult, Controller::OpResult::NoResponse);
  EXPECT_TRUE(c.ResetPending);
}

TEST_F(Engine, SilentProbeGetsFourTicks) {
  c.InitialiseProgrammerVariables(100);
  Ticks(14);
  Ticks(3);
  EXPECT_TRUE(op.messages.empty());
  Ticks(1);
  EXPECT_EQ(op.lastMessage(), "The board is not responding\r\rAbout to apply reset...");
}

TEST_F(Engine, ReceivedBytesRestartTheWatchdog) {
  c.InitialiseProgrammerVariables(100);
  Ticks(13);
  Rx("P");
  Ticks(13);
  EXPECT_FALSE(c.ProbeSent);
  Ticks(1);
  EXPECT_TRUE(c.ProbeSent);
}

TEST_F(Engine, ProbeAnsweredMeansUnsupportedFunction) {
  c.InitialiseProgrammerVariables(100);
  Ticks(14);
  Rx("??");
  EXPECT_EQ(op.lastMessage(), "Received function not supported by this firmware version.");
  EXPECT_EQ(c.View.statusText, "Ready");
  EXPECT_EQ(c.ProtocolState, 0);
  EXPECT_FALSE(clock.timer1);
  EXPECT_FALSE(c.ResetPending && clock.timer1);
  EXPECT_EQ(c.LastResult, Controller::OpResult::Unsupported);
}

TEST_F(Engine, FailedResetNamesPortAndModel) {
  struct Case {
    int model;
    bool open;
    const char* text;
  } cases[] = {
      {1, true,
       "Reset failed. Please check...\r\rCommunications port, currently [ COM 1 ]\rSerial / USB switch\r"
       "Board connections and power\rMode =  [ R340-S ], make sure this setting matches programmer board"},
      {4, true,
       "Reset failed. Please check...\r\rCommunications port, currently [ COM 1 ]\r"
       "Board connections and power\rMode =  [ R560 ], make sure this setting matches programmer board"},
      {9, false,
       "Reset failed. Please check...\r\rCommunications port, currently [ None ]\r"
       "Board connections and power\rMode =  [ R670 ], make sure this setting matches programmer board"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.model);
    link.SetActive(k.open);
    c.App.BoardModel = k.model;
    c.ResetProgrammer();
    Ticks(13);
    EXPECT_TRUE(op.messages.empty() || op.lastMessage() != k.text);
    Ticks(1);
    EXPECT_EQ(op.lastMessage(), k.text);
    EXPECT_EQ(c.View.statusText, "Ready");
    EXPECT_FALSE(c.ResetPending);
    EXPECT_FALSE(clock.timer1);
    EXPECT_TRUE(link.lineLog.empty() || link.lineLog.back() != "DTR 0");  // no further reset is tried
  }
}

TEST_F(Engine, ProtocolQueryReportsAndLeavesCommandMode) {
  struct Case {
    const char* name;
    const char* text;
  } cases[] = {
      {"P018", "Burnwell: P018   Firmware: P018\r\rSystem is matched."},
      {"P017",
       "Burnwell: P018   Firmware: P017\r\rSystem missmatch.\r\rPlease use old Burnwell to update firmware to match "
       "new Burnwell."},
  };
  for (const Case& k : cases) {
    Sent();
    c.Version1Click();
    EXPECT_EQ(Sent(), B({'P', 0x15}));
    EXPECT_EQ(c.ProtocolState, 750);
    Rx(std::string("P") + k.name);
    EXPECT_EQ(op.lastMessage(), k.text);
    EXPECT_EQ(Sent(), B({0x01}));
    Rx("Q");
    EXPECT_EQ(c.ProtocolState, 0);
  }
  // Not while something runs.
  c.InitialiseProgrammerVariables(100);
  Sent();
  c.Version1Click();
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(c.ProtocolState, 10);
}

TEST_F(Engine, StrayBytesOfUnhandledStateStayBuffered) {
  c.ProtocolState = 1;
  Rx("abc");
  EXPECT_EQ(c.RxBuffer.size(), 3u);
}

TEST_F(Engine, EventDuringAMessageIsHandledAfterIt) {
  // A toolkit may deliver the next receive event while a box is open; the
  // engine finishes the running step first.
  c.InitialiseProgrammerVariables(100);
  Sent();
  Rx("PI");
  Sent();
  op.onMessage = [&](const RecordedMessage&) {
    if (c.ProtocolState == 501) link.Receive("Q");
  };
  Rx(B({0}));  // wrong model: message, then 501
  EXPECT_EQ(c.ProtocolState, 0);
  EXPECT_EQ(c.View.statusText, "Ready");
}

TEST_F(Engine, OperationsAreRefusedWhileBusy) {
  FillImage(0x3FFF);
  c.InitialiseProgrammerVariables(100);
  Sent();
  c.ProgButtClick();
  c.VerfButtClick();
  c.ReadButtClick();
  c.BlankButtClick();
  c.ReadChipID1Click();
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(c.ProtocolState, 10);
}

TEST_F(Engine, SendsOnAClosedPortGoNowhereAndTheWatchdogEndsIt) {
  FillImage(0x3FFF);
  c.InitialiseProgrammerVariables(100);
  link.SetActive(false);
  Ticks(14);  // the probe cannot go out
  Ticks(4);
  EXPECT_EQ(op.lastMessage(), "The board is not responding\r\rAbout to apply reset...");
  Ticks(14);
  EXPECT_NE(op.lastMessage().find("[ None ]"), std::string::npos);
  EXPECT_EQ(c.ProtocolState, 0);
  EXPECT_FALSE(clock.timer1);
}

}  // namespace
}  // namespace burnwell::testing

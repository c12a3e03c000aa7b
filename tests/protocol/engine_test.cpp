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
    Stop(false);
    seen = link.sent.size();
    chip.PowerSequence = k.power;
    settings.icspMode = k.icsp;
    StartVerify();
    EXPECT_EQ(Sent(), ParamsOf(chip, k.sent));
    EXPECT_TRUE(Running());
  }
  // "P" 0x03 and the two sizes each go out as one write, the rest byte by byte.
  EXPECT_EQ(link.writes[link.writes.size() - 3], B({'P', 0x03}));
  EXPECT_EQ(link.writes[link.writes.size() - 2], B({0x08, 0x00}));
  EXPECT_EQ(link.writes.back(), B({0x00, 0x80}));
}

TEST_F(Engine, StatusNamesTheChipUnlessItHasNoId) {
  StartVerify();
  EXPECT_EQ(rec.statusLine, "Checking for 16F628A...");
  Stop(false);
  chip.ChipID = 0xFFFF;
  StartVerify();
  EXPECT_EQ(rec.statusLine, "Initializing...");
}

TEST_F(Engine, HandshakeAcceptsSplitAnswerAndReachesTarget) {
  StartVerify();
  Sent();
  Rx("P");
  EXPECT_TRUE(Sent().empty());
  Rx("I");
  EXPECT_EQ(Sent(), B({0x14}));
  Exchange({}, B({1}));
  Exchange(B({0x04}), S("V"));
  Exchange(B({0x0D}), ConfigReply(0x1064, "FFFF", {0x3FFF}));
  Exchange(B({0x05}), S("v"));
  // The V-step into the verify: its 'V' starts the ROM read.
  Exchange(B({0x04}), S("V"));
  EXPECT_EQ(Sent(), B({0x0B}));
  EXPECT_EQ(engine().configBlock()[0], 0x64);
  EXPECT_TRUE(rec.questions.empty());
}

TEST_F(Engine, ModelAnswerTable) {
  struct Case {
    int answer;
    Bytes sent;
    const char* message;
  } cases[] = {
      {1, B({0x04}), ""},
      {'X', B({'P'}), ""},
      {3, B({0x01}), "You are trying to connect to [ R340-S ]\r\rPlease select [ R450 ] to match your programmer board."},
      {6, {}, "Received data error.\r\rAbout to apply reset..."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.answer);
    Stop(false);
    rec.questions.clear();
    link.lineLog.clear();
    StartVerify();
    Sent();
    Rx("PI");
    Sent();
    Rx(B({k.answer}));
    EXPECT_EQ(Sent(), k.sent);
    EXPECT_EQ(rec.lastQuestion(), k.message);
    EXPECT_TRUE(Running());
    // Only the receive error pulses the reset line.
    EXPECT_EQ(link.lineLog, k.answer == 6 ? std::vector<std::string>{"DTR 0"} : std::vector<std::string>{});
  }
}

TEST_F(Engine, ModelFiveMatchesWhenSelected) {
  settings.boardModel = 5;
  StartVerify();
  Sent();
  Rx("PI");
  Exchange(B({0x14}), B({5}));
  EXPECT_EQ(Sent(), B({0x04}));
}

TEST_F(Engine, ModelXReentersCommandMode) {
  StartVerify();
  Sent();
  Rx("PI");
  Exchange(B({0x14}), S("X"));
  Exchange(B({'P'}), S("P"));
  EXPECT_EQ(Sent(), B({0x04}));
  Rx("V");
  EXPECT_EQ(Sent(), B({0x0D}));
}

TEST_F(Engine, WrongModelEndsThroughQuit) {
  StartVerify();
  Sent();
  Rx("PI");
  Exchange(B({0x14}), B({0}));
  EXPECT_TRUE(Running());
  Exchange(B({0x01}), S("Q"));
  EXPECT_FALSE(Running());
  EXPECT_EQ(Last().kind, OutcomeKind::WrongModel);
  EXPECT_EQ(Last().boardModel, 0);
  EXPECT_EQ(rec.statusLine, "Ready");
  EXPECT_EQ(settings.boardModel, 1);  // nothing is switched during a handshake
}

TEST_F(Engine, ConfigurationReplyRules) {
  // 27 bytes starting with 0x00 are neither taken nor refused; 28 are never handled.
  for (const Bytes& reply : {B({0x00}) + Bytes(26, 0xFF), S("C") + Bytes(27, 0xFF)}) {
    Stop(false);
    rec.questions.clear();
    StartVerify();
    Sent();
    Rx("PI");
    Exchange(B({0x14}), B({1}));
    Exchange(B({0x04}), S("V"));
    Exchange(B({0x0D}), reply);
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(Running());
    EXPECT_TRUE(rec.questions.empty());
    // Nothing more comes: the watchdog's probe ends the wait.
    Ticks(14);
    EXPECT_EQ(Sent(), B({0x3F}));
  }
  Stop(false);
  StartVerify();
  Sent();
  Rx("PI");
  Exchange(B({0x14}), B({1}));
  Exchange(B({0x04}), S("V"));
  Exchange(B({0x0D}), S("X") + Bytes(26, 0xFF));
  EXPECT_EQ(rec.lastQuestion(), "Received data error.\r\rAbout to apply reset...");
}

TEST_F(Engine, SixteenBitCoresUseEchoForVoltageSteps) {
  Use(Pic18Chip());
  StartVerify();
  Sent();
  Rx("PI");
  Exchange(B({0x14}), B({1}));
  Exchange(B({0x04}), S("V"));
  Exchange(B({0x0D}), ConfigReply(0x0420, "FFFFFFFF", {}));
  Exchange(B({0x02, 'v'}), S("v"));
  EXPECT_EQ(Sent(), B({0x02, 'V'}));
}

TEST_F(Engine, UnknownChipAskedAndNoEndsCleanly) {
  rec.answers = {MsgAnswer::No};
  StartVerify();
  Handshake(ConfigReply(0x2043, "FFFF", {}));
  EXPECT_EQ(rec.questions.back().text, "The programmer does not recognise the [16F628A] processor\r\rContinue anyway?");
  EXPECT_EQ(rec.statusLine, "Confirming...");
  EXPECT_EQ(Sent(), B({0x01}));
  Rx("Q");
  EXPECT_FALSE(Running());
  EXPECT_EQ(Last().kind, OutcomeKind::Declined);
  EXPECT_EQ(Last().conclusion, "The programmer does not recognise the [16F628A] processor");

  rec.answers = {MsgAnswer::Yes};
  StartVerify();
  Handshake(ConfigReply(0x2043, "FFFF", {}));
  Exchange(B({0x04}), S("V"));
  EXPECT_EQ(Sent(), B({0x0B}));
}

TEST_F(Engine, RevisionBitsDoNotCountInTheIdentity) {
  StartVerify();
  Handshake(ConfigReply(0x107F, "FFFF", {}));  // device 0x1060, revision 31
  EXPECT_TRUE(rec.questions.empty());
  EXPECT_EQ(Sent(), B({0x04}));
}

TEST_F(Engine, QuitEndsInIdleOrQuickClose) {
  for (bool quick : {false, true}) {
    SCOPED_TRACE(quick);
    settings.quickMode = quick;
    rec.statusLine.clear();
    Start(Operation::ProtocolQuery);
    Rx("PP018");
    Exchange(B({'P', 0x15, 0x01}), S("Q"));
    EXPECT_FALSE(Running());
    EXPECT_EQ(rec.statusLine, "Ready");
    EXPECT_EQ(rec.quickRunsEnded, quick ? 1 : 0);
  }
}

TEST_F(Engine, ReceiveErrorResetsOrClosesQuietlyInQuickMode) {
  StartVerify();
  Sent();
  link.lineLog.clear();
  Rx("PX");
  EXPECT_EQ(rec.lastQuestion(), "Received data error.\r\rAbout to apply reset...");
  EXPECT_EQ(rec.statusLine, "Resetting Burnwell...");
  // The reset pulse: DTR at its reset level for one second.
  EXPECT_EQ(link.lineLog, std::vector<std::string>{"DTR 0"});
  clock.advance(999);
  EXPECT_EQ(link.lineLog.size(), 1u);
  clock.advance(1);
  EXPECT_EQ(link.lineLog, (std::vector<std::string>{"DTR 0", "DTR 1"}));
  EXPECT_TRUE(Running());  // waiting for the board's identification
  Rx(B({'B', 1}));
  EXPECT_FALSE(Running());
  EXPECT_EQ(Last().kind, OutcomeKind::ReceiveError);

  rec.questions.clear();
  settings.quickMode = true;
  StartVerify();
  Rx("PX");
  EXPECT_TRUE(rec.questions.empty());
  EXPECT_EQ(rec.quickRunsEnded, 1);
}

TEST_F(Engine, IdentificationAfterReset) {
  link.lineLog.clear();
  Reset();
  Ticks(10);
  EXPECT_EQ(link.lineLog, (std::vector<std::string>{"DTR 0", "DTR 1"}));  // R340-S, positive polarity
  Rx("B");  // a single byte is dropped
  EXPECT_TRUE(Running());
  Rx(B({'B', 1}));
  EXPECT_FALSE(Running());
  EXPECT_EQ(rec.statusLine, "R340-S board connected");
  EXPECT_TRUE(rec.questions.empty());
  EXPECT_FALSE(rec.commandsDisabled);
  EXPECT_EQ(Last().kind, OutcomeKind::Done);
  EXPECT_EQ(Last().boardModel, 1);

  Reset();
  Ticks(10);
  Rx("xy");  // no 'B': back to idle without a word
  EXPECT_FALSE(Running());
  EXPECT_TRUE(rec.questions.empty());
  Reset();
  Ticks(10);
  Rx(B({'B', 7}));
  EXPECT_FALSE(Running());
  EXPECT_TRUE(rec.questions.empty());
}

TEST_F(Engine, ResetPulsesTheResetLineForOneSecond) {
  link.lineLog.clear();
  Reset();
  EXPECT_EQ(link.lineLog, std::vector<std::string>{"DTR 0"});
  EXPECT_TRUE(rec.commandsDisabled);
  clock.advance(999);
  EXPECT_EQ(link.lineLog.size(), 1u);
  clock.advance(1);  // one second at the reset level
  EXPECT_EQ(link.lineLog, (std::vector<std::string>{"DTR 0", "DTR 1"}));
  EXPECT_TRUE(Running());
  Rx(B({'B', 1}));
  EXPECT_FALSE(Running());
  EXPECT_FALSE(rec.commandsDisabled);
  EXPECT_EQ(Last().operation, Operation::Reset);
  EXPECT_EQ(Last().kind, OutcomeKind::Done);
}

TEST_F(Engine, BytesDuringTheResetPulseWaitForItsEnd) {
  Reset();
  Rx(B({'B', 1}));
  EXPECT_TRUE(Running());
  EXPECT_EQ(rec.statusLine, "Resetting Burnwell...");
  Ticks(10);
  EXPECT_FALSE(Running());
  EXPECT_EQ(rec.statusLine, "R340-S board connected");
}

TEST_F(Engine, OtherModelAtIdentificationIsToldAndReported) {
  Reset();
  Ticks(10);
  Rx(B({'B', 3}));
  ASSERT_EQ(rec.questions.size(), 1u);
  EXPECT_EQ(rec.questions[0].text, "Program mode = R340-S, connected board = R450.\r\rWill attempt to match the board");
  EXPECT_EQ(rec.questions[0].buttons, MsgButtons::Ok);
  // Switching the model (and resetting at its level) is the front's part.
  EXPECT_EQ(rec.otherModels, std::vector<int>{3});
  EXPECT_EQ(rec.boardsConnected, 0);
}

TEST_F(Engine, IdentificationReportsTheBoardConnected) {
  // A front starts its one-shot run from here (quick mode).
  for (bool quick : {false, true}) {
    SCOPED_TRACE(quick);
    settings.quickMode = quick;
    rec.boardsConnected = 0;
    Reset();
    Ticks(10);
    Sent();
    Rx(B({'B', 1}));
    EXPECT_EQ(rec.boardsConnected, 1);
    EXPECT_FALSE(Running());
    Ticks(20);
    EXPECT_TRUE(Sent().empty());  // the engine starts nothing by itself
    EXPECT_EQ(rec.quickRunsEnded, 0);
  }
}

TEST_F(Engine, WatchdogProbesOnFourteenthTick) {
  StartVerify();
  Sent();
  Ticks(13);
  EXPECT_TRUE(Sent().empty());
  Ticks(1);
  EXPECT_EQ(Sent(), B({0x3F}));
  Ticks(3);  // the probe gets four ticks
  EXPECT_TRUE(rec.questions.empty());
  Rx("?");  // half an answer is ignored, and it restarts the count
  Ticks(13);
  EXPECT_TRUE(rec.questions.empty());
  EXPECT_TRUE(Sent().empty());
  link.lineLog.clear();
  Ticks(1);
  EXPECT_EQ(rec.lastQuestion(), "The board is not responding\r\rAbout to apply reset...");
  EXPECT_EQ(link.lineLog, std::vector<std::string>{"DTR 0"});  // the reset pulse
  EXPECT_TRUE(Running());
  Rx(B({'B', 1}));  // held until the pulse ends, then taken as the identification
  Ticks(10);
  EXPECT_FALSE(Running());
  EXPECT_EQ(Last().kind, OutcomeKind::NoResponse);
}

TEST_F(Engine, SilentProbeGetsFourTicks) {
  StartVerify();
  Ticks(14);
  Ticks(3);
  EXPECT_TRUE(rec.questions.empty());
  Ticks(1);
  EXPECT_EQ(rec.lastQuestion(), "The board is not responding\r\rAbout to apply reset...");
}

TEST_F(Engine, ReceivedBytesRestartTheWatchdog) {
  StartVerify();
  Sent();
  Ticks(13);
  Rx("P");
  Ticks(13);
  EXPECT_TRUE(Sent().empty());
  Ticks(1);
  EXPECT_EQ(Sent(), B({0x3F}));
}

TEST_F(Engine, ProbeAnsweredMeansUnsupportedFunction) {
  StartVerify();
  Ticks(14);
  Sent();
  link.lineLog.clear();
  Rx("??");
  EXPECT_EQ(rec.lastQuestion(), "Received function not supported by this firmware version.");
  EXPECT_EQ(rec.statusLine, "Ready");
  EXPECT_FALSE(Running());
  EXPECT_TRUE(link.lineLog.empty());  // no reset
  Ticks(30);
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(rec.questions.size(), 1u);
  EXPECT_EQ(Last().kind, OutcomeKind::Unsupported);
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
    settings.boardModel = k.model;
    Reset();
    Ticks(10);  // the pulse
    Ticks(13);
    EXPECT_TRUE(rec.questions.empty() || rec.lastQuestion() != k.text);
    Ticks(1);
    EXPECT_EQ(rec.lastQuestion(), k.text);
    EXPECT_EQ(rec.statusLine, "Ready");
    EXPECT_FALSE(Running());
    EXPECT_EQ(Last().kind, OutcomeKind::ResetFailed);
    EXPECT_TRUE(link.lineLog.empty() || link.lineLog.back() != "DTR 0");  // no further reset is tried
    const size_t lines = link.lineLog.size();
    Ticks(30);
    EXPECT_EQ(link.lineLog.size(), lines);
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
    Start(Operation::ProtocolQuery);
    EXPECT_EQ(Sent(), B({'P', 0x15}));
    EXPECT_TRUE(Running());
    Rx(std::string("P") + k.name);
    EXPECT_EQ(rec.lastQuestion(), k.text);
    EXPECT_EQ(Sent(), B({0x01}));
    Rx("Q");
    EXPECT_FALSE(Running());
    EXPECT_EQ(Last().kind, OutcomeKind::Done);
  }
  // Not while something runs.
  StartVerify();
  Sent();
  Start(Operation::ProtocolQuery);
  EXPECT_TRUE(Sent().empty());
  EXPECT_TRUE(Running());
}

TEST_F(Engine, EventDuringAMessageIsHandledAfterIt) {
  // A toolkit may deliver the next receive event while a box is open; the
  // engine finishes the running step first.
  StartVerify();
  Sent();
  Rx("PI");
  Sent();
  rec.onQuestion = [&](const RecordedQuestion& m) {
    if (m.text.rfind("You are trying", 0) == 0) link.Receive("Q");
  };
  Rx(B({0}));  // wrong model: message, then leave command mode
  EXPECT_EQ(Sent(), B({0x01}));
  EXPECT_FALSE(Running());
  EXPECT_EQ(rec.statusLine, "Ready");
}

TEST_F(Engine, OperationsAreRefusedWhileBusy) {
  FillImage(0x3FFF);
  StartVerify();
  Sent();
  Start(Operation::Program);
  Start(Operation::Verify);
  Start(Operation::Read);
  Start(Operation::BlankCheck);
  Start(Operation::ChipId);
  EXPECT_TRUE(Sent().empty());
  EXPECT_TRUE(Running());
  // The running verify goes on as if nothing happened.
  Rx("PI");
  EXPECT_EQ(Sent(), B({0x14}));
}

TEST_F(Engine, SendsOnAClosedPortGoNowhereAndTheWatchdogEndsIt) {
  FillImage(0x3FFF);
  StartVerify();
  link.SetActive(false);
  Ticks(14);  // the probe cannot go out
  Ticks(4);
  EXPECT_EQ(rec.lastQuestion(), "The board is not responding\r\rAbout to apply reset...");
  Ticks(10 + 14);  // the reset pulse, then no identification
  EXPECT_NE(rec.lastQuestion().find("[ None ]"), std::string::npos);
  EXPECT_FALSE(Running());
}

}  // namespace
}  // namespace burnwell::testing

// The fault matrix against the virtual board, through one board session: each
// fault ends in its message and leaves the engine idle (after a board reset
// where one is due).
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <vector>

#include "base/hex_text.h"
#include "tests/protocol/session_e2e.h"

namespace burnwell::testing {
namespace {

constexpr const char* kNotResponding = "The board is not responding\r\rAbout to apply reset...";
constexpr const char* kDataError = "Received data error.\r\rAbout to apply reset...";

struct Faults : SessionE2E {
  void SetUp() override {
    SessionE2E::SetUp();
    Select("16F628A");
    InsertBlankChip();
    PatternImage();
  }
  // The engine is idle again and the board has identified itself after the reset.
  void ExpectResetAndIdle(int identificationsBefore) {
    EXPECT_TRUE(Idle());
    EXPECT_EQ(board().Identifications(), identificationsBefore + 1);
    EXPECT_EQ(rec().statusLine, "R340-S board connected");
    EXPECT_FALSE(rec().commandsDisabled);
  }
};

struct SilenceCase {
  const char* name;
  Operation command;
  int command_byte;
  int occurrence;
};
// Test listings show the case by its name, not its bytes.
void PrintTo(const SilenceCase& c, std::ostream* os) { *os << c.name; }


class Silence : public Faults, public ::testing::WithParamInterface<SilenceCase> {};

TEST_P(Silence, ProbeThenNotRespondingThenReset) {
  const SilenceCase& k = GetParam();
  if (k.command == Operation::Verify || k.command == Operation::Read) {
    Run(Operation::Program);  // something on the chip to verify or read
    rec().questions.clear();
  }
  const int ids = board().Identifications();
  board().SilenceFrom(k.command_byte, k.occurrence);
  Run(k.command);
  ASSERT_EQ(rec().questions.size(), 1u) << rig().transcript();
  EXPECT_EQ(rec().lastQuestion(), kNotResponding);
  EXPECT_EQ(Kind(), "no_response");
  EXPECT_NE(rig().transcript().find("H> 3F"), std::string::npos);  // the probe went out
  ExpectResetAndIdle(ids);
}

INSTANTIATE_TEST_SUITE_P(
    Phases, Silence,
    ::testing::Values(SilenceCase{"handshake", Operation::Verify, 0x14, 1},
                      SilenceCase{"rom_stream", Operation::Verify, 0x0B, 1},
                      SilenceCase{"eeprom_stream", Operation::Read, 0x0C, 1},
                      SilenceCase{"rom_programming", Operation::Program, 0x07, 1},
                      SilenceCase{"configuration_phase", Operation::Program, 0x0D, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Faults, UnsupportedFunctionIsReportedWithoutReset) {
  const int ids = board().Identifications();
  board().Unsupported(0x10);  // the EEPROM blank check
  Run(Operation::Program);
  EXPECT_EQ(rec().lastQuestion(), "Received function not supported by this firmware version.");
  EXPECT_EQ(Kind(), "unsupported");
  EXPECT_EQ(rec().statusLine, "Ready");
  EXPECT_EQ(board().Identifications(), ids);
  EXPECT_TRUE(Idle());
}

TEST_F(Faults, WrongReplyByteIsADataError) {
  const int ids = board().Identifications();
  board().ReplaceReply(0x06, {'W'});
  Run(Operation::Program);
  EXPECT_EQ(rec().lastQuestion(), kDataError);
  EXPECT_EQ(Kind(), "receive_error");
  ExpectResetAndIdle(ids);
}

TEST_F(Faults, RomWordThatDidNotProgram) {
  board().FailProgramAt(0x12, 0x0000);
  Run(Operation::Program);
  const std::string good = HexN(image().RomWords[0x12], 4);
  EXPECT_EQ(rec().lastQuestion(), "ROM programming error at address 0x0012\r\rGood  0x" + good + "\rBad 0x0000");
  EXPECT_EQ(Kind(), "mismatch");
  EXPECT_EQ(rec().statusLine, "Ready");
  EXPECT_TRUE(Idle());
  EXPECT_EQ(rec().questions.size(), 1u);
}

struct MismatchCase {
  const char* name;
  std::function<void(Faults&)> fault;
  std::function<std::string(Faults&)> message;
};
// Test listings show the case by its name, not its bytes.
void PrintTo(const MismatchCase& c, std::ostream* os) { *os << c.name; }


class VerifyMismatch : public Faults, public ::testing::WithParamInterface<MismatchCase> {};

TEST_P(VerifyMismatch, MessageAndCleanEnd) {
  Run(Operation::Program);
  ASSERT_EQ(Kind(), "done");
  rec().questions.clear();
  GetParam().fault(*this);
  Run(Operation::Verify);
  EXPECT_EQ(rec().lastQuestion(), GetParam().message(*this)) << rig().transcript();
  EXPECT_EQ(rec().questions.size(), 1u);
  EXPECT_EQ(Kind(), "mismatch");
  EXPECT_EQ(rec().statusLine, "Ready");
  EXPECT_TRUE(Idle());
}

INSTANTIATE_TEST_SUITE_P(
    Regions, VerifyMismatch,
    ::testing::Values(
        MismatchCase{"rom",
                     [](Faults& f) { f.board().FlipRomWordOnRead(0x100, 0x0010); },
                     [](Faults& f) {
                       const int good = f.image().RomWords[0x100];
                       return "ROM error at 0x0100\r\rGood 0x" + HexN(good, 4) + "\rBad 0x" + HexN(good ^ 0x10, 4);
                     }},
        MismatchCase{"rom_first_word",  // the rest of the stream is still on its way
                     [](Faults& f) { f.board().FlipRomWordOnRead(0, 0x0001); },
                     [](Faults& f) {
                       const int good = f.image().RomWords[0];
                       return "ROM error at 0x0000\r\rGood 0x" + HexN(good, 4) + "\rBad 0x" + HexN(good ^ 1, 4);
                     }},
        MismatchCase{"eeprom",
                     [](Faults& f) { f.board().FlipEepromByteOnRead(0x41, 0x80); },
                     [](Faults& f) {
                       const int good = f.image().EepromBytes[0x41];
                       return "EEPROM error at 0x0041\r\rGood 0x" + HexN(good, 2) + "\rBad 0x" + HexN(good ^ 0x80, 2);
                     }},
        MismatchCase{"id", [](Faults& f) { f.image().IdDigits = "1A2C"; },
                     [](Faults&) { return std::string("ID error\r\rGood 1A2C\rBad 1A2B"); }},
        MismatchCase{"fuse", [](Faults& f) { f.image().FuseWords[1] = 0x3F00; },
                     [](Faults&) { return std::string("Fuse error 0x2007\r\rGood 0x3F00\rBad 0x3FFE"); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Faults, EepromReadBackMismatchWhileProgramming) {
  board().FlipEepromByteOnRead(0x03, 0x01);
  Run(Operation::Program);
  const int good = image().EepromBytes[3];
  EXPECT_EQ(rec().lastQuestion(), "EEPROM error at 0x0003\r\rGood 0x" + HexN(good, 2) + "\rBad 0x" + HexN(good ^ 1, 2));
  EXPECT_EQ(rec().questions.size(), 1u);
  EXPECT_EQ(Kind(), "mismatch");
  EXPECT_TRUE(Idle());
  EXPECT_EQ(rec().statusLine, "Ready");
}

TEST_F(Faults, WrongModelAtHandshakeEndsWithoutSwitching) {
  board().SetModelReply(4);
  Run(Operation::Program);
  EXPECT_EQ(rec().lastQuestion(),
            "You are trying to connect to [ R340-S ]\r\rPlease select [ R560 ] to match your programmer board.");
  EXPECT_EQ(Kind(), "wrong_model");
  EXPECT_EQ(settings.boardModel, 1);
  EXPECT_EQ(board().CommandCount(0x07), 0);
  EXPECT_TRUE(Idle());
}

TEST_F(Faults, ModelXReentersCommandModeAndGoesOn) {
  board().SetModelReply('X');
  Run(Operation::Program);
  EXPECT_EQ(rec().lastQuestion(), "Programming complete.");
  EXPECT_EQ(Kind(), "done");
}

TEST_F(Faults, UnrecognisedChipAnsweredNo) {
  board().Chip().deviceId = 0x0FC0;
  rec().answers = {MsgAnswer::No};
  Run(Operation::Program);
  EXPECT_EQ(rec().lastQuestion(), "The programmer does not recognise the [16F628A] processor\r\rContinue anyway?");
  EXPECT_EQ(Kind(), "declined");
  EXPECT_EQ(board().CommandCount(0x0F), 0);
  EXPECT_EQ(rec().statusLine, "Ready");
  EXPECT_TRUE(Idle());
}

struct CancelCase {
  const char* name;
  Operation command;
  uint8_t stream;  // the command that starts the stream
};
// Test listings show the case by its name, not its bytes.
void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }


class CancelStream : public Faults, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelStream, EndsAtTheNextBlockWithAReset) {
  const CancelCase& k = GetParam();
  Run(Operation::Program);
  rec().questions.clear();
  image().DataChanged = false;
  const int ids = board().Identifications();
  if (k.command == Operation::Program) rec().answers = {MsgAnswer::Yes};  // programmed already: not blank
  const int before = board().CommandCount(k.stream);
  Begin(k.command);
  // Cancel as soon as the board has the stream's command: the stream is under way.
  ASSERT_TRUE(rig().runUntil([&] { return board().CommandCount(k.stream) > before; }))
      << rig().transcript();
  engine().cancel();
  rig().run();
  EXPECT_EQ(rec().questions.size(), k.command == Operation::Program ? 1u : 0u);  // the blank question only
  EXPECT_EQ(Kind(), "cancelled");
  ExpectResetAndIdle(ids);
}

INSTANTIATE_TEST_SUITE_P(Streams, CancelStream,
                         ::testing::Values(CancelCase{"read_rom", Operation::Read, 0x0B},
                                           CancelCase{"read_eeprom", Operation::Read, 0x0C},
                                           CancelCase{"verify_rom", Operation::Verify, 0x0B},
                                           CancelCase{"verify_eeprom", Operation::Verify, 0x0C},
                                           CancelCase{"program_rom", Operation::Program, 0x07},
                                           CancelCase{"program_eeprom", Operation::Program, 0x08},
                                           CancelCase{"eeprom_read_back", Operation::Program, 0x0C}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Faults, FailedResetIsReportedOnce) {
  // The board runs only at the pulse's level and needs longer than the pulse
  // to start: it never identifies itself, and stays in reset after the pulse.
  // (One that identified itself during the pulse would be recognised once
  // the pulse ends, as bytes that arrive during a wait are.)
  board().SetRunLevel(!settings.resetIdleLevel);
  board().Timings().boot = 1'500'000;
  Reset();
  rig().run();
  EXPECT_EQ(rec().questions.size(), 1u);
  EXPECT_EQ(rec().lastQuestion(),
            "Reset failed. Please check...\r\rCommunications port, currently [ COM 1 ]\rSerial / USB switch\r"
            "Board connections and power\rMode =  [ R340-S ], make sure this setting matches programmer board");
  EXPECT_EQ(Kind(), "reset_failed");
  EXPECT_EQ(rec().statusLine, "Ready");
  EXPECT_TRUE(Idle());
}

TEST_F(Faults, ProtocolQueryUnknownToTheFirmware) {
  board().Unsupported(0x15);
  Run(Operation::ProtocolQuery);
  EXPECT_EQ(rec().lastQuestion(), "Received function not supported by this firmware version.");
  EXPECT_TRUE(Idle());
}

TEST_F(Faults, ProtocolQuery) {
  Run(Operation::ProtocolQuery);
  EXPECT_EQ(rec().lastQuestion(), "Burnwell: P018   Firmware: P018\r\rSystem is matched.");
  EXPECT_TRUE(Idle());
}

enum class LostIn { ProgramRom, ProgramEeprom, VerifyRom };

const char* LostInName(LostIn at) {
  switch (at) {
    case LostIn::ProgramRom: return "program_rom";
    case LostIn::ProgramEeprom: return "program_eeprom";
    case LostIn::VerifyRom: return "verify_rom";
  }
  return "unknown";
}
void PrintTo(LostIn at, std::ostream* os) { *os << LostInName(at); }

class PortLost : public Faults, public ::testing::WithParamInterface<LostIn> {};

TEST_P(PortLost, MidOperationEndsCleanly) {
  const LostIn phase = GetParam();
  Run(Operation::Program);
  rec().questions.clear();
  const int reads = board().CommandCount(0x0B);
  const int romWrites = board().CommandCount(0x07);
  const int eepromWrites = board().CommandCount(0x08);
  if (phase == LostIn::VerifyRom) {
    Begin(Operation::Verify);
  } else {
    rec().answers = {MsgAnswer::Yes};  // programmed already: not blank
    Begin(Operation::Program);
  }
  // Mid-stream: the verify's ROM stream has started, or 32 words (bytes)
  // have reached the erased chip.
  const auto& img = image();
  const auto& socket = board().Chip();
  ASSERT_TRUE(rig().runUntil([&] {
    switch (phase) {
      case LostIn::VerifyRom: return board().CommandCount(0x0B) > reads;
      case LostIn::ProgramRom: return board().CommandCount(0x07) > romWrites && socket.rom[31] == img.RomWords[31];
      case LostIn::ProgramEeprom: return board().CommandCount(0x08) > eepromWrites && socket.eeprom[31] == img.EepromBytes[31];
    }
    return false;
  })) << rig().transcript();
  EXPECT_TRUE(engine().busy());
  rec().questions.clear();
  rig().link.PullCable("device removed");
  rig().run();
  rig().advance(5000);  // nothing left to fire
  ASSERT_EQ(rec().questions.size(), 1u);
  EXPECT_NE(rec().lastQuestion().find("The connection to the programmer board was lost"), std::string::npos);
  EXPECT_EQ(rec().linksLost, 1);
  EXPECT_TRUE(Idle());
  EXPECT_EQ(Kind(), "port_error");
  EXPECT_FALSE(rec().commandsDisabled);
  // Commands are now refused: the port is closed.
  EXPECT_FALSE(Begin(Operation::Verify));
  EXPECT_TRUE(Idle());
}

INSTANTIATE_TEST_SUITE_P(Phases, PortLost, ::testing::Values(LostIn::ProgramRom, LostIn::ProgramEeprom, LostIn::VerifyRom),
                         [](const auto& info) { return std::string(LostInName(info.param)); });

TEST_F(Faults, PortLostWhileAMessageIsOpen) {
  // The port goes while the verify result box is open: nothing of the
  // operation may run on afterwards.
  Run(Operation::Program);
  rec().questions.clear();
  board().FlipRomWordOnRead(3);
  rec().onQuestion = [&](const RecordedQuestion& m) {
    if (m.text.rfind("ROM error", 0) == 0) rig().link.PullCable("device removed");
  };
  Begin(Operation::Verify);
  rig().run();
  rig().advance(5000);
  EXPECT_EQ(rec().questions.size(), 2u);
  EXPECT_TRUE(Idle());
}

TEST_F(Faults, OtherModelAtIdentificationIsReported) {
  Start(2);  // an R340-T behind the port, the session set for R340-S
  EXPECT_EQ(rec().otherModels, std::vector<int>{2});
  // Matching the model (and resetting the board at its level) is the front's part.
  EXPECT_EQ(board().Identifications(), 2);  // port opened, reset
  EXPECT_TRUE(Idle());
}

}  // namespace
}  // namespace burnwell::testing

// The fault matrix against the virtual board: each fault ends in its message
// and leaves the engine idle (after a board reset where one is due).
#include <gtest/gtest.h>

#include <ostream>

#include <functional>

#include "base/hex_text.h"
#include "tests/protocol/board_e2e.h"

namespace burnwell::testing {
namespace {

constexpr const char* kNotResponding = "The board is not responding\r\rAbout to apply reset...";
constexpr const char* kDataError = "Received data error.\r\rAbout to apply reset...";

struct Faults : BoardE2E {
  void SetUp() override {
    BoardE2E::SetUp();
    Select("16F628A");
    InsertBlankChip();
    PatternImage();
  }
  // The engine is idle again and the board has identified itself after the reset.
  void ExpectResetAndIdle(int identificationsBefore) {
    EXPECT_TRUE(Idle());
    EXPECT_EQ(board().Identifications(), identificationsBefore + 1);
    EXPECT_EQ(c().view().statusText, "R340-S board connected");
    EXPECT_TRUE(c().view()[Ctl::ButtonPanel].enabled);
  }
};

struct SilenceCase {
  const char* name;
  void (Controller::*command)();
  int command_byte;
  int occurrence;
};
// Test listings show the case by its name, not its bytes.
void PrintTo(const SilenceCase& c, std::ostream* os) { *os << c.name; }


class Silence : public Faults, public ::testing::WithParamInterface<SilenceCase> {};

TEST_P(Silence, ProbeThenNotRespondingThenReset) {
  const SilenceCase& k = GetParam();
  if (k.command == &Controller::VerfButtClick || k.command == &Controller::ReadButtClick) {
    Run(&Controller::ProgButtClick);  // something on the chip to verify or read
    op().messages.clear();
  }
  const int ids = board().Identifications();
  board().SilenceFrom(k.command_byte, k.occurrence);
  Run(k.command);
  ASSERT_EQ(op().messages.size(), 1u) << rig().transcript();
  EXPECT_EQ(op().lastMessage(), kNotResponding);
  EXPECT_EQ(Kind(), "no_response");
  EXPECT_NE(rig().transcript().find("H> 3F"), std::string::npos);  // the probe went out
  ExpectResetAndIdle(ids);
}

INSTANTIATE_TEST_SUITE_P(
    Phases, Silence,
    ::testing::Values(SilenceCase{"handshake", &Controller::VerfButtClick, 0x14, 1},
                      SilenceCase{"rom_stream", &Controller::VerfButtClick, 0x0B, 1},
                      SilenceCase{"eeprom_stream", &Controller::ReadButtClick, 0x0C, 1},
                      SilenceCase{"rom_programming", &Controller::ProgButtClick, 0x07, 1},
                      SilenceCase{"configuration_phase", &Controller::ProgButtClick, 0x0D, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Faults, UnsupportedFunctionIsReportedWithoutReset) {
  const int ids = board().Identifications();
  board().Unsupported(0x10);  // the EEPROM blank check
  Run(&Controller::ProgButtClick);
  EXPECT_EQ(op().lastMessage(), "Received function not supported by this firmware version.");
  EXPECT_EQ(Kind(), "unsupported");
  EXPECT_EQ(c().view().statusText, "Ready");
  EXPECT_EQ(board().Identifications(), ids);
  EXPECT_TRUE(Idle());
}

TEST_F(Faults, WrongReplyByteIsADataError) {
  const int ids = board().Identifications();
  board().ReplaceReply(0x06, {'W'});
  Run(&Controller::ProgButtClick);
  EXPECT_EQ(op().lastMessage(), kDataError);
  EXPECT_EQ(Kind(), "receive_error");
  ExpectResetAndIdle(ids);
}

TEST_F(Faults, RomWordThatDidNotProgram) {
  board().FailProgramAt(0x12, 0x0000);
  Run(&Controller::ProgButtClick);
  const std::string good = HexN(c().image().RomWords[0x12], 4);
  EXPECT_EQ(op().lastMessage(), "ROM programming error at address 0x0012\r\rGood  0x" + good + "\rBad 0x0000");
  EXPECT_EQ(Kind(), "mismatch");
  EXPECT_EQ(c().view().statusText, "Ready");
  EXPECT_TRUE(Idle());
  EXPECT_EQ(op().messages.size(), 1u);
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
  Run(&Controller::ProgButtClick);
  ASSERT_EQ(Kind(), "done");
  op().messages.clear();
  GetParam().fault(*this);
  Run(&Controller::VerfButtClick);
  EXPECT_EQ(op().lastMessage(), GetParam().message(*this)) << rig().transcript();
  EXPECT_EQ(op().messages.size(), 1u);
  EXPECT_EQ(Kind(), "mismatch");
  EXPECT_EQ(c().view().statusText, "Ready");
  EXPECT_TRUE(Idle());
}

INSTANTIATE_TEST_SUITE_P(
    Regions, VerifyMismatch,
    ::testing::Values(
        MismatchCase{"rom",
                     [](Faults& f) { f.board().FlipRomWordOnRead(0x100, 0x0010); },
                     [](Faults& f) {
                       const int good = f.c().image().RomWords[0x100];
                       return "ROM error at 0x0100\r\rGood 0x" + HexN(good, 4) + "\rBad 0x" + HexN(good ^ 0x10, 4);
                     }},
        MismatchCase{"rom_first_word",  // the rest of the stream is still on its way
                     [](Faults& f) { f.board().FlipRomWordOnRead(0, 0x0001); },
                     [](Faults& f) {
                       const int good = f.c().image().RomWords[0];
                       return "ROM error at 0x0000\r\rGood 0x" + HexN(good, 4) + "\rBad 0x" + HexN(good ^ 1, 4);
                     }},
        MismatchCase{"eeprom",
                     [](Faults& f) { f.board().FlipEepromByteOnRead(0x41, 0x80); },
                     [](Faults& f) {
                       const int good = f.c().image().EepromBytes[0x41];
                       return "EEPROM error at 0x0041\r\rGood 0x" + HexN(good, 2) + "\rBad 0x" + HexN(good ^ 0x80, 2);
                     }},
        MismatchCase{"id", [](Faults& f) { f.c().image().IdDigits = "1A2C"; },
                     [](Faults&) { return std::string("ID error\r\rGood 1A2C\rBad 1A2B"); }},
        MismatchCase{"fuse", [](Faults& f) { f.c().image().FuseWords[1] = 0x3F00; },
                     [](Faults&) { return std::string("Fuse error 0x2007\r\rGood 0x3F00\rBad 0x3FFE"); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Faults, EepromReadBackMismatchWhileProgramming) {
  board().FlipEepromByteOnRead(0x03, 0x01);
  Run(&Controller::ProgButtClick);
  const int good = c().image().EepromBytes[3];
  EXPECT_EQ(op().lastMessage(), "EEPROM error at 0x0003\r\rGood 0x" + HexN(good, 2) + "\rBad 0x" + HexN(good ^ 1, 2));
  EXPECT_EQ(op().messages.size(), 1u);
  EXPECT_EQ(Kind(), "mismatch");
  EXPECT_TRUE(Idle());
  EXPECT_EQ(c().view().statusText, "Ready");
}

TEST_F(Faults, WrongModelAtHandshakeEndsWithoutSwitching) {
  board().SetModelReply(4);
  Run(&Controller::ProgButtClick);
  EXPECT_EQ(op().lastMessage(),
            "You are trying to connect to [ R340-S ]\r\rPlease select [ R560 ] to match your programmer board.");
  EXPECT_EQ(Kind(), "wrong_model");
  EXPECT_EQ(c().app().BoardModel, 1);
  EXPECT_EQ(board().CommandCount(0x07), 0);
  EXPECT_TRUE(Idle());
}

TEST_F(Faults, ModelXReentersCommandModeAndGoesOn) {
  board().SetModelReply('X');
  Run(&Controller::ProgButtClick);
  EXPECT_EQ(op().lastMessage(), "Programming complete.");
  EXPECT_EQ(Kind(), "done");
}

TEST_F(Faults, UnrecognisedChipAnsweredNo) {
  board().Chip().deviceId = 0x0FC0;
  op().answers = {MsgAnswer::No};
  Run(&Controller::ProgButtClick);
  EXPECT_EQ(op().lastMessage(), "The programmer does not recognise the [16F628A] processor\r\rContinue anyway?");
  EXPECT_EQ(Kind(), "declined");
  EXPECT_EQ(board().CommandCount(0x0F), 0);
  EXPECT_EQ(c().view().statusText, "Ready");
  EXPECT_TRUE(Idle());
}

struct CancelCase {
  const char* name;
  void (Controller::*command)();
  uint8_t stream;  // the command that starts the stream
};
// Test listings show the case by its name, not its bytes.
void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }


class CancelStream : public Faults, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelStream, EndsAtTheNextBlockWithAReset) {
  const CancelCase& k = GetParam();
  Run(&Controller::ProgButtClick);
  op().messages.clear();
  c().image().DataChanged = false;
  const int ids = board().Identifications();
  if (k.command == &Controller::ProgButtClick) op().answers = {MsgAnswer::Yes};  // programmed already: not blank
  const int before = board().CommandCount(k.stream);
  (c().*k.command)();
  // Cancel as soon as the board has the stream's command: the stream is under way.
  ASSERT_TRUE(rig().runUntil([&] { return board().CommandCount(k.stream) > before; }))
      << rig().transcript();
  c().CanButtClick();
  rig().run();
  EXPECT_EQ(op().messages.size(), k.command == &Controller::ProgButtClick ? 1u : 0u);  // the blank question only
  EXPECT_EQ(Kind(), "cancelled");
  ExpectResetAndIdle(ids);
}

INSTANTIATE_TEST_SUITE_P(Streams, CancelStream,
                         ::testing::Values(CancelCase{"read_rom", &Controller::ReadButtClick, 0x0B},
                                           CancelCase{"read_eeprom", &Controller::ReadButtClick, 0x0C},
                                           CancelCase{"verify_rom", &Controller::VerfButtClick, 0x0B},
                                           CancelCase{"verify_eeprom", &Controller::VerfButtClick, 0x0C},
                                           CancelCase{"program_rom", &Controller::ProgButtClick, 0x07},
                                           CancelCase{"program_eeprom", &Controller::ProgButtClick, 0x08},
                                           CancelCase{"eeprom_read_back", &Controller::ProgButtClick, 0x0C}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Faults, FailedResetIsReportedOnce) {
  // The board runs only at the pulse's level and needs longer than the pulse
  // to start: it never identifies itself, and stays in reset after the pulse.
  // (One that identified itself during the pulse would be recognised once
  // the pulse ends, as bytes that arrive during a wait are.)
  board().SetRunLevel(!c().app().ResetIdleLevel);
  board().Timings().boot = 1'500'000;
  c().Reset1Click();
  rig().run();
  EXPECT_EQ(op().messages.size(), 1u);
  EXPECT_EQ(op().lastMessage(),
            "Reset failed. Please check...\r\rCommunications port, currently [ COM 1 ]\rSerial / USB switch\r"
            "Board connections and power\rMode =  [ R340-S ], make sure this setting matches programmer board");
  EXPECT_EQ(Kind(), "reset_failed");
  EXPECT_EQ(c().view().statusText, "Ready");
  EXPECT_TRUE(Idle());
}

TEST_F(Faults, ProtocolQueryUnknownToTheFirmware) {
  board().Unsupported(0x15);
  Run(&Controller::Version1Click);
  EXPECT_EQ(op().lastMessage(), "Received function not supported by this firmware version.");
  EXPECT_TRUE(Idle());
}

TEST_F(Faults, ProtocolQuery) {
  Run(&Controller::Version1Click);
  EXPECT_EQ(op().lastMessage(), "Burnwell: P018   Firmware: P018\r\rSystem is matched.");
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
  Run(&Controller::ProgButtClick);
  op().messages.clear();
  const int reads = board().CommandCount(0x0B);
  const int romWrites = board().CommandCount(0x07);
  const int eepromWrites = board().CommandCount(0x08);
  if (phase == LostIn::VerifyRom) {
    c().VerfButtClick();
  } else {
    op().answers = {MsgAnswer::Yes};  // programmed already: not blank
    c().ProgButtClick();
  }
  // Mid-stream: the verify's ROM stream has started, or 32 words (bytes)
  // have reached the erased chip.
  const auto& img = c().image();
  const auto& chip = board().Chip();
  ASSERT_TRUE(rig().runUntil([&] {
    switch (phase) {
      case LostIn::VerifyRom: return board().CommandCount(0x0B) > reads;
      case LostIn::ProgramRom: return board().CommandCount(0x07) > romWrites && chip.rom[31] == img.RomWords[31];
      case LostIn::ProgramEeprom: return board().CommandCount(0x08) > eepromWrites && chip.eeprom[31] == img.EepromBytes[31];
    }
    return false;
  })) << rig().transcript();
  EXPECT_TRUE(c().OperationRunning());
  op().messages.clear();
  rig().link.PullCable("device removed");
  rig().run();
  rig().advance(5000);  // nothing left to fire
  ASSERT_EQ(op().messages.size(), 1u);
  EXPECT_NE(op().lastMessage().find("The connection to the programmer board was lost"), std::string::npos);
  EXPECT_EQ(c().view().comLabel, "COM x");
  EXPECT_TRUE(Idle());
  EXPECT_EQ(Kind(), "port_error");
  EXPECT_TRUE(c().view()[Ctl::ButtonPanel].enabled);
  // Commands now stop at the port guard.
  c().VerfButtClick();
  EXPECT_EQ(op().lastMessage(), "COM port innactive, cannot execute selected function.");
}

INSTANTIATE_TEST_SUITE_P(Phases, PortLost, ::testing::Values(LostIn::ProgramRom, LostIn::ProgramEeprom, LostIn::VerifyRom),
                         [](const auto& info) { return std::string(LostInName(info.param)); });

TEST_F(Faults, PortLostWhileAMessageIsOpen) {
  // The port goes while the verify result box is open: nothing of the
  // operation may run on afterwards.
  Run(&Controller::ProgButtClick);
  op().messages.clear();
  board().FlipRomWordOnRead(3);
  op().onMessage = [&](const RecordedMessage& m) {
    if (m.text.rfind("ROM error", 0) == 0) rig().link.PullCable("device removed");
  };
  c().VerfButtClick();
  rig().run();
  rig().advance(5000);
  EXPECT_EQ(op().messages.size(), 2u);
  EXPECT_TRUE(Idle());
}

TEST_F(Faults, OtherModelAtIdentificationIsMatched) {
  Start(2);  // an R340-T behind the port, the program set for R340-S
  EXPECT_EQ(c().app().BoardModel, 2);
  EXPECT_TRUE(c().view()[Ctl::Model2].checked);
  EXPECT_EQ(c().view().statusText, "R340-T board connected");
  EXPECT_EQ(board().Identifications(), 3);  // port opened, reset, reset after the switch
}

}  // namespace
}  // namespace burnwell::testing

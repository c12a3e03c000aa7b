// The virtual board on its own: command exchanges as the board answers them,
// split and merged writes, faults, reset identification and pacing.
#include <gtest/gtest.h>

#include <ostream>

#include <array>
#include <cstdio>
#include <optional>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "virtualboard/virtual_board.h"

namespace burnwell::vboard {
namespace {

using Bytes = std::vector<uint8_t>;

std::string Hex(const Bytes& b) {
  std::string s;
  char buf[4];
  for (uint8_t v : b) {
    std::snprintf(buf, sizeof buf, "%02X ", v);
    s += buf;
  }
  return s;
}

Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }
Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// 14-bit flash chip, 64 words, 32 EEPROM bytes; calibration flag optional.
ChipParams Mid(uint16_t rom = 64, uint16_t eeprom = 32, uint8_t flags = 0, uint8_t core = 5) {
  ChipParams p;
  p.romSize = rom;
  p.eepromSize = eeprom;
  p.coreType = core;
  p.flags = flags;
  return p;
}
Bytes ParamsCommand(const ChipParams& p) {
  Bytes b{0x03};
  const auto pb = p.bytes();
  b.insert(b.end(), pb.begin(), pb.end());
  return b;
}

// A board with its own virtual time, running (reset line at its run level).
struct Board {
  explicit Board(int model = 0) : b(model) {
    b.SetTimeSource([this] { return now; });
    b.SetResetLine(b.RunLevel());
    b.TakeAllOutput();
  }
  Bytes Send(const Bytes& bytes) {
    b.Write(bytes.data(), bytes.size());
    return b.TakeAllOutput();
  }
  // 'P', the chip parameters, and then command mode.
  void Enter(const ChipParams& p) {
    EXPECT_EQ(Send(Cat({'P'}, ParamsCommand(p))), B("PI"));
  }
  VirtualBoard b;
  Micros now = 0;
};

struct Step {
  Bytes send;
  Bytes expect;
};
struct ExchangeCase {
  const char* name;
  ChipParams params;
  std::function<void(VirtualBoard&)> setup;
  std::vector<Step> steps;
};
// Test listings show the case by its name, not its bytes.
void PrintTo(const ExchangeCase& c, std::ostream* os) { *os << c.name; }


Bytes Words(std::initializer_list<uint16_t> words) {
  Bytes b;
  for (uint16_t w : words) {
    b.push_back(static_cast<uint8_t>(w >> 8));
    b.push_back(static_cast<uint8_t>(w & 0xFF));
  }
  return b;
}
Bytes Repeat(uint8_t v, size_t n) { return Bytes(n, v); }
Bytes WordsN(uint16_t w, size_t n) {
  Bytes b;
  for (size_t i = 0; i < n; ++i) {
    b.push_back(static_cast<uint8_t>(w >> 8));
    b.push_back(static_cast<uint8_t>(w & 0xFF));
  }
  return b;
}

class Exchanges : public ::testing::TestWithParam<ExchangeCase> {};

TEST_P(Exchanges, BoardAnswersAsExpected) {
  const auto& c = GetParam();
  Board board;
  if (c.setup) c.setup(board.b);
  board.Enter(c.params);
  for (size_t i = 0; i < c.steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i) + " sends " + Hex(c.steps[i].send));
    EXPECT_EQ(Hex(board.Send(c.steps[i].send)), Hex(c.steps[i].expect));
  }
}

const ExchangeCase kExchanges[] = {
    {"ModelAndLeave", Mid(), nullptr, {{{0x14}, {0x00}}, {{0x01}, B("Q")}, {{0x04}, {}}, {B("P"), B("P")}}},
    {"Voltages", Mid(), nullptr,
     {{{0x04}, B("V")}, {{0x05}, B("v")}, {{0x06}, B("V")}, {{0x02, 'V'}, B("V")}, {{0x02, 'v'}, B("v")},
      {{0x02, 'Y'}, B("Y")}}},
    {"ProtocolName", Mid(), nullptr, {{{0x15}, B("P018")}, {{0x01}, B("Q")}}},
    {"PInCommandModeAnswersP", Mid(), nullptr, {{B("P"), B("P")}, {{0x04}, B("V")}}},
    {"ReadRomBigEndian", Mid(16, 0),
     [](VirtualBoard& b) {
       b.Chip().SetRom(0, 0x2800);
       b.Chip().SetRom(15, 0x0123);
     },
     {{{0x0B}, Words({0x2800, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF,
                      0x3FFF, 0x3FFF, 0x3FFF, 0x0123})}}},
    {"ReadRomMasksToTwelveBits", Mid(8, 0, 0, 4), [](VirtualBoard& b) { b.Chip().SetRom(1, 0xFA5A); },
     {{{0x0B}, Words({0x0FFF, 0x0A5A, 0x0FFF, 0x0FFF, 0x0FFF, 0x0FFF, 0x0FFF, 0x0FFF})}}},
    {"ReadEeprom", Mid(8, 16), [](VirtualBoard& b) { b.Chip().SetEeprom(3, 0x42); },
     {{{0x0C}, Cat(Cat(Repeat(0xFF, 3), {0x42}), Repeat(0xFF, 12))}}},
    {"BlankCheckOneBPer256Words", Mid(1024, 0), nullptr, {{{0x0F, 0x3F}, B("BBBBY")}}},
    {"BlankCheckStopsAtFirstWrittenWord", Mid(1024, 0), [](VirtualBoard& b) { b.Chip().SetRom(300, 0x0000); },
     {{{0x0F, 0x3F}, B("BN")}}},
    {"BlankCheckAllowsOnlyTheCalibrationWord", Mid(1024, 0, 1),
     [](VirtualBoard& b) { b.Chip() = SimChip::WithCalibration(0x345A); }, {{{0x0F, 0x3F}, B("BBBBC")}}},
    {"CalibrationWordWithoutTheFlagIsNotBlank", Mid(512, 0),
     [](VirtualBoard& b) { b.Chip().SetRom(511, 0x345A); }, {{{0x0F, 0x3F}, B("BN")}}},
    {"EepromBlankCheck", Mid(8, 16), nullptr, {{{0x10}, B("Y")}}},
    {"EepromNotBlank", Mid(8, 16), [](VirtualBoard& b) { b.Chip().SetEeprom(15, 0); }, {{{0x10}, B("N")}}},
    {"EraseFlashChip", Mid(16, 16), [](VirtualBoard& b) { b.Chip().SetRom(2, 0); },
     {{{0x0E}, B("Y")}, {{0x0F, 0x3F}, B("Y")}}},
    {"EraseChipWithoutRomTellsEachBlock", Mid(0, 512), nullptr, {{{0x0E}, B("CCY")}, {{0x02, 'Y'}, B("Y")}}},
    {"ProgramRomInSixteenWordBlocks", Mid(64, 0), nullptr,
     {{{0x07, 0x00, 0x20}, B("Y")}, {Repeat(0x11, 32), B("Y")}, {Repeat(0x22, 32), B("P")},
      {{0x0B}, Cat(Cat(Repeat(0x11, 32), Repeat(0x22, 32)), WordsN(0x3FFF, 32))}}},
    {"ProgramRomNothing", Mid(64, 0), nullptr, {{{0x07, 0x00, 0x00}, B("P")}}},
    {"ProgramRomFailureNamesNextAddress", Mid(64, 0), [](VirtualBoard& b) { b.FailProgramAt(5); },
     {{{0x07, 0x00, 0x20}, B("Y")}, {Repeat(0x12, 32), {'N', 0x00, 0x06, 0x12, 0x13}}, {{0x05}, B("v")}}},
    {"ProgramRomFailureWithGivenReadBack", Mid(64, 0), [](VirtualBoard& b) { b.FailProgramAt(17, 0x0000); },
     {{{0x07, 0x00, 0x20}, B("Y")}, {Repeat(0x01, 32), B("Y")}, {Repeat(0x01, 32), {'N', 0x00, 0x12, 0x00, 0x00}}}},
    {"OneTimeChipCannotSetBits", Mid(16, 0),
     [](VirtualBoard& b) {
       b.Chip().flash = false;
       b.Chip().SetRom(3, 0x0F00);
     },
     {{{0x07, 0x00, 0x10}, B("Y")}, {Words({0, 0, 0, 0x0F0F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), {'N', 0, 4, 0x0F, 0x00}}}},
    {"ProgramEepromInPairs", Mid(0, 16), nullptr,
     {{{0x08, 0x00, 0x04}, B("Y")}, {{0xAA, 0xBB}, B("Y")}, {{0xCC, 0xDD}, B("P")},
      {{0x0C}, Cat({0xAA, 0xBB, 0xCC, 0xDD}, Repeat(0xFF, 12))}}},
    {"ReplaceReplyOnce", Mid(), [](VirtualBoard& b) { b.ReplaceReply(0x04, {'X'}); },
     {{{0x04}, B("X")}, {{0x04}, B("V")}}},
    {"WrongModel", Mid(), [](VirtualBoard& b) { b.SetModelReply(3); }, {{{0x14}, {0x03}}}},
    {"ModelXLeavesCommandMode", Mid(), [](VirtualBoard& b) { b.SetModelReply('X'); },
     {{{0x14}, B("X")}, {{0x04}, {}}, {B("P"), B("P")}, {{0x04}, B("V")}}},
    {"UnknownCommandAnswersTheProbe", Mid(), nullptr,
     {{{0x40, 0x01, 0x04}, {}}, {{0x3F}, B("??")}, {{0x04}, {}}, {B("P\x04"), B("PV")}}},
    {"ProbeAfterUnderstoodCommandIsSilent", Mid(), nullptr, {{{0x04}, B("V")}, {{0x3F}, {}}, {{0x05}, B("v")}}},
    {"UnsupportedCommand", Mid(), [](VirtualBoard& b) { b.Unsupported(0x16); },
     {{{0x16, 0xF0, 0x00, 0x09}, {}}, {{0x3F}, B("??")}}},
    {"DebugVector", Mid(0x4000, 256, 4, 1), nullptr,
     {{{0x17}, {0xFF, 0xFF, 0xFF, 0xFF}}, {{0x16, 0xF0, 0x00, 0x09}, B("Y")}, {{0x17}, {0xEF, 0x09, 0xF0, 0x00}},
      {{0x16, 0xF0, 0x00, 0x09}, B("Y")}, {{0x16, 0xF0, 0x00, 0x12}, B("N")}}},
    {"DebugWriteFault", Mid(0x4000, 256, 4, 1), [](VirtualBoard& b) { b.FailDebugWrite(); },
     {{{0x16, 0xF0, 0x00, 0x09}, B("N")}, {{0x17}, {0xFF, 0xFF, 0xFF, 0xFF}}}},
    {"CalibrationWriteFailsWithC", Mid(1024, 128, 3), [](VirtualBoard& b) { b.FailCalibrationWrite('C'); },
     {{{0x0A, 0x34, 0x5A, 0x31, 0xFF}, B("C")}}},
    {"CalibrationWriteFailsWithF", Mid(1024, 128, 3), [](VirtualBoard& b) { b.FailCalibrationWrite('F'); },
     {{{0x0A, 0x34, 0x5A, 0x31, 0xFF}, B("F")}}},
    {"SilenceFromCommand", Mid(), [](VirtualBoard& b) { b.SilenceFrom(0x0D); },
     {{{0x04}, B("V")}, {{0x0D}, {}}, {{0x05}, {}}, {{0x01}, {}}}},
    {"SilenceFromFourthCommandOfAnyKind", Mid(), [](VirtualBoard& b) { b.SilenceFrom(VirtualBoard::kAnyCommand, 4); },
     {{{0x04}, B("V")}, {{0x05}, {}}}},  // 'P' and 0x03 count too
    {"RomFlippedOnRead", Mid(8, 0), [](VirtualBoard& b) { b.FlipRomWordOnRead(2, 0x0100); },
     {{{0x0B}, Words({0x3FFF, 0x3FFF, 0x3EFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF})}}},
    {"EepromFlippedOnRead", Mid(0, 16), [](VirtualBoard& b) { b.FlipEepromByteOnRead(0, 0x80); },
     {{{0x0C}, Cat({0x7F}, Repeat(0xFF, 15))}}},
};

INSTANTIATE_TEST_SUITE_P(Board, Exchanges, ::testing::ValuesIn(kExchanges),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VirtualBoard, ConfigurationBlockLayout) {
  Board board;
  SimChip chip = SimChip::WithCalibration(0x345A, 0x0F60, 3);
  chip.id = {0x01, 0x02, 0x03, 0x04, 0xFF, 0xFF, 0xFF, 0xFF};
  chip.config = {0x31F4, 0x3FFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x1234};
  board.b.InsertChip(chip);
  board.Enter(Mid(1024, 128, 1));
  const Bytes r = board.Send({0x0D});
  ASSERT_EQ(r.size(), 27u);
  EXPECT_EQ(r[0], 'C');
  EXPECT_EQ(r[1], 0x63);  // chip word 0x0F63, low byte first
  EXPECT_EQ(r[2], 0x0F);
  EXPECT_EQ(Hex(Bytes(r.begin() + 3, r.begin() + 11)), "01 02 03 04 FF FF FF FF ");
  EXPECT_EQ(r[11], 0xF4);  // configuration word 1 LE
  EXPECT_EQ(r[12], 0x31);
  EXPECT_EQ(r[13], 0xFF);  // word 2 masked to 14 bits
  EXPECT_EQ(r[14], 0x3F);
  EXPECT_EQ(r[23], 0x34);  // word 7, masked
  EXPECT_EQ(r[24], 0x12);
  EXPECT_EQ(r[25], 0x5A);  // calibration word LE
  EXPECT_EQ(r[26], 0x34);
}

TEST(VirtualBoard, DemonstrationSocketHoldsTheChipAskedFor) {
  Board board;
  board.b.InsertChip(SimChip::Blank(0x0000));
  SocketChip asked;
  asked.deviceId = 0x0420;
  asked.erasedConfig = std::array<uint16_t, 7>{0x2700, 0x0F0F, 0x0100, 0x0085, 0xC00F, 0xE00F, 0x400F};
  board.b.SetSocketIdentity([&] { return std::optional<SocketChip>(asked); });
  board.Enter(Mid(1024, 128, 0, 2));  // a 16-bit core
  Bytes r = board.Send({0x0D});
  ASSERT_EQ(r.size(), 27u);
  EXPECT_EQ(r[1] | r[2] << 8, 0x0420);
  EXPECT_EQ(r[11] | r[12] << 8, 0x2700);  // still erased: takes the chip's erased words
  EXPECT_EQ(r[23] | r[24] << 8, 0x400F);
  // A chip that was programmed keeps its words when the program asks again.
  board.b.Chip().config[0] = 0x2200;
  board.Enter(Mid(1024, 128, 0, 2));
  r = board.Send({0x0D});
  EXPECT_EQ(r[11] | r[12] << 8, 0x2200);
}

TEST(VirtualBoard, ConfigurationReplyStartingWithZeroOnce) {
  Board board;
  board.b.ConfigReplyLeadingZero(2);
  board.Enter(Mid());
  EXPECT_EQ(board.Send({0x0D})[0], 'C');
  const Bytes second = board.Send({0x0D});
  ASSERT_EQ(second.size(), 27u);
  EXPECT_EQ(second[0], 0x00);
  EXPECT_EQ(board.Send({0x0D})[0], 'C');
}

TEST(VirtualBoard, IdAndConfigurationWordsOfMidRangeChip) {
  Board board;
  board.Enter(Mid());
  Bytes cmd{0x09, '0', '0', 1, 2, 3, 4, 0x0F, 0x0F, 0x0F, 0x0F, 0xF4, 0x31};
  for (int k = 1; k < 7; ++k) cmd.insert(cmd.end(), {0xFF, 0xFF});
  EXPECT_EQ(board.Send(cmd), B("Y"));
  EXPECT_EQ(board.b.Chip().id[0], 1);
  EXPECT_EQ(board.b.Chip().id[4], 0x0F);
  EXPECT_EQ(board.b.Chip().config[0], 0x31F4);
}

TEST(VirtualBoard, SixteenBitIdCommandLeavesConfigurationToCommand0x11) {
  Board board;
  board.Enter(Mid(0x4000, 256, 4, 1));
  Bytes cmd{0x09, '0', '0', 1, 2, 3, 4, 5, 6, 7, 8};
  for (int k = 0; k < 7; ++k) cmd.insert(cmd.end(), {0x00, 0x00});
  EXPECT_EQ(board.Send(cmd), B("Y"));
  EXPECT_EQ(board.b.Chip().id[7], 8);
  EXPECT_EQ(board.b.Chip().config[0], 0xFFFF);
  Bytes fuses{0x11};
  fuses.insert(fuses.end(), 10, 0x00);
  for (int k = 0; k < 7; ++k) fuses.insert(fuses.end(), {static_cast<uint8_t>(0x10 + k), 0xA0});
  EXPECT_EQ(board.Send(fuses), B("Y"));
  EXPECT_EQ(board.b.Chip().config[0], 0xA010);
  EXPECT_EQ(board.b.Chip().config[6], 0xA016);
}

TEST(VirtualBoard, EraseClearsCalibrationAndCalibrationWriteRestoresIt) {
  Board board;
  SimChip chip = SimChip::WithCalibration(0x3450);
  chip.config[0] = 0x31FF;  // bandgap bits 13..12 = 11
  chip.SetRom(0, 0x2805);
  board.b.InsertChip(chip);
  board.Enter(Mid(1024, 128, 3));
  EXPECT_EQ(board.b.Chip().rom[1023], 0x3450);  // the calibration word is the last program word
  EXPECT_EQ(board.Send({0x0E}), B("Y"));
  EXPECT_EQ(board.b.Chip().calibration, 0xFFFF);
  EXPECT_EQ(board.b.Chip().rom[0], 0xFFFF);
  EXPECT_EQ(board.Send({0x06}), B("V"));
  EXPECT_EQ(board.Send({0x0A, 0x34, 0x50, 0x31, 0xFF}), B("Y"));
  EXPECT_EQ(board.b.Chip().calibration, 0x3450);
  EXPECT_EQ(board.b.Chip().rom[1023], 0x3450);
  EXPECT_EQ(board.b.Chip().config[0], 0x31FF);
  EXPECT_EQ(board.Send({0x0F, 0x3F}), B("BBBBC"));
}

TEST(VirtualBoard, CalibrationWriteOfTwelveBitCoreGoesToWordTwo) {
  Board board;
  board.Enter(Mid(512, 0, 1, 12));
  EXPECT_EQ(board.Send({0x18, 0x0C, 0x24, 0x0F, 0xFE}), B("Y"));
  EXPECT_EQ(board.b.Chip().calibration, 0x0C24);
  EXPECT_EQ(board.b.Chip().config[1], 0x0FFE);
}

TEST(VirtualBoard, SplitAndMergedWritesGiveTheSameAnswers) {
  Bytes all = Cat({'P'}, ParamsCommand(Mid(16, 16)));
  all.insert(all.end(), {0x14, 0x04, 0x0D, 0x05, 0x01});
  Board whole;
  const Bytes once = whole.Send(all);
  ASSERT_EQ(once.size(), 2u + 1 + 1 + 27 + 1 + 1);
  EXPECT_EQ(once[0], 'P');
  EXPECT_EQ(once[1], 'I');
  EXPECT_EQ(once.back(), 'Q');

  for (size_t piece : {1u, 2u, 3u, 5u, 7u}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    Board split;
    Bytes got;
    for (size_t i = 0; i < all.size(); i += piece) {
      const Bytes part(all.begin() + static_cast<long>(i),
                       all.begin() + static_cast<long>(std::min(all.size(), i + piece)));
      const Bytes r = split.Send(part);
      got.insert(got.end(), r.begin(), r.end());
    }
    EXPECT_EQ(Hex(got), Hex(once));
  }
}

TEST(VirtualBoard, ProgramBlockSplitAcrossWrites) {
  Board board;
  board.Enter(Mid(16, 0));
  EXPECT_EQ(board.Send({0x07, 0x00}), Bytes{});
  EXPECT_EQ(board.Send({0x10}), B("Y"));
  const Bytes block = Words({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  EXPECT_EQ(board.Send(Bytes(block.begin(), block.begin() + 31)), Bytes{});
  EXPECT_EQ(board.Send(Bytes(block.begin() + 31, block.end())), B("P"));
  EXPECT_EQ(board.b.Chip().rom[15], 16);
}

TEST(VirtualBoard, ResetPulseIdentifiesTheModel) {
  for (int model = 0; model < kModelCount; ++model) {
    SCOPED_TRACE(ModelName(model));
    VirtualBoard b(model);
    Micros now = 0;
    b.SetTimeSource([&] { return now; });
    const bool run = b.RunLevel();
    EXPECT_EQ(run, model == 1 || model == 2);
    b.SetResetLine(!run);
    b.SetResetLine(!run);
    EXPECT_EQ(b.Mode(), BoardMode::Reset);
    EXPECT_EQ(b.OutputSize(), 0u);
    now = 1'000'000;
    b.SetResetLine(run);
    EXPECT_EQ(b.NextOutputTime(), 1'000'000 + b.Timings().boot);
    EXPECT_EQ(b.TakeOutput(1'000'000), Bytes{});
    EXPECT_EQ(b.TakeOutput(2'000'000), (Bytes{'B', static_cast<uint8_t>(model)}));
  }
}

TEST(VirtualBoard, ConfigurableRunLevel) {
  VirtualBoard b(3, true);  // an R450 wired to run with the line high
  EXPECT_EQ(b.Mode(), BoardMode::Reset);  // the line starts low: a closed port
  b.SetResetLine(true);
  EXPECT_EQ(b.TakeAllOutput(), (Bytes{'B', 3}));
  b.SetRunLevel(false);
  EXPECT_EQ(b.Mode(), BoardMode::Reset);
}

TEST(VirtualBoard, ResetDropsUnsentAnswersAndHalfCommands) {
  Board board;
  board.b.SetPacing(true);
  board.Enter(Mid(1024, 0));  // "PI" taken at once, ignoring time
  board.b.Write({0x0B});
  EXPECT_EQ(board.b.OutputSize(), 2048u);
  board.b.Write({0x07, 0x00});  // half a command
  board.b.SetResetLine(!board.b.RunLevel());
  EXPECT_EQ(board.b.OutputSize(), 0u);
  board.b.SetResetLine(board.b.RunLevel());
  EXPECT_EQ(board.b.TakeAllOutput(), (Bytes{'B', 0}));
  EXPECT_EQ(board.Send(B("P\x14")), (Bytes{'P', 0}));
}

TEST(VirtualBoard, SilenceEndsWithReset) {
  Board board;
  board.b.SilenceFrom(0x14);
  board.Enter(Mid());
  EXPECT_EQ(board.Send({0x14}), Bytes{});
  EXPECT_EQ(board.b.Mode(), BoardMode::Silent);
  board.b.PressReset();
  EXPECT_EQ(board.b.TakeAllOutput(), (Bytes{'B', 0}));
  EXPECT_EQ(board.Send(B("P\x14")), (Bytes{'P', 0}));
}

TEST(VirtualBoard, SocketWaitsAnswerAAtOnceAndYWhenTheChipComesOrGoes) {
  Board board;
  board.b.RemoveChip();
  EXPECT_EQ(board.Send(B("P\x12")), B("PA"));
  EXPECT_EQ(board.b.Mode(), BoardMode::Socket);
  EXPECT_EQ(board.Send(B("P\x14")), Bytes{});  // busy watching the socket
  board.now = 5'000'000;
  board.b.InsertChip();
  EXPECT_EQ(board.b.NextOutputTime(), 5'000'000 + board.b.Timings().socketSense);
  EXPECT_EQ(board.b.TakeOutput(5'000'000), Bytes{});
  EXPECT_EQ(board.b.TakeOutput(6'000'000), B("Y"));
  EXPECT_EQ(board.b.Mode(), BoardMode::Idle);

  EXPECT_EQ(board.Send(B("P\x13")), B("PA"));
  board.b.RemoveChip();
  EXPECT_EQ(board.b.TakeAllOutput(), B("Y"));
}

TEST(VirtualBoard, SocketAlreadyInTheWantedStateAnswersAfterSensing) {
  Board board;  // a chip is in the socket
  board.b.Write(B("P\x12"));
  EXPECT_EQ(board.b.TakeOutput(0), B("PA"));
  EXPECT_EQ(board.b.TakeOutput(board.b.Timings().socketSense), B("Y"));
}

TEST(VirtualBoard, EmptySocketReadsZerosAndRefusesProgramming) {
  Board board;
  board.b.RemoveChip();
  board.Enter(Mid(16, 0));
  const Bytes block = board.Send({0x0D});
  ASSERT_EQ(block.size(), 27u);
  EXPECT_EQ(Hex(Bytes(block.begin() + 1, block.end())), Hex(Repeat(0, 26)));
  EXPECT_EQ(board.Send({0x0F, 0x3F}), B("N"));
  EXPECT_EQ(board.Send({0x07, 0x00, 0x10}), B("Y"));
  EXPECT_EQ(board.Send(Repeat(0, 32)), (Bytes{'N', 0, 1, 0, 0}));
}

TEST(VirtualBoard, ChipIsShapedByTheParameters) {
  Board board;
  board.b.Chip().SetRom(2, 0x1234);
  board.Enter(Mid(8, 4));
  EXPECT_EQ(board.b.Chip().rom.size(), 8u);
  EXPECT_EQ(board.b.Chip().eeprom.size(), 4u);
  EXPECT_EQ(board.b.Chip().rom[2], 0x1234);
  EXPECT_EQ(board.b.Params().romSize, 8);
  EXPECT_EQ(board.b.Params().wordMask(), 0x3FFF);
}

TEST(VirtualBoard, PacingAtTheLineRate) {
  Board board;
  board.b.SetPacing(true);  // 19200 baud, 8N1: 1920 bytes a second
  board.b.Write(B("P"));
  EXPECT_EQ(board.b.NextOutputTime(), 521);  // one byte time, rounded up
  board.b.TakeAllOutput();
  board.b.Write(ParamsCommand(Mid(960, 0)).data(), 12);
  board.b.TakeAllOutput();
  board.now = 10'000'000;
  board.b.Write({0x0B});  // 1920 bytes
  ASSERT_EQ(board.b.OutputSize(), 1920u);
  EXPECT_EQ(board.b.TakeOutput(10'000'520).size(), 0u);
  EXPECT_EQ(board.b.TakeOutput(10'000'521).size(), 1u);
  EXPECT_EQ(board.b.TakeOutput(10'500'000).size(), 959u);  // 960 bytes in half a second
  EXPECT_EQ(board.b.TakeOutput(10'999'999).size(), 959u);
  EXPECT_EQ(board.b.NextOutputTime(), 11'000'000);  // the whole stream takes exactly one second
  EXPECT_EQ(board.b.TakeOutput(11'000'000).size(), 1u);

  // A reply asked for while the line is still busy queues behind it.
  board.now = 20'000'000;
  board.b.Write({0x15});
  board.b.Write({0x04});
  EXPECT_EQ(board.b.TakeOutput(20'002'083).size(), 3u);
  EXPECT_EQ(board.b.TakeOutput(20'002'084).size(), 1u);
  EXPECT_EQ(board.b.NextOutputTime(), 20'002'605);  // the fifth byte time of the burst
}

TEST(VirtualBoard, PacingAtAnotherRate) {
  Board board;
  board.b.SetPacing(true, 100);  // 1000 baud
  board.b.Write(B("P\x15"));
  EXPECT_EQ(board.b.TakeOutput(49'999).size(), 4u);
  EXPECT_EQ(board.b.TakeOutput(50'000).size(), 1u);  // 5 bytes in 50 ms
}

TEST(VirtualBoard, UnpacedAnswersAreDueAtOnce) {
  Board board;
  board.now = 777;
  board.Enter(Mid(1024, 0));
  board.b.Write({0x0B});
  EXPECT_EQ(board.b.NextOutputTime(), 777);
  EXPECT_EQ(board.b.TakeOutput(777).size(), 2048u);
}

TEST(VirtualBoard, EraseOfChipWithoutRomPacesItsBlocks) {
  Board board;
  board.Enter(Mid(0, 768));
  board.b.Write({0x0E});
  const Micros step = board.b.Timings().eraseBlock;
  EXPECT_EQ(board.b.TakeOutput(step), B("C"));
  EXPECT_EQ(board.b.TakeOutput(2 * step), B("C"));
  EXPECT_EQ(board.b.TakeOutput(3 * step), B("C"));
  EXPECT_EQ(board.b.TakeOutput(4 * step), B("Y"));
}

TEST(VirtualBoard, TranscriptHasBothDirectionsAndNotes) {
  Board board;
  board.now = 1'500;
  board.b.ClearTranscript();
  board.Send(B("P\x15"));
  board.b.SetResetLine(!board.b.RunLevel());
  const auto& t = board.b.Transcript();
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(VirtualBoard::FormatEntry(t[0]), "         1.500 H> 50 15");
  EXPECT_EQ(VirtualBoard::FormatEntry(t[1]), "         1.500 B< 50");
  EXPECT_EQ(VirtualBoard::FormatEntry(t[2]), "         1.500 B< 50 30 31 38");
  EXPECT_EQ(VirtualBoard::FormatEntry(t[3]), "         1.500 -- DTR 1");
  std::vector<std::string> streamed;
  board.b.SetTranscriptKept(false);
  board.b.SetTranscriptSink([&](const TranscriptEntry& e) { streamed.push_back(VirtualBoard::FormatEntry(e)); });
  board.b.SetResetLine(board.b.RunLevel());
  EXPECT_EQ(t.size(), 4u);
  ASSERT_EQ(streamed.size(), 2u);
  EXPECT_EQ(streamed[1], "         1.500 B< 42 00");
}

// Whatever arrives, in whatever pieces, with resets and chips coming and
// going: the board keeps working and a reset brings it back in step.
TEST(VirtualBoard, SurvivesArbitraryInput) {
  std::mt19937 rng(20261212);
  Board board;
  for (int round = 0; round < 3000; ++round) {
    Bytes chunk(rng() % 40);
    for (auto& b : chunk) {
      // Mostly command bytes and 'P', so that real commands get exercised.
      const unsigned r = rng() % 8;
      b = static_cast<uint8_t>(r < 3 ? rng() % 0x19 : r == 3 ? 'P' : rng());
    }
    board.b.Write(chunk);
    board.now += rng() % 5000;
    board.b.TakeOutput(board.now);
    switch (rng() % 64) {
      case 0: board.b.PressReset(); break;
      case 1: board.b.RemoveChip(); break;
      case 2: board.b.InsertChip(); break;
      case 3: board.b.SetResetLine(!board.b.ResetLine()); break;
      default: break;
    }
    if (board.b.OutputSize() > 200'000) board.b.DropOutput();
  }
  board.b.SetResetLine(board.b.RunLevel());
  board.b.PressReset();
  EXPECT_EQ(board.b.TakeAllOutput(), (Bytes{'B', 0}));
  EXPECT_EQ(board.Send(B("P\x15")), B("PP018"));
}

TEST(VirtualBoard, ModelNames) {
  EXPECT_EQ(ModelFromName("r340-t"), 2);
  EXPECT_EQ(ModelFromName("R670"), 5);
  EXPECT_EQ(ModelFromName("R999"), -1);
  EXPECT_STREQ(ModelName(4), "R560");
}

}  // namespace
}  // namespace burnwell::vboard

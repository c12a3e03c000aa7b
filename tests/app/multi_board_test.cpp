// Several boards at once on one clock, each with its own in-process virtual
// board: one board faulted in the middle of the run, the others unharmed, and
// the production log with one line per board.
#include <gtest/gtest.h>

#include <ostream>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "session/gang_run.h"
#include "production/production_log.h"
#include "image/memory_image.h"
#include "tests/protocol/engine_fixture.h"
#include "tests/support/gang_rig.h"
#include "tests/support/sim_chip.h"
#include "virtualboard/virtual_board.h"

namespace burnwell::testing {
namespace {

MemoryImage PatternImage(const ChipDefinition& d) {
  MemoryImage image;
  ResetImageData(image, d, true, true);
  for (size_t a = 0; a < image.RomWords.size(); ++a)
    image.RomWords[a] = static_cast<uint16_t>((a * 0x9E37u + 0x1235u) & 0x3FFEu);
  for (size_t e = 0; e < image.EepromBytes.size(); ++e) image.EepromBytes[e] = static_cast<uint8_t>(e * 7 + 1);
  image.IdDigits = "1A2B";
  image.FuseWords[1] = 0x3F31;
  image.FileNames = {"a.hex"};
  const ImageExtents ext = ComputeProgrammingExtents(image, d);
  image.RomExtent = ext.rom;
  image.EepromExtent = ext.eeprom;
  return image;
}

enum class Fault { None, NakDuringRom, PulledPort, WrongModel, Silence };

struct FaultCase {
  const char* name;
  Fault fault;
  OutcomeKind kind;  // of the faulted board
  int exitCode;
};
// Test listings show the case by its name, not its bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

struct MultiBoardFaults : ::testing::TestWithParam<FaultCase>, GangRig {};

TEST_P(MultiBoardFaults, OneFaultedBoardLeavesTheOthersToPass) {
  const FaultCase& fc = GetParam();
  const ChipDefinition d = MidRangeChip();
  const MemoryImage image = PatternImage(d);
  constexpr size_t kFaulted = 1;
  for (size_t i = 0; i < 4; ++i) {
    const int model = (i == kFaulted && fc.fault == Fault::WrongModel) ? 3 : 1;
    addBoard(model).board.Chip() = ErasedChip(d);
  }
  GangBoard& bad = *rigs[kFaulted];
  if (fc.fault == Fault::NakDuringRom) bad.board.FailProgramAt(0x40);
  if (fc.fault == Fault::Silence) bad.board.SilenceFrom(0x07, 1);

  const std::string logPath = ::testing::TempDir() + "multi_board_" + fc.name + ".log";
  std::remove(logPath.c_str());
  std::string error;
  auto log = ProductionLog::Open(logPath, error);
  ASSERT_TRUE(log) << error;

  std::vector<int> finishedOrder;
  MultiBoardRun* runPtr = nullptr;
  MultiBoardRun::Hooks hooks;
  hooks.finished = [&](size_t i) {
    finishedOrder.push_back(static_cast<int>(i));
    const MultiBoardState& st = runPtr->state(i);
    std::string e;
    ASSERT_TRUE(log->Append(MakeProductionRecord(*st.outcome, runPtr->port(i), "R340-S", "16F628A", d.FuseCount,
                                                 &st.image, 1'800'000'000),
                            e))
        << e;
  };
  MultiBoardRun run(clock, entries(), MultiOperation::Program, RunMode::Gang, GangSettings(), d, "16F628A", image, true,
                    hooks);
  runPtr = &run;
  run.start();

  bool pulled = false;
  const auto pullWhenUnderWay = [&] {
    if (fc.fault == Fault::PulledPort && !pulled && run.state(kFaulted).progress > 200) {
      bad.link.PullCable();
      pulled = true;
    }
  };
  ASSERT_TRUE(runUntil([&] { return run.done(); }, 300'000, pullWhenUnderWay)) << "the run did not end";

  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const MultiBoardState& st = run.state(i);
    ASSERT_TRUE(st.outcome);
    if (i == kFaulted) {
      EXPECT_EQ(st.outcome->kind, fc.kind) << st.outcome->conclusion;
      EXPECT_EQ(st.exitCode, fc.exitCode);
      continue;
    }
    EXPECT_EQ(st.outcome->kind, OutcomeKind::Done) << st.outcome->conclusion;
    EXPECT_EQ(st.exitCode, 0);
    const vboard::SimChip& chip = rigs[i]->board.Chip();
    for (size_t a = 0; a < image.RomWords.size(); ++a) ASSERT_EQ(chip.rom[a] & 0x3FFF, image.RomWords[a]) << a;
  }
  // The faulted board ended before the others: it did not hold them up, nor they it.
  if (fc.fault != Fault::Silence) {
    EXPECT_EQ(finishedOrder.front(), static_cast<int>(kFaulted));
  }

  // The log: one line per board, with its kind.
  log.reset();
  std::ifstream in(logPath);
  std::stringstream text;
  text << in.rdbuf();
  LogSummary sum = SummariseLog(text.str());
  EXPECT_EQ(sum.records, 4);
  EXPECT_FALSE(sum.brokenLastLine);
  EXPECT_EQ(sum.byOutcome["done"], 3);
  EXPECT_EQ(sum.byOutcome[OutcomeKindName(fc.kind)], 1);
  EXPECT_EQ(sum.failuresByKind.size(), 1u);
  std::remove(logPath.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, MultiBoardFaults,
    ::testing::Values(FaultCase{"nak_during_rom", Fault::NakDuringRom, OutcomeKind::Mismatch, 1},
                      FaultCase{"pulled_port", Fault::PulledPort, OutcomeKind::PortError, 3},
                      FaultCase{"wrong_model", Fault::WrongModel, OutcomeKind::WrongModel, 3},
                      FaultCase{"silence", Fault::Silence, OutcomeKind::NoResponse, 3}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// Auto Program on two boards: each programs every chip put into its socket,
// on its own, until the run is stopped.
TEST_F(MultiBoardFaults, AutoProgramRunsEachBoardsLoopOnItsOwn) {
  const ChipDefinition d = MidRangeChip();
  const MemoryImage image = PatternImage(d);
  for (size_t i = 0; i < 2; ++i) addBoard().board.RemoveChip();
  std::vector<int> chips(2, 0);
  MultiBoardRun::Hooks hooks;
  hooks.chipDone = [&](size_t i, const Outcome& o) {
    EXPECT_EQ(o.kind, OutcomeKind::Done) << o.conclusion;
    ++chips[i];
  };
  MultiBoardRun run(clock, entries(), MultiOperation::Program, RunMode::Gang, GangSettings(), d, "16F628A", image, true,
                    hooks);
  run.setAutoProgram(true);
  run.start();
  // Board 1 gets three chips, board 2 one; each is taken out once programmed.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    rigs[0]->board.InsertChip(ErasedChip(d));
    if (round == 1) rigs[1]->board.InsertChip(ErasedChip(d));
    const std::vector<int> expected = {round + 1, round >= 1 ? 1 : 0};
    ASSERT_TRUE(runUntil([&] { return chips == expected; }));
    for (size_t a = 0; a < image.RomWords.size(); ++a) ASSERT_EQ(rigs[0]->board.Chip().rom[a] & 0x3FFF, image.RomWords[a]);
    rigs[0]->board.RemoveChip();
    if (round == 1) rigs[1]->board.RemoveChip();
    ASSERT_TRUE(runUntil([&] { return run.state(0).status == "Waiting for chip insertion..."; }));
  }
  EXPECT_FALSE(run.done());
  EXPECT_EQ(run.state(0).passed, 3);
  EXPECT_EQ(run.state(1).passed, 1);
  run.stopAll();
  ASSERT_TRUE(runUntil([&] { return run.done(); }));
  EXPECT_EQ(run.state(0).exitCode, 0);
}

TEST(MultiBoardPolicy, QuestionsTakeTheCommandLineAnswers) {
  struct Case {
    MsgButtons buttons;
    QuestionId id;
    bool yes;
    MsgAnswer expected;
  } cases[] = {
      {MsgButtons::Ok, QuestionId::Notice, false, MsgAnswer::Ok},
      {MsgButtons::YesNo, QuestionId::EraseChip, true, MsgAnswer::Yes},
      {MsgButtons::YesNo, QuestionId::EraseChip, false, MsgAnswer::No},
      {MsgButtons::YesNoCancel, QuestionId::CalibrationWordOdd, false, MsgAnswer::Cancel},
      {MsgButtons::YesNoCancel, QuestionId::ErasedFuses, true, MsgAnswer::No},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.id));
    Question q;
    q.kind = MsgKind::Confirmation;
    q.buttons = c.buttons;
    q.id = c.id;
    EXPECT_EQ(ConsentAnswer(q, RunMode::Gang, c.yes, Outcome{}), c.expected);
  }
}

}  // namespace
}  // namespace burnwell::testing

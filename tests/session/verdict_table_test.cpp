// The verdict table: every way each board command can end, judged once, and
// the same judgement from every front. Here the verdict function itself and
// the table's rows (tests/support/verdict_rows.h) run on the virtual board
// as a gang run (burnwell-cli --port a,b); tests/app/verdict_fronts_test.cpp
// runs the same rows through burnwell-cli's board host on one board and the
// Production window's presenter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/gang_run.h"
#include "session/verdict.h"
#include "tests/support/gang_rig.h"
#include "tests/support/verdict_rows.h"

namespace burnwell::testing {
namespace {

// ---- The table of the verdict function itself ----------------------------------------

struct KindRow {
  OutcomeKind kind;
  bool passed;
  int exitCode;
};

constexpr KindRow kKinds[] = {
    {OutcomeKind::Done, true, 0},          {OutcomeKind::Refused, false, 1},
    {OutcomeKind::Mismatch, false, 1},     {OutcomeKind::Declined, false, 1},
    {OutcomeKind::Cancelled, false, 1},    {OutcomeKind::ReceiveError, false, 3},
    {OutcomeKind::NoResponse, false, 3},   {OutcomeKind::Unsupported, false, 3},
    {OutcomeKind::ResetFailed, false, 3},  {OutcomeKind::WrongModel, false, 3},
    {OutcomeKind::PortError, false, 3},
};

constexpr Operation kCommands[] = {Operation::Program, Operation::Verify, Operation::Read,
                                   Operation::BlankCheck, Operation::Erase, Operation::ChipId};

TEST(VerdictTable, EveryKindOfEveryCommand) {
  for (Operation op : kCommands) {
    for (const KindRow& row : kKinds) {
      SCOPED_TRACE(std::string(OperationName(op)) + " " + OutcomeKindName(row.kind));
      Outcome o;
      o.operation = op;
      o.kind = row.kind;
      EXPECT_EQ(VerdictFor(o), (Verdict{row.passed, row.exitCode}));
    }
  }
}

TEST(VerdictTable, BlankCheckPassesOnlyWhenEveryAreaReadsErased) {
  struct Row {
    const char* name;
    BlankDetail blank;
    bool passed;
  } rows[] = {
      {"blank", {}, true},
      {"factory calibration word only", {.calibrationOnly = true}, true},
      {"rom", {.rom = false}, false},
      {"eeprom", {.eeprom = false}, false},
      {"id", {.id = false}, false},
      {"config", {.config = false}, false},
      {"config with the calibration word", {.config = false, .calibrationOnly = true}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Outcome o;
    o.operation = Operation::BlankCheck;
    o.blank = r.blank;
    EXPECT_EQ(VerdictFor(o), (Verdict{r.passed, r.passed ? 0 : 1}));
    // The blank areas only matter to a blank check.
    o.operation = Operation::Program;
    EXPECT_EQ(VerdictFor(o), (Verdict{true, 0}));
  }
}

TEST(VerdictTable, AutoProgramLoop) {
  Outcome cancelled;
  cancelled.operation = Operation::AutoProgram;
  cancelled.kind = OutcomeKind::Cancelled;
  EXPECT_EQ(AutoProgramVerdict(3, 0, cancelled), (Verdict{true, 0}));
  EXPECT_EQ(AutoProgramVerdict(3, 1, cancelled), (Verdict{false, 1}));
  EXPECT_EQ(AutoProgramVerdict(0, 0, cancelled), (Verdict{false, 1}));
  Outcome lost = cancelled;
  lost.kind = OutcomeKind::PortError;
  EXPECT_EQ(AutoProgramVerdict(0, 0, lost), (Verdict{false, 3}));
  EXPECT_EQ(VerdictWithoutOutcome(), (Verdict{false, 3}));
}

// ---- The table's rows as a gang run ---------------------------------------------------

struct GangFront : ::testing::TestWithParam<verdict::Row>, GangRig {
  ChipDefinition chip = verdict::Chip();
  MemoryImage image = verdict::PatternImage(chip);
};

// Two boards alike; a pulled cable only hits the first.
TEST_P(GangFront, GivesTheRowsVerdict) {
  const verdict::Row& row = GetParam();
  for (int i = 0; i < 2; ++i) verdict::SetUpBoard(addBoard(verdict::BoardModelOf(row)), row, chip, image);
  MultiBoardRun run(clock, entries(), row.command, RunMode::Gang, GangSettings(), chip, chip.ChipName,
                    row.command == MultiOperation::Read ? MemoryImage{} : image, row.agreed, {});
  run.start();
  ASSERT_TRUE(runUntil([&] { return run.done(); }, 300'000,
                       verdict::PullWhenUnderWay(row, [this] { return rigs.front().get(); }, image)))
      << "the run did not end";
  for (size_t i = 0; i < run.size(); ++i) {
    if (row.fault == verdict::Fault::PulledPort && i > 0) continue;
    SCOPED_TRACE("board " + std::to_string(i + 1));
    const MultiBoardState& st = run.state(i);
    ASSERT_TRUE(st.outcome);
    EXPECT_EQ(st.outcome->kind, row.kind) << st.outcome->conclusion;
    EXPECT_EQ(st.verdict, (Verdict{row.passed, row.exitCode}));
    EXPECT_EQ(st.exitCode, st.verdict.exitCode);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, GangFront, ::testing::ValuesIn(verdict::kRows), verdict::RowName);

}  // namespace
}  // namespace burnwell::testing

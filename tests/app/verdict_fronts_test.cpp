// The verdict table's rows (tests/support/verdict_rows.h) through the real
// fronts: burnwell-cli's board host on one board, as `burnwell-cli --port 1
// COMMAND` runs it (its start-up reset, its checks, its consent, its exit
// code), and the Production window's presenter on two boards (Program, the
// command the window runs). Each must give the row's verdict; the gang run
// gives it in tests/session/verdict_table_test.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/file_system.h"
#include "cli/cli.h"
#include "cli/cli_board_host.h"
#include "presenters/controller.h"
#include "presenters/production_window.h"
#include "production/chip_bench.h"
#include "production/production_run.h"
#include "tests/support/fakes.h"
#include "tests/support/gang_rig.h"
#include "tests/support/temp_dir.h"
#include "tests/support/production_window_rig.h"
#include "tests/support/verdict_rows.h"

namespace burnwell::testing {
namespace {

const char* CommandName(MultiOperation op) {
  switch (op) {
    case MultiOperation::Program: return "program";
    case MultiOperation::Verify: return "verify";
    case MultiOperation::Read: return "read";
    case MultiOperation::BlankCheck: return "blank";
    case MultiOperation::Erase: return "erase";
    case MultiOperation::ChipId: return "chip-id";
  }
  return "";
}

// How a front ended one board's run.
struct Ended {
  std::optional<OutcomeKind> kind;  // none: it ended without an outcome
  std::string conclusion;
  Verdict verdict;
};

class VerdictFronts : public ::testing::TestWithParam<verdict::Row> {
 protected:
  void SetUp() override {
    verdict::WriteChipFile(dir.file("chipinfo.cid"));
    chip = verdict::Chip();
    image = verdict::PatternImage(chip);
    // The image as a HEX file, for the commands that take one.
    hexFile = dir.file("table.hex");
    RealFileSystem files;
    ChipBench b(FileLocations::InOneFolder(dir.str()), files);
    ASSERT_TRUE(b.loadChipList());
    ASSERT_TRUE(b.selectChip("16F628A"));
    b.image() = image;
    ASSERT_TRUE(b.save(hexFile));
    for (const char* name : {"board1", "board2"}) std::ofstream(dir.file(name)) << "";
  }

  // burnwell-cli on one board: the board host prepares (the chip file, the
  // chip, the files, the port and the start-up reset) and runs the command.
  Ended CliOneBoard() {
    const verdict::Row& row = GetParam();
    GangRig rig;
    GangBoard& board = rig.addBoard(verdict::BoardModelOf(row));
    verdict::SetUpBoard(board, row, chip, image);
    cli::Options o;
    o.where = FileLocations::InOneFolder(dir.str());
    o.boardModel = 1;
    o.chip = "16F628A";
    o.port = "1";
    o.command = CommandName(row.command);
    if (row.command == MultiOperation::Program || row.command == MultiOperation::Verify) o.args = {hexFile};
    o.yes = row.agreed;
    o.verbosity = 0;
    const auto pull = verdict::PullWhenUnderWay(row, [&board] { return &board; }, image);
    cli::BoardPlace place{board.link, rig.clock, [&rig, pull](const std::function<bool()>& done, long long ms) {
                            return rig.runUntil(done, ms, pull);
                          }};
    cli::BoardHost host(o, place);
    int rc = host.prepare();
    if (rc == kExitOk) rc = cli::RunCommand(host);
    Ended e;
    if (host.lastOutcome) {
      e.kind = host.lastOutcome->kind;
      e.conclusion = host.lastOutcome->conclusion;
    }
    e.verdict = Verdict{rc == kExitOk, rc};
    return e;
  }

  // The Production window's Start on two boards alike, its consent given
  // when the row agrees beforehand ("Answer Yes").
  std::vector<Ended> ProductionWindow() {
    const verdict::Row& row = GetParam();
    GangRig rig;
    struct Links : ProductionLinkSet {
      Links(GangRig& rig, const verdict::Row& row, const ChipDefinition& chip, const MemoryImage& image)
          : rig(rig), row(row), chip(chip), image(image) {}
      std::pair<BoardLink*, int> add(const std::string&) override {
        GangBoard& b = rig.addBoard(verdict::BoardModelOf(row));
        verdict::SetUpBoard(b, row, chip, image);
        return {&b.link, 1};
      }
      GangRig& rig;
      const verdict::Row& row;
      const ChipDefinition& chip;
      const MemoryImage& image;
    };
    FakeLink serial1;
    ScriptedOperator op;
    Controller c(serial1, rig.clock, op, dir.str());
    SelectChipAndImage(c, chip, "16F628A", image);
    QuietProductionView view;
    ProductionWindowPresenter window(
        c, rig.clock, [&] { return std::make_unique<Links>(rig, row, chip, image); }, view);
    ProductionWindowPresenter::Form form;
    form.boards = dir.file("board1") + "," + dir.file("board2");
    form.consent.programNotBlank = row.agreed;
    form.consent.unrecognisedChip = row.agreed;
    std::vector<Ended> ended;
    if (!window.start(form, false)) {
      ADD_FAILURE() << (view.errors.empty() ? std::string("not started") : view.errors.front());
      return ended;
    }
    const auto pull = verdict::PullWhenUnderWay(
        row, [&rig]() -> GangBoard* { return rig.rigs.empty() ? nullptr : rig.rigs.front().get(); }, image);
    if (!rig.runUntil([&] { return window.run()->done(); }, 600'000, pull)) return ended;
    const ProductionRun& run = *window.run();
    for (size_t i = 0; i < run.size(); ++i) {
      // A pulled cable only hits the first board.
      if (row.fault == verdict::Fault::PulledPort && i > 0) continue;
      const MultiBoardState& st = run.state(i);
      Ended e;
      if (st.outcome) {
        e.kind = st.outcome->kind;
        e.conclusion = st.outcome->conclusion;
      }
      e.verdict = st.verdict;
      ended.push_back(e);
    }
    window.poll();
    EXPECT_FALSE(window.running());
    EXPECT_EQ(view.errors, std::vector<std::string>{});
    // The window's exit code is its worst board's.
    if (row.fault != verdict::Fault::PulledPort) {
      EXPECT_EQ(window.lastExitCode(), row.exitCode);
    }
    return ended;
  }

  TempDir dir;
  std::string hexFile;
  ChipDefinition chip;
  MemoryImage image;
};

void ExpectJudged(const Ended& e, const verdict::Judged& j) {
  ASSERT_TRUE(e.kind) << "no outcome";
  EXPECT_EQ(*e.kind, j.kind) << e.conclusion;
  EXPECT_EQ(e.verdict, (Verdict{j.passed, j.exitCode}));
}

struct CliFront : VerdictFronts {};
struct ProductionWindowFront : VerdictFronts {};

TEST_P(CliFront, OnOneBoardGivesTheRowsVerdict) { ExpectJudged(CliOneBoard(), GetParam().judgedOnOneBoard()); }

TEST_P(ProductionWindowFront, GivesTheRowsVerdict) {
  const std::vector<Ended> ended = ProductionWindow();
  ASSERT_FALSE(ended.empty()) << "the run did not start or did not end";
  for (const Ended& e : ended) ExpectJudged(e, GetParam().judged());
}

// The rows of the command the Production window runs.
std::vector<verdict::Row> ProgramRows() {
  std::vector<verdict::Row> rows;
  for (const verdict::Row& r : verdict::kRows)
    if (r.command == MultiOperation::Program) rows.push_back(r);
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, CliFront, ::testing::ValuesIn(verdict::kRows), verdict::RowName);
INSTANTIATE_TEST_SUITE_P(ProgramRows, ProductionWindowFront, ::testing::ValuesIn(ProgramRows()), verdict::RowName);

}  // namespace
}  // namespace burnwell::testing

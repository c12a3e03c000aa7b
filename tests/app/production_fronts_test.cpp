// One production run, two fronts: the same scripted boards given to
// burnwell-cli's production run and to the Production window's presenter
// leave the same production log records, the same counts and the same exit
// code. (The boards' log records differ only in their time and duration.)
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/file_system.h"
#include "cli/cli.h"
#include "presenters/controller.h"
#include "presenters/production_window.h"
#include "production/chip_bench.h"
#include "production/production_run.h"
#include "session/verdict.h"
#include "tests/support/fakes.h"
#include "tests/support/gang_rig.h"
#include "tests/support/production_window_rig.h"
#include "tests/support/sim_chip.h"
#include "tests/support/temp_dir.h"

namespace burnwell::testing {
namespace {

// How a board of the table behaves: its chip takes the image, or refuses a
// word of it, or its port cannot be opened.
enum class Script { Passes, Fails, PortGone };

struct ScriptedBoard {
  std::string name;  // the entry's file name in the board list
  Script script = Script::Passes;
};

// The boards of one run, each made as its entry is opened, with an erased
// chip in its socket.
class ScriptedBoards : public GangRig {
 public:
  ScriptedBoards(std::vector<ScriptedBoard> boards, const ChipDefinition& chip) : boards_(std::move(boards)), chip_(chip) {}
  std::pair<BoardLink*, int> add(const std::string& entry) {
    const std::string name = std::filesystem::path(entry).filename().string();
    GangBoard& g = addBoard();
    g.board.Chip() = ErasedChip(chip_);
    for (const ScriptedBoard& b : boards_) {
      if (b.name != name) continue;
      if (b.script == Script::Fails) g.board.FailProgramAt(0x10);
      if (b.script == Script::PortGone) g.link.SetOpenable(false);
    }
    return {&g.link, 1};
  }

 private:
  std::vector<ScriptedBoard> boards_;
  ChipDefinition chip_;
};

// What a front left: the log's records without their time and duration, the
// counts and the exit code.
struct Result {
  std::vector<std::string> records;
  ProductionTotals totals;
  int exitCode = -1;
};

std::vector<std::string> RecordsOf(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  const std::regex time("\"time\":\"[^\"]*\""), duration("\"duration_s\":[-0-9.e]+");
  for (std::string line; std::getline(in, line);)
    out.push_back(std::regex_replace(std::regex_replace(line, time, "\"time\":\"\""), duration, "\"duration_s\":0"));
  return out;
}

class ProductionFronts : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(BURNWELL_CHIPINFO, dir.file("chipinfo.cid"));
    hexFile = dir.file("blink.hex");
    RealFileSystem files;
    ChipBench b(FileLocations::InOneFolder(dir.str()), files);
    ASSERT_TRUE(b.loadChipList());
    ASSERT_TRUE(b.selectChip("16F628A"));
    ResetImageData(b.image(), b.chip(), true, true);
    for (size_t a = 0; a < 0x40; ++a) b.image().RomWords[a] = static_cast<uint16_t>((a * 5 + 1) & 0x3FFF);
    b.image().FuseWords[1] = 0x3F31;  // set: no question about erased fuses
    ASSERT_TRUE(b.save(hexFile));
    ASSERT_TRUE(b.loadFileSet({hexFile}));
    chip = b.chip();
    image = b.image();
    for (const char* name : {"pass", "fail", "gone"}) std::ofstream(dir.file(name)) << "";
  }

  std::string List(const std::vector<std::string>& names) const {
    std::string list;
    for (const std::string& n : names) list += (list.empty() ? "" : ",") + dir.file(n);
    return list;
  }

  Result RunCli(const std::vector<ScriptedBoard>& boards, const std::string& list) {
    ScriptedBoards rig(boards, chip);
    cli::Options o;
    o.where = FileLocations::InOneFolder(dir.str());
    o.boardModel = 1;
    o.chip = "16F628A";
    o.port = list;
    o.command = "program";
    o.args = {hexFile};
    o.log = dir.file("cli.jsonl");
    o.verbosity = 0;
    Result r;
    cli::ProductionPlace place{rig.clock,
                               [&rig](const std::string& entry, const ChipBench&) { return rig.add(entry); },
                               [&rig](const std::function<bool()>& done, long long ms) { return rig.runUntil(done, ms); },
                               [&r](const ProductionRun& run) { r.totals = run.totals(); }};
    r.exitCode = cli::RunProductionAt(o, place);
    r.records = RecordsOf(o.log);
    return r;
  }

  // `loadFile`: the window loads the HEX file as Load does, instead of
  // taking the image read in SetUp.
  Result RunWindow(const std::vector<ScriptedBoard>& boards, const std::string& list, bool loadFile = false) {
    ScriptedBoards rig(boards, chip);
    FakeLink serial1;
    ScriptedOperator op;
    Controller c(serial1, rig.clock, op, dir.str());
    SelectChipAndImage(c, chip, "16F628A", image);
    if (loadFile) {
      EXPECT_TRUE(c.files().DoLoadProcedure(false, hexFile));
    }
    QuietProductionView view;
    struct Links : ProductionLinkSet {
      explicit Links(ScriptedBoards& rig) : rig(rig) {}
      std::pair<BoardLink*, int> add(const std::string& entry) override { return rig.add(entry); }
      ScriptedBoards& rig;
    };
    ProductionWindowPresenter window(c, rig.clock, [&rig] { return std::make_unique<Links>(rig); }, view);
    ProductionWindowPresenter::Form form;
    form.boards = list;
    form.logFile = dir.file("window.jsonl");
    if (window.start(form, false)) {
      EXPECT_TRUE(rig.runUntil([&] { return window.run()->done(); }, 600'000));
      window.poll();
      EXPECT_FALSE(window.running());
    }
    Result r;
    r.totals = window.totals();
    r.exitCode = window.lastExitCode().value_or(-1);
    r.records = RecordsOf(form.logFile);
    return r;
  }

  TempDir dir;
  std::string hexFile;
  ChipDefinition chip;
  MemoryImage image;
};

TEST_F(ProductionFronts, TheSameBoardsGiveTheSameRecordsCountsAndExitCode) {
  const struct {
    const char* name;
    std::vector<ScriptedBoard> boards;
    std::vector<std::string> list;
    int exitCode;
    int passed, chipFailed, boardFailed;
  } cases[] = {
      {"one passes, one fails, one's port is gone",
       {{"pass", Script::Passes}, {"fail", Script::Fails}, {"gone", Script::PortGone}},
       {"pass", "fail", "gone"},
       kExitBoard, 1, 1, 1},
      // The same board through another path: refused before anything is opened.
      {"a board named twice", {{"pass", Script::Passes}}, {"pass", "./pass"}, kExitUsage, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir.file("cli.jsonl"));
    std::filesystem::remove(dir.file("window.jsonl"));
    const std::string list = List(c.list);
    const Result cli = RunCli(c.boards, list);
    const Result window = RunWindow(c.boards, list);
    EXPECT_EQ(cli.exitCode, c.exitCode);
    EXPECT_EQ(window.exitCode, cli.exitCode);
    EXPECT_EQ(cli.totals.passed, c.passed);
    EXPECT_EQ(cli.totals.chipFailed, c.chipFailed);
    EXPECT_EQ(cli.totals.boardFailed, c.boardFailed);
    EXPECT_EQ(window.totals.text(), cli.totals.text());
    EXPECT_EQ(cli.records.size(), static_cast<size_t>(c.passed + c.chipFailed + c.boardFailed));
    EXPECT_EQ(window.records, cli.records);
  }
}

// A file that holds data the chip has no room for: both fronts refuse the
// run before anything is opened or recorded (burnwell-cli without --truncate).
TEST_F(ProductionFronts, DataBeyondTheChipIsRefusedByBoth) {
  // A program word at 0x900, past the 16F628A's 2K words.
  std::ofstream(hexFile) << ":020000000528D1\r\n:021200000528BF\r\n:00000001FF\r\n";
  const std::string list = List({"pass"});
  const Result cli = RunCli({{"pass", Script::Passes}}, list);
  const Result window = RunWindow({{"pass", Script::Passes}}, list, true);
  EXPECT_EQ(cli.exitCode, kExitUsage);
  EXPECT_EQ(window.exitCode, kExitUsage);
  EXPECT_TRUE(cli.records.empty());
  EXPECT_TRUE(window.records.empty());
}

}  // namespace
}  // namespace burnwell::testing

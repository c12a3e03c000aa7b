// burnwell-cli on several in-process virtual boards at once: the line per
// board, the totals, the exit code, bad --port lists, read with {port}, the
// production log and log-summary.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/cli_runner.h"

namespace burnwell {
namespace {

using testing::CliResult;
using testing::CliRunner;
using testing::TempDir;

const char* const kHexFile = ":0400000012345678E8\r\n:00000001FF\r\n";

struct ProductionCli : ::testing::Test {
  CliRunner cli;
  const TempDir& home = cli.home;

  void SetUp() override { home.write("in.hex", kHexFile); }

  CliResult Cli(const std::string& args) { return cli.Run(args); }
  std::string Read(const std::string& name) {
    std::ifstream in(home.file(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

// A factory-fresh chip with a calibration word reads blank but for that word:
// one board and several give the same verdict and exit code.
TEST_F(ProductionCli, FreshCalibrationChipIsBlankOnOneBoardAndOnSeveral) {
  const CliResult one = Cli("--chip 12F675 --port virtual blank");
  EXPECT_EQ(one.exitCode, 0) << one.out;
  const CliResult two = Cli("--chip 12F675 --port virtual,virtual blank");
  EXPECT_EQ(two.exitCode, 0) << two.out;
  EXPECT_NE(two.out.find("\nboards: 2 passed, 0 failed\n"), std::string::npos) << two.out;
  // A chip that is not blank fails either way, with exit code 1.
  home.write("data.hex", ":020000001234B8\r\n:00000001FF\r\n");
  const std::string state = "virtual:R340-S:'" + home.file("chip.state") + "'";
  ASSERT_EQ(Cli("--chip 12F675 --yes --port " + state + " program '" + home.file("data.hex") + "'").exitCode, 0);
  EXPECT_EQ(Cli("--chip 12F675 --port " + state + " blank").exitCode, 1);
  const CliResult gang = Cli("--chip 12F675 --port " + state + " --log '" + home.file("b.log") + "' blank");
  EXPECT_EQ(gang.exitCode, 1) << gang.out;
  EXPECT_NE(gang.out.find("boards: 0 passed, 1 failed"), std::string::npos) << gang.out;
}

TEST_F(ProductionCli, FourBoardsOneOfAnotherModel) {
  const std::string ports = "virtual:R340-S,virtual:R340-S,virtual:R450,virtual:R340-S";
  const CliResult r = Cli("--chip 16F628A --yes --port " + ports + " --log '" + home.file("prod.log") + "' program '" +
                          home.file("in.hex") + "'");
  EXPECT_EQ(r.exitCode, 3) << r.out;
  // Virtual boards are told apart by their place in the list.
  for (const char* board : {"virtual#1: done", "virtual#2: done", "virtual#3: wrong_model", "virtual#4: done"})
    EXPECT_EQ(Count(r.out, std::string("\n") + board), 1) << board << "\n" << r.out;
  EXPECT_NE(r.out.find("\nboards: 3 passed, 1 failed\n"), std::string::npos) << r.out;
  // Progress lines carry the board's position.
  EXPECT_NE(r.out.find("[4] "), std::string::npos) << r.out;

  const std::string log = Read("prod.log");
  EXPECT_EQ(Count(log, "\n"), 4) << log;
  EXPECT_EQ(Count(log, "\"outcome\":\"done\""), 3) << log;
  EXPECT_EQ(Count(log, "\"outcome\":\"wrong_model\""), 1) << log;
  EXPECT_EQ(Count(log, "\"image_sha256\":\""), 4) << log;
  for (const char* board : {"virtual#1", "virtual#2", "virtual#3", "virtual#4"})
    EXPECT_EQ(Count(log, std::string("\"port\":\"") + board + "\""), 1) << board << "\n" << log;

  const CliResult s = Cli("log-summary '" + home.file("prod.log") + "'");
  EXPECT_EQ(s.exitCode, 0) << s.out;
  EXPECT_NE(s.out.find("records: 4"), std::string::npos) << s.out;
  EXPECT_NE(s.out.find("by outcome: done 3, wrong_model 1"), std::string::npos) << s.out;
  EXPECT_NE(s.out.find("failures by kind: wrong_model 1"), std::string::npos) << s.out;

  // A kill in the middle of the next line: the earlier lines still count.
  {
    std::ofstream out(home.file("prod.log"), std::ios::app | std::ios::binary);
    out << "{\"time\":\"2026-12-12T21:00:00Z\",\"port\":\"virt";
  }
  const CliResult cut = Cli("log-summary --json '" + home.file("prod.log") + "'");
  EXPECT_EQ(cut.exitCode, 0) << cut.out;
  EXPECT_NE(cut.out.find("\"records\":4"), std::string::npos) << cut.out;
  EXPECT_NE(cut.out.find("\"broken_last_line\":true"), std::string::npos) << cut.out;
}

TEST_F(ProductionCli, EveryBoardPassesAndReadsIntoItsOwnFile) {
  const CliResult p = Cli("--chip 16F628A --yes --port virtual,virtual program '" + home.file("in.hex") + "'");
  EXPECT_EQ(p.exitCode, 0) << p.out;
  EXPECT_NE(p.out.find("\nboards: 2 passed, 0 failed\n"), std::string::npos) << p.out;

  const CliResult r = Cli("--chip 16F628A --yes --port virtual,virtual,virtual read -o '" + home.file("out-{port}.hex") + "'");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  for (const char* name : {"out-1.hex", "out-2.hex", "out-3.hex"}) EXPECT_TRUE(std::filesystem::exists(home.file(name))) << name;

  const CliResult noPort = Cli("--chip 16F628A --port virtual,virtual read -o '" + home.file("out.hex") + "'");
  EXPECT_EQ(noPort.exitCode, 2) << noPort.out;
  EXPECT_NE(noPort.out.find("{port}"), std::string::npos) << noPort.out;
}

TEST_F(ProductionCli, BadListsStopBeforeAnythingIsSent) {
  const std::string existing = home.file("in.hex");  // exists, so only the repeat is wrong
  struct Case {
    std::string ports;
    std::string names;
  } cases[] = {
      {"virtual,,virtual", "empty entry 2"},
      {",virtual", "empty entry 1"},
      {"virtual,", "empty entry 2"},
      {"virtual," + home.file("no-such-device"), "no such port: " + home.file("no-such-device")},
      {existing + ",virtual," + existing, "port listed twice: " + existing},
      {"virtual,bogus://x", "bogus://x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ports);
    const CliResult r = Cli("--chip 16F628A --yes --port '" + c.ports + "' --log '" + home.file("bad.log") +
                            "' program '" + home.file("in.hex") + "'");
    EXPECT_EQ(r.exitCode, 2) << r.out;
    EXPECT_NE(r.out.find(c.names), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("boards:"), std::string::npos) << r.out;
  }
  EXPECT_FALSE(std::filesystem::exists(home.file("bad.log")));
}

TEST_F(ProductionCli, LogThatCannotBeOpenedStopsTheRun) {
  const CliResult r = Cli("--chip 16F628A --yes --port virtual,virtual --log '" + home.file("missing/dir/prod.log") +
                          "' program '" + home.file("in.hex") + "'");
  EXPECT_EQ(r.exitCode, 2) << r.out;
  EXPECT_NE(r.out.find("cannot open the production log"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("boards:"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Programming"), std::string::npos) << r.out;
}

// The verdict table on the real programs: each row once on one board and
// once as a production run of that board (--log), from the same chip state;
// both give the row's exit code.
struct VerdictRow {
  const char* name;
  bool programmed;  // the chip holds data.hex before the command
  const char* command;
  int exitCode;
};

void PrintTo(const VerdictRow& row, std::ostream* os) { *os << row.name; }

class CliVerdicts : public ProductionCli, public ::testing::WithParamInterface<VerdictRow> {};

TEST_P(CliVerdicts, OneBoardAndAProductionRunAgree) {
  const VerdictRow& row = GetParam();
  // Two words and a calibration word (RETLW 0x55) that is not the chip's own.
  home.write("data.hex", ":04000000230156047E\r\n:0207FE00553470\r\n:00000001FF\r\n");
  home.write("other.hex", ":04000000230157047D\r\n:0207FE00553470\r\n:00000001FF\r\n");
  for (const char* front : {"single", "gang"}) {
    SCOPED_TRACE(front);
    const std::string state = std::string("virtual:R340-S:'") + home.file(std::string(front) + ".state") + "'";
    if (row.programmed) {
      ASSERT_EQ(Cli("--chip 12F675 --yes --port " + state + " program '" + home.file("data.hex") + "'").exitCode, 0);
    }
    std::string command = row.command;
    for (const char* file : {"data.hex", "other.hex", "out.hex"}) {
      const size_t at = command.find(file);
      if (at != std::string::npos) command.replace(at, std::string(file).size(), "'" + home.file(file) + "'");
    }
    const std::string log = std::string(front) == "gang" ? " --log '" + home.file("verdicts.log") + "'" : "";
    const CliResult r = Cli("--chip 12F675 --port " + state + log + " " + command);
    EXPECT_EQ(r.exitCode, row.exitCode) << r.out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CliVerdicts,
    ::testing::Values(VerdictRow{"BlankOnFreshChip", false, "blank", 0},
                      VerdictRow{"BlankOnProgrammedChip", true, "blank", 1},
                      VerdictRow{"ProgramOverFreshChipWithoutYes", false, "program data.hex", 0},
                      VerdictRow{"ProgramOverDataWithoutYes", true, "program data.hex", 1},
                      VerdictRow{"ProgramOverDataWithYes", true, "--yes program data.hex", 0},
                      VerdictRow{"VerifySameData", true, "verify data.hex", 0},
                      VerdictRow{"VerifyOtherData", true, "verify other.hex", 1},
                      VerdictRow{"Read", true, "read -o out.hex", 0},
                      VerdictRow{"EraseWithYes", true, "--yes erase", 0},
                      VerdictRow{"EraseWithoutYes", true, "erase", 1},
                      VerdictRow{"ChipId", false, "chip-id", 0}),
    [](const ::testing::TestParamInfo<VerdictRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace burnwell

// burnwell-cli board commands against the in-process virtual board: each
// command runs to its end and the exit code tells how it ended.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/cli_runner.h"

namespace burnwell {
namespace {

using testing::CliResult;
using testing::CliRunner;
using testing::ShellQuoted;
using testing::TempDir;

// Program words 0..1 = 3412 7856 (masked to 14 bits by the reader).
const char* const kHexFile = ":0400000012345678E8\r\n:00000001FF\r\n";

struct BoardCli : ::testing::Test {
  CliRunner cli;
  const TempDir& home = cli.home;

  void SetUp() override { home.write("in.hex", kHexFile); }

  CliResult Cli(const std::string& args, const std::string& port = "virtual") {
    return cli.Run("--port " + ShellQuoted(port) + " " + args);
  }
};

TEST_F(BoardCli, ExitCodesFollowTheOutcome) {
  struct Case {
    const char* args;
    int exit;
    const char* shows;
  } cases[] = {
      {"--chip 16F628A --yes program in.hex", 0, "Programming complete."},
      // Each run starts a new virtual board with a blank chip.
      {"--chip 16F628A --yes verify in.hex", 1, "ROM error at 0x0000"},
      {"--chip 16F628A --yes blank", 0, "ROM = Erased"},
      {"--chip 16F628A --yes read -o out.hex", 0, "Read 2048 program words, 128 EEPROM bytes"},
      // The virtual socket holds the selected chip, with its device ID.
      {"--chip 16F628A chip-id", 0, "Chip ID = 1060"},
      {"--chip 16F628A --yes erase", 0, "Chip has been erased"},
      {"protocol", 0, "System is matched."},
      {"reset", 0, "R340-S board connected"},
      {"program in.hex", 2, "program needs --chip NAME"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.args);
    std::string args = k.args;
    for (const char* name : {"in.hex", "out.hex"}) {
      const auto at = args.find(name);
      if (at != std::string::npos) args.replace(at, std::string(name).size(), "'" + home.file(name) + "'");
    }
    const CliResult r = Cli(args);
    EXPECT_EQ(r.exitCode, k.exit) << r.out;
    EXPECT_NE(r.out.find(k.shows), std::string::npos) << r.out;
  }
  EXPECT_TRUE(std::filesystem::exists(home.file("out.hex")));
}

TEST_F(BoardCli, PortThatCannotOpenIsABoardFailure) {
  // --yes: the file loads (its question is asked before the port is opened).
  const CliResult r = Cli("--chip 16F628A --yes program '" + home.file("in.hex") + "'", home.file("no-such-device"));
  EXPECT_EQ(r.exitCode, 3) << r.out;
  EXPECT_NE(r.out.find("There appears to be a problem accessing the COM Port"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace burnwell

// burnwell-cli as a build script drives it: --json objects on standard output,
// argument checks before the board is touched, verbosity and traces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/json_reader.h"
#include "tests/support/cli_runner.h"
#include "tests/virtualboard/boardsim_process.h"

namespace burnwell::testing {
namespace {

// Program words 0..1 = 3412 7856.
const char* const kHexFile = ":0400000012345678E8\r\n:00000001FF\r\n";

struct CliScripting : ::testing::Test {
  CliRunner cli;
  void SetUp() override { cli.home.write("in.hex", kHexFile); }
};

TEST_F(CliScripting, JsonIsTheOnlyThingOnStandardOutput) {
  struct Case {
    const char* args;
    const char* port;
    const char* outcome;
    int exit;
    const char* detail;  // a key `details` must hold, "" for none
  } cases[] = {
      {"--chip 16F628A --yes program in.hex", "virtual", "done", 0, "blank"},
      {"--chip 16F628A --yes verify in.hex", "virtual", "mismatch", 1, "area"},
      {"--chip 16F628A blank", "virtual", "done", 0, "blank"},
      {"--chip 16F628A read", "virtual", "done", 0, "chip_id"},
      {"--chip 16F628A chip-id", "virtual", "done", 0, "chip_id"},
      {"--chip 16F628A --yes erase", "virtual", "done", 0, ""},
      {"protocol", "virtual", "done", 0, ""},
      {"reset", "virtual", "done", 0, ""},
      {"--chip 18F452 debug-read", "virtual", "done", 0, ""},
      {"--chip 16F628A blank", "no-such-device", "port_error", 3, ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.args);
    std::string args = k.args;
    const auto at = args.find("in.hex");
    if (at != std::string::npos) args.replace(at, 6, cli.Quoted("in.hex"));
    const std::string port = std::string(k.port) == "virtual" ? "virtual" : cli.home.file(k.port);
    const CliResult r = cli.Run("--json --port '" + port + "' " + args, true);
    EXPECT_EQ(r.exitCode, k.exit) << r.out;
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line: " << r.out;
    JsonValue o;
    std::string error;
    ASSERT_TRUE(ReadJson(r.out, o, error)) << error << "\n" << r.out;
    ASSERT_TRUE(o.isObject()) << r.out;
    EXPECT_EQ(o["version"].asNumber(), 1);
    EXPECT_EQ(o["outcome"].asString(), k.outcome);
    EXPECT_EQ(o["exit"].asNumber(), k.exit);
    EXPECT_EQ(o["port"].asString(), port);
    if (*k.detail) {
      EXPECT_TRUE(o["details"].contains(k.detail)) << r.out;
    }
  }
}

TEST_F(CliScripting, UsageErrorPrintsNoJson) {
  const CliResult r = cli.Run("--json --port virtual --chip 16F628A program", true);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "");
}

TEST_F(CliScripting, BadArgumentsStopBeforeThePortIsOpened) {
  // The port does not exist: had it been opened, the exit code would be 3.
  const std::string port = "--port '" + cli.home.file("no-such-device") + "' ";
  struct Case {
    const char* args;
    const char* says;
  } cases[] = {
      {"--chip 16F628A program", "program needs at least one HEX file"},
      {"--chip 16F628A verify missing.hex", "no such file"},
      {"--chip 18F452 debug-write 0xZZ", "debug-write needs the target address"},
      {"--chip 18F452 debug-write 12345", "debug-write needs the target address"},
      {"--chip 18F452 debug-write 0x", "debug-write needs the target address"},
      {"--chip 16F628A blank extra", "blank takes no arguments"},
      {"--chip 12C508A erase", "cannot be erased electrically"},
      {"--chip 16F628A read -o /no/such/folder/out.hex", "cannot write /no/such/folder/out.hex"},
      {"--chip 16F628A --trace /no/such/folder/t.txt blank", "cannot write /no/such/folder/t.txt"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.args);
    const CliResult r = cli.Run(port + k.args);
    EXPECT_EQ(r.exitCode, 2) << r.out;
    EXPECT_NE(r.out.find(k.says), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("There appears to be a problem accessing the COM Port"), std::string::npos) << r.out;
  }
}

TEST_F(CliScripting, DebugWriteTakesA0xPrefix) {
  for (const char* address : {"0x1234", "1234", "0X1234"}) {
    SCOPED_TRACE(address);
    const CliResult r = cli.Run("--port virtual --chip 18F452 --yes debug-write " + std::string(address));
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("0x EF FO 09 1A"), std::string::npos) << r.out;  // GOTO 0x1234
    EXPECT_NE(r.out.find("QBasic Vector programmed"), std::string::npos) << r.out;
  }
}

TEST_F(CliScripting, QuietPrintsOnlyTheFinalOutcome) {
  CliResult r = cli.Run("--port virtual --chip 16F628A --yes -q program " + cli.Quoted("in.hex"));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "Programming complete.\n");
  r = cli.Run("--port virtual --chip 16F628A --yes --quiet verify " + cli.Quoted("in.hex"));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "ROM error at 0x0000\n\nGood 0x3412\nBad 0x3FFF\n");
  // The default and -v: messages and status lines.
  for (const char* v : {"", "-v "}) {
    r = cli.Run(std::string("--port virtual --chip 16F628A ") + v + "blank");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("R340-S board connected\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Blank Results:"), std::string::npos) << r.out;
  }
}

TEST_F(CliScripting, VeryVerboseWritesTheTraceToStandardError) {
  const CliResult r = cli.Run("--port virtual -vv protocol");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(\n +\d+ TX 50 15 \[\w+\]\n)"))) << r.out;
  EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(\n +\d+ RX 50 50 30 31 38 \[ProtocolQuery\]\n)"))) << r.out;
}

// The bytes of a trace, host to board (TX) and board to host (RX).
struct Wire {
  std::vector<std::string> tx, rx;
};

Wire TraceBytes(const std::string& path) {
  Wire w;
  std::ifstream in(path);
  std::string line;
  const std::regex form(R"(^ *\d+ (TX|RX)((?: [0-9A-F]{2})+) \[\w+\]$)");
  while (std::getline(in, line)) {
    std::smatch m;
    EXPECT_TRUE(std::regex_match(line, m, form)) << line;
    if (m.empty()) continue;
    std::istringstream bytes(m[2].str());
    for (std::string b; bytes >> b;) (m[1] == "TX" ? w.tx : w.rx).push_back(b);
  }
  return w;
}

// The board's transcript, one Wire per host connection.
std::vector<Wire> TranscriptBytes(const std::string& path) {
  std::vector<Wire> runs;
  std::ifstream in(path);
  std::string line;
  const std::regex form(R"( (H>|B<)((?: [0-9A-F]{2})+)$)");
  while (std::getline(in, line)) {
    if (line.find("-- host attached") != std::string::npos) runs.emplace_back();
    std::smatch m;
    if (runs.empty() || !std::regex_search(line, m, form)) continue;
    std::istringstream bytes(m[2].str());
    for (std::string b; bytes >> b;) (m[1] == "H>" ? runs.back().tx : runs.back().rx).push_back(b);
  }
  return runs;
}

TEST_F(CliScripting, TraceHoldsTheBytesTheBoardSaw) {
  BoardSimProcess sim(BURNWELL_BOARDSIM_PATH, {"--transcript", cli.home.file("board.log")});
  ASSERT_TRUE(sim.started());
  const std::string pty = sim.ReadLine();
  ASSERT_EQ(pty.rfind("/dev/", 0), 0u) << pty;
  const std::string port = "--port '" + pty + "' --chip 16F628A --yes ";
  CliResult r = cli.Run(port + "--trace " + cli.Quoted("program.trace") + " program " + cli.Quoted("in.hex"));
  ASSERT_EQ(r.exitCode, 0) << r.out;
  r = cli.Run(port + "--trace " + cli.Quoted("read.trace") + " read");
  ASSERT_EQ(r.exitCode, 0) << r.out;

  const std::vector<Wire> board = TranscriptBytes(cli.home.file("board.log"));
  ASSERT_EQ(board.size(), 2u);
  const Wire program = TraceBytes(cli.home.file("program.trace"));
  const Wire read = TraceBytes(cli.home.file("read.trace"));
  EXPECT_EQ(program.tx, board[0].tx);
  EXPECT_EQ(program.rx, board[0].rx);
  EXPECT_EQ(read.tx, board[1].tx);
  EXPECT_EQ(read.rx, board[1].rx);
  EXPECT_GT(read.rx.size(), 4096u);  // the ROM came through
}

// The one JSON object a --json run printed (null when there is none).
JsonValue JsonOf(const CliResult& r) {
  JsonValue o;
  std::string error;
  EXPECT_TRUE(ReadJson(r.out, o, error)) << error << "\n" << r.out;
  EXPECT_TRUE(o.isObject()) << r.out;
  return o;
}

// A 12F675 file: two words, and a calibration word (RETLW 0x55) that is not
// the chip's own (the virtual socket's chip holds RETLW 0x80).
const char* const kCalibrationFile = ":04000000230156047E\r\n:0207FE00553470\r\n:00000001FF\r\n";

TEST_F(CliScripting, FactoryCalibrationAloneIsConsentedTo) {
  cli.home.write("cal.hex", kCalibrationFile);
  CliResult r = cli.Run("--port virtual --chip 12F675 blank");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("ROM = Erased (except calibration ROM)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Fuse = Erased\nThe chip is blank except for its factory calibration.\n"), std::string::npos)
      << r.out;

  // No --yes: the question is still shown, and answered Yes for the user.
  r = cli.Run("--port virtual --chip 12F675 --json program " + cli.Quoted("cal.hex"), true);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  const JsonValue o = JsonOf(r);
  EXPECT_EQ(o["outcome"].asString(), "done");
  const JsonValue& messages = o["messages"];
  ASSERT_TRUE(messages.isArray()) << r.out;
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_TRUE(messages[0].asString().ends_with("Continue to erase and program this chip?"));
  EXPECT_EQ(messages[1].asString(), "Programming complete.");
  const JsonValue& d = o["details"];
  EXPECT_TRUE(d["blank"]["calibration_only"].asBool());
  EXPECT_EQ(d["calibration_before"]["oscal"].asNumber(), 0x80);
  EXPECT_EQ(d["calibration_after"]["oscal"].asNumber(), 0x80);  // kept, not the file's 0x55
  EXPECT_TRUE(d["calibration_from_chip"].asBool());
}

TEST_F(CliScripting, ChipWithDataStillNeedsYes) {
  cli.home.write("cal.hex", kCalibrationFile);
  BoardSimProcess sim(BURNWELL_BOARDSIM_PATH, {});
  ASSERT_TRUE(sim.started());
  const std::string pty = sim.ReadLine();
  ASSERT_EQ(pty.rfind("/dev/", 0), 0u) << pty;
  sim.ReadLine();  // the banner
  ASSERT_TRUE(sim.Command("chip cal 3480 0FC0 0"));
  sim.ReadLine();
  const std::string port = "--port '" + pty + "' --chip 12F675 ";
  CliResult r = cli.Run(port + "--yes program " + cli.Quoted("cal.hex"));
  ASSERT_EQ(r.exitCode, 0) << r.out;
  r = cli.Run(port + "--json program " + cli.Quoted("cal.hex"), true);
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_EQ(JsonOf(r)["outcome"].asString(), "declined");
  r = cli.Run(port + "blank");
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_NE(r.out.find("ROM = Not Erased"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("factory calibration"), std::string::npos) << r.out;
  r = cli.Run(port + "--ignore-blank program " + cli.Quoted("cal.hex"));
  EXPECT_EQ(r.exitCode, 0) << r.out;
}

TEST_F(CliScripting, RefusalByTheProgramListsItsMessages) {
  // A 12F675 file without the calibration word, programmed with the file's
  // calibration style: the program asks about the word before the board is
  // contacted, and No refuses the command.
  cli.home.write("nocal.hex", ":04000000230156047E\r\n:00000001FF\r\n");
  const CliResult r =
      cli.Run("--port virtual --chip 12F675 --cal-style file --json program " + cli.Quoted("nocal.hex"), true);
  EXPECT_EQ(r.exitCode, 1) << r.out;
  const JsonValue o = JsonOf(r);
  EXPECT_EQ(o["outcome"].asString(), "refused");
  ASSERT_TRUE(o["messages"].isArray()) << r.out;
  ASSERT_FALSE(o["messages"].items().empty()) << r.out;
}

// An INHX8M file of 14-bit words from address 0.
std::string HexOfWords(const std::vector<uint16_t>& words) {
  std::string text;
  char buf[32];
  for (size_t at = 0; at < words.size(); at += 8) {
    const size_t n = std::min<size_t>(8, words.size() - at);
    const unsigned address = static_cast<unsigned>(at * 2);
    unsigned sum = static_cast<unsigned>(n * 2) + (address >> 8) + (address & 0xFF);
    std::snprintf(buf, sizeof buf, ":%02X%04X00", static_cast<unsigned>(n * 2), address);
    text += buf;
    for (size_t i = 0; i < n; ++i) {
      const uint16_t w = words[at + i];
      std::snprintf(buf, sizeof buf, "%02X%02X", w & 0xFF, w >> 8);
      text += buf;
      sum += (w & 0xFF) + (w >> 8);
    }
    std::snprintf(buf, sizeof buf, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
    text += buf;
  }
  return text + ":00000001FF\r\n";
}

TEST_F(CliScripting, ProgramThenVerifyInTwoRunsTakesTheChipsCalibration) {
  // Random program words; the file's calibration word (RETLW 0x55) is not the chip's (RETLW 0x80).
  std::vector<uint16_t> words(1024);
  uint32_t x = 12345;
  for (auto& w : words) {
    x = x * 1103515245u + 12345u;
    w = static_cast<uint16_t>((x >> 8) & 0x3FFF);
  }
  words.back() = 0x3455;
  cli.home.write("random.hex", HexOfWords(words));

  BoardSimProcess sim(BURNWELL_BOARDSIM_PATH, {});
  ASSERT_TRUE(sim.started());
  const std::string pty = sim.ReadLine();
  ASSERT_EQ(pty.rfind("/dev/", 0), 0u) << pty;
  sim.ReadLine();
  ASSERT_TRUE(sim.Command("chip cal 3480 0FC0 0"));
  sim.ReadLine();
  const std::string port = "--port '" + pty + "' --chip 12F675 ";
  CliResult r = cli.Run(port + "--yes program " + cli.Quoted("random.hex"));
  ASSERT_EQ(r.exitCode, 0) << r.out;

  r = cli.Run(port + "--json verify " + cli.Quoted("random.hex"), true);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  JsonValue o = JsonOf(r);
  EXPECT_EQ(o["outcome"].asString(), "done");
  EXPECT_TRUE(o["details"]["calibration_from_chip"].asBool()) << r.out;

  // As they are: the calibration word differs.
  r = cli.Run(port + "--json --cal-style file verify " + cli.Quoted("random.hex"), true);
  EXPECT_EQ(r.exitCode, 1) << r.out;
  o = JsonOf(r);
  const JsonValue& d = o["details"];
  EXPECT_EQ(o["outcome"].asString(), "mismatch");
  EXPECT_EQ(d["address"].asNumber(), 0x3FF);
  EXPECT_EQ(d["expected"].asNumber(), 0x3455);
  EXPECT_EQ(d["actual"].asNumber(), 0x3480);
  EXPECT_FALSE(d.contains("calibration_from_chip"));
}

TEST_F(CliScripting, VirtualBoardKeepsItsChipInAStateFile) {
  const std::string state = cli.home.file("chip.state");
  const std::string port = "--port 'virtual:R340-S:" + state + "' --chip 16F628A --yes ";
  CliResult r = cli.Run(port + "program " + cli.Quoted("in.hex"));
  ASSERT_EQ(r.exitCode, 0) << r.out;
  r = cli.Run(port + "verify " + cli.Quoted("in.hex"));
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("Data verified"), std::string::npos) << r.out;
  // Without a file every run gets a fresh chip.
  r = cli.Run("--port virtual --chip 16F628A --yes verify " + cli.Quoted("in.hex"));
  EXPECT_EQ(r.exitCode, 1) << r.out;
  // A third run still finds it (the file was rewritten after the verify).
  r = cli.Run(port + "blank");
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_NE(r.out.find("ROM = Not Erased"), std::string::npos) << r.out;
}

TEST_F(CliScripting, CorruptStateFileIsReportedAndLeftAlone) {
  const std::string state = cli.home.file("chip.state");
  cli.home.write("chip.state", "burnwell-virtual-chip 1\ndevice 1060\nrom 12");
  const CliResult r = cli.Run("--port 'virtual:R340-S:" + state + "' --chip 16F628A --yes program " + cli.Quoted("in.hex"));
  EXPECT_EQ(r.exitCode, 3) << r.out;
  EXPECT_NE(r.out.find("There appears to be a problem accessing the COM Port"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(state + " is unusable"), std::string::npos) << r.out;
  std::ifstream in(state);
  const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "burnwell-virtual-chip 1\ndevice 1060\nrom 12");
}

// 16F628A files alike but for the watchdog: configuration word 3FFF / 3FFB.
const char* const kWatchdogOn = ":04000000230156047E\r\n:02400E00FF3F72\r\n:00000001FF\r\n";
const char* const kWatchdogOff = ":04000000230156047E\r\n:02400E00FB3F76\r\n:00000001FF\r\n";

TEST_F(CliScripting, FuseDifferencesAreNamed) {
  cli.home.write("on.hex", kWatchdogOn);
  cli.home.write("off.hex", kWatchdogOff);
  CliResult r = cli.Run("--chip 16F628A fuses --diff " + cli.Quoted("on.hex") + " " + cli.Quoted("off.hex"), true);
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_EQ(r.out, "Watchdog Timer: on.hex Enabled, off.hex Disabled\n");
  r = cli.Run("--chip 16F628A fuses --diff " + cli.Quoted("on.hex") + " " + cli.Quoted("on.hex"), true);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out, "");
  r = cli.Run("--chip 16F628A fuses --diff " + cli.Quoted("on.hex"));
  EXPECT_EQ(r.exitCode, 2) << r.out;

  // A verify: the lines follow the message; --json lists them.
  const std::string port = "--port 'virtual:R340-S:" + cli.home.file("chip.state") + "' --chip 16F628A --yes ";
  ASSERT_EQ(cli.Run(port + "program " + cli.Quoted("on.hex")).exitCode, 0);
  r = cli.Run(port + "verify " + cli.Quoted("off.hex"), true);
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_NE(r.out.find("Fuse error 0x2007\n\nGood 0x3FFB\nBad 0x3FFF\nWatchdog Timer: file Disabled, chip Enabled\n"),
            std::string::npos)
      << r.out;
  r = cli.Run(port + "--json verify " + cli.Quoted("off.hex"), true);
  const JsonValue d = JsonOf(r)["details"];
  EXPECT_EQ(d["area"].asString(), "config");
  EXPECT_EQ(d["address"].asNumber(), 0x2007);
  ASSERT_TRUE(d["fuse_differences"].isArray()) << r.out;
  ASSERT_EQ(d["fuse_differences"].size(), 1u);
  EXPECT_EQ(d["fuse_differences"][0].asString(), "Watchdog Timer: file Disabled, chip Enabled");
}

}  // namespace
}  // namespace burnwell::testing

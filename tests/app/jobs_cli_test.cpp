// burnwell-cli: the image checksum, production jobs (create, show, run on
// several virtual boards, refusals before anything is sent) and keep-EEPROM.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/json_reader.h"
#include "base/sha256.h"
#include "tests/support/cli_runner.h"

namespace burnwell {
namespace {

using testing::CliResult;
using testing::CliRunner;
using testing::TempDir;

// A 16F628A image: a GOTO at 0, ID 12AB, configuration 3F62, EEPROM "Hello".
const char* const kProgram =
    ":020000000428D2\n:080008008316860183123430D7\n:0A0010008600860A860B07285A3482\n:020FFE0080343D\n"
    ":08400000010002000A000B00A0\n:02400E00623F0F\n:10420000480065006C006C006F0000007E00A50097\n:00000001FF\n";
// Another firmware: other code and other EEPROM data.
const char* const kUpdate = ":020000000528D1\n:02400E00623F0F\n:1042000041004200430044004500460047004800"
                            "8A\n:00000001FF\n";

struct JobsCli : ::testing::Test {
  CliRunner cli;
  const TempDir& home = cli.home;

  void SetUp() override {
    home.write("prog.hex", kProgram);
    home.write("update.hex", kUpdate);
  }
  CliResult Cli(const std::string& args, bool dropErr = false) { return cli.Run(args, dropErr); }
  std::string Q(const std::string& name) const { return cli.Quoted(name); }
  static int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
  // The first line of the output that holds a JSON object.
  static JsonValue Json(const std::string& out) {
    size_t at = 0;
    while (at < out.size() && out[at] != '{') {
      const size_t nl = out.find('\n', at);
      if (nl == std::string::npos) break;
      at = nl + 1;
    }
    const std::string text = out.substr(at, out.find('\n', at) - at);
    JsonValue j;
    std::string error;
    EXPECT_TRUE(ReadJson(text, j, error)) << error << "\n" << text;
    return j;
  }
  std::string Sha(const std::string& name) const {
    Sha256 h;
    h.update(home.read(name));
    return h.finishHex();
  }
};

// ---- Checksum ------------------------------------------------------------------

TEST_F(JobsCli, ChecksumFollowsTheChipsTable) {
  // Program words 2804 at 0 and 3FFF elsewhere, configuration 3F62 (code
  // protection off): the word sum plus the masked configuration word.
  home.write("one.hex", ":020000000428D2\n:02400E00623F0F\n:00000001FF\n");
  const unsigned off = (0x2804u + 0x7FFu * 0x3FFFu + (0x3F62u & 0x21FFu)) & 0xFFFFu;
  char expected[8];
  std::snprintf(expected, sizeof expected, "%04X", off);
  CliResult r = Cli("--chip 16F628A checksum " + Q("one.hex"));
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find(std::string("checksum: 0x") + expected +
                       " (16F628A, general rule, programming guide DS41196, code protection off)"),
            std::string::npos)
      << r.out;

  // Code protection on (bit 13 clear): the program words leave the sum and
  // the ID digits (12AB) come in as one 16-bit value.
  home.write("cp.hex", ":020000000428D2\n:08400000010002000A000B00A0\n:02400E00621F2F\n:00000001FF\n");
  r = Cli("--chip 16F628A checksum --json " + Q("cp.hex"));
  EXPECT_EQ(r.exitCode, 0) << r.out;
  const JsonValue j = Json(r.out);
  std::snprintf(expected, sizeof expected, "%04X", (0x1F62u & 0x21FFu) + 0x12ABu);
  EXPECT_EQ(j["checksum"].asString(), expected);
  EXPECT_EQ(j["document"].asString(), "DS41196");
  EXPECT_EQ(j["checksum_source"].asString(), "rule");
  EXPECT_EQ(j["source"].asString(), "general rule");
  EXPECT_EQ(j["protection"].asString(), "on");
  EXPECT_TRUE(j["id_counted"].asBool());
}

// The shipped rules through the command: DS41396 TABLE 6-1's "0x25E6 at 0
// and max address" figures for the 12F615, unprotected and protected (CP,
// bit 6, clear; the ID digits CBCD, the unprotected checksum's nibbles).
TEST_F(JobsCli, ChecksumMatchesTheWorkedExampleOfTheTable) {
  home.write("ends.hex", ":02000000E625F3\n:0207FE00E625EE\n:02400E00FF3F72\n:00000001FF\n");
  CliResult r = Cli("--chip 12F615 checksum " + Q("ends.hex"));
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("checksum: 0xCBCD (12F615, DS41396 TABLE 6-1, code protection off)"), std::string::npos)
      << r.out;

  home.write("ends-cp.hex", ":02000000E625F3\n:0207FE00E625EE\n:084000000C000B000C000D0088\n"
                            ":02400E00BF3FB2\n:00000001FF\n");
  r = Cli("--chip 12F615 checksum --json " + Q("ends-cp.hex"));
  EXPECT_EQ(r.exitCode, 0) << r.out;
  const JsonValue j = Json(r.out);
  EXPECT_EQ(j["checksum"].asString(), "CF8C");
  EXPECT_EQ(j["document"].asString(), "DS41396");
  EXPECT_EQ(j["checksum_source"].asString(), "table");
  EXPECT_EQ(j["source"].asString(), "DS41396 TABLE 6-1");
  EXPECT_EQ(j["protection"].asString(), "on");
  EXPECT_TRUE(j["id_counted"].asBool());
}

// A user's own rules file beside the chip list overrides the shipped one; a
// chip it has no row for says so and gets no number.
TEST_F(JobsCli, TheUsersRulesFileOverridesAndAChipWithoutARowSaysSo) {
  home.write("checksum-rules.csv", "16F628A,DS99999,TABLE 9-9,off,,0000-0000,,\n");
  CliResult r = Cli("--chip 16F628A checksum " + Q("prog.hex"));
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("checksum: 0x2804 (16F628A, DS99999 TABLE 9-9, code protection off)"), std::string::npos)
      << r.out;
  r = Cli("--chip 16F84A checksum " + Q("prog.hex"));
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_NE(r.out.find("no checksum table or rule for 16F84A in checksum-rules.csv"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("0x"), std::string::npos) << r.out;
  r = Cli("--chip 16F84A checksum --json " + Q("prog.hex"), true);
  const JsonValue j = Json(r.out);
  EXPECT_TRUE(j["checksum"].isNull());
  EXPECT_TRUE(j["checksum_source"].isNull());
  EXPECT_EQ(j["message"].asString(), "no checksum table or rule for 16F84A in checksum-rules.csv");
}

// Every chip of the shipped list has a checksum, with its source: the chips
// of DS39025, DS39589 and DS41396 from their tables, every other one from the
// general rule.
TEST_F(JobsCli, EveryChipHasAChecksumWithItsSource) {
  home.write("zero.hex", ":020000000000FE\n:00000001FF\n");
  const CliResult list = Cli("chips", true);
  ASSERT_EQ(list.exitCode, 0) << list.out;
  int chips = 0, tables = 0;
  size_t at = 0;
  while (at < list.out.size()) {
    const size_t nl = list.out.find('\n', at);
    const std::string chip = list.out.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
    at = nl == std::string::npos ? list.out.size() : nl + 1;
    if (chip.empty()) continue;
    SCOPED_TRACE(chip);
    ++chips;
    const CliResult r = Cli("--chip " + chip + " checksum --json " + Q("zero.hex"), true);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    const JsonValue j = Json(r.out);
    EXPECT_EQ(j["checksum"].asString().size(), 4u) << r.out;
    const std::string source = j["checksum_source"].asString();
    EXPECT_TRUE(source == "table" || source == "rule") << r.out;
    if (source == "table") {
      ++tables;
      EXPECT_NE(j["source"].asString().find(" TABLE "), std::string::npos) << r.out;
    } else {
      EXPECT_EQ(j["source"].asString(), "general rule");
    }
  }
  EXPECT_EQ(chips, 126);
  EXPECT_EQ(tables, 16);
}

// A settings folder that holds only its chip list (one kept from an earlier
// version) gives the same checksums as the shipped files, by --home and by
// BURNWELL_HOME; the chip's sources row comes from the shipped file too.
TEST_F(JobsCli, ASettingsFolderWithOnlyTheChipListUsesTheShippedRules) {
  TempDir bare;
  bare.write("chipinfo.cid", home.read("chipinfo.cid"));
  bare.write("prog.hex", kProgram);
  for (const char* chip : {"16F628A", "16F877A", "16F84A", "12F675", "18F452"}) {
    SCOPED_TRACE(chip);
    const CliResult shipped = Cli(std::string("--chip ") + chip + " checksum " + Q("prog.hex"));
    const std::string args = std::string(" --chip ") + chip + " checksum " + testing::ShellQuoted(bare.file("prog.hex"));
    const CliResult byHome =
        testing::RunCommand(testing::ShellQuoted(testing::BuiltCli()) + " --home " + testing::ShellQuoted(bare.str()) + args);
    const CliResult byEnv = testing::RunCommand("BURNWELL_HOME=" + testing::ShellQuoted(bare.str()) + " " +
                                                testing::ShellQuoted(testing::BuiltCli()) + args);
    EXPECT_EQ(shipped.exitCode, 0) << shipped.out;
    EXPECT_NE(shipped.out.find("checksum: 0x"), std::string::npos) << shipped.out;
    EXPECT_EQ(byHome.out, shipped.out);
    EXPECT_EQ(byEnv.out, shipped.out);
  }
  const CliResult sources = testing::RunCommand(testing::ShellQuoted(testing::BuiltCli()) + " --home " +
                                                    testing::ShellQuoted(bare.str()) + " --chip 16F877 --json chip",
                                                testing::StdErr::Apart);
  EXPECT_EQ(sources.err, "");
  EXPECT_EQ(Json(sources.out)["sources"]["programming_doc"].asString(), "DS39025");
}

// No rules file at all (a program without its data files and a settings
// folder without its own): the checksum says so and names the file.
TEST_F(JobsCli, NoRulesFileSaysSoAndNamesIt) {
  TempDir program;
  const std::string cli = program.file("burnwell-cli");
  std::filesystem::copy_file(testing::BuiltCli(), cli);
  std::filesystem::permissions(cli, std::filesystem::perms::owner_all);
  TempDir bare;
  bare.write("chipinfo.cid", home.read("chipinfo.cid"));
  bare.write("prog.hex", kProgram);
  const CliResult r = testing::RunCommand(testing::ShellQuoted(cli) + " --home " + testing::ShellQuoted(bare.str()) +
                                          " --chip 16F628A checksum " + testing::ShellQuoted(bare.file("prog.hex")));
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_NE(r.out.find("no checksum: the checksum rules file " + program.file("checksum-rules.csv") +
                       " could not be read"),
            std::string::npos)
      << r.out;
}

TEST_F(JobsCli, BoardCommandsCarryTheChecksum) {
  const CliResult r = Cli("--chip 16F628A --yes --port virtual --json program " + Q("prog.hex"), true);
  ASSERT_EQ(r.exitCode, 0) << r.out;
  const JsonValue j = Json(r.out);
  const CliResult sum = Cli("--chip 16F628A checksum --json " + Q("prog.hex"), true);
  EXPECT_EQ(j["checksum"].asString(), Json(sum.out)["checksum"].asString());
  EXPECT_EQ(j["board"].asString(), "virtual#1");
  EXPECT_TRUE(j["job"].isNull());
  EXPECT_TRUE(j["eeprom_kept"].isNull());
}

// ---- Jobs ----------------------------------------------------------------------

TEST_F(JobsCli, RoundTripOnThreeBoards) {
  CliResult r = Cli("--chip 16F628A job create " + Q("w.bwjob") + " " + Q("prog.hex") +
                    " --set 'Watchdog Timer=Disabled' --id 1234 --name 'Widget v1'");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  const std::string sha = Sha("prog.hex");

  r = Cli("job show --json " + Q("w.bwjob"), true);
  ASSERT_EQ(r.exitCode, 0) << r.out;
  const JsonValue shown = Json(r.out);
  EXPECT_EQ(shown["name"].asString(), "Widget v1");
  EXPECT_EQ(shown["chip"].asString(), "16F628A");
  EXPECT_EQ(shown["board_model"].asString(), "R340-S");
  EXPECT_EQ(shown["sha256"].asString(), sha);
  EXPECT_EQ(shown["fuses"]["Watchdog Timer"].asString(), "Disabled");
  EXPECT_EQ(shown["id"].asString(), "1234");
  EXPECT_EQ(shown["checksum"].asString(), shown["expected_checksum"].asString());
  EXPECT_TRUE(shown["serials"].isNull());
  const std::string checksum = shown["checksum"].asString();
  ASSERT_EQ(checksum.size(), 4u);

  r = Cli("--job " + Q("w.bwjob") + " --yes --port virtual,virtual,virtual --log " + Q("prod.log") + " program");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("boards: 3 passed, 0 failed"), std::string::npos) << r.out;
  const std::string log = home.read("prod.log");
  EXPECT_EQ(Count(log, "\n"), 3) << log;
  EXPECT_EQ(Count(log, "\"job\":\"Widget v1\""), 3) << log;
  EXPECT_EQ(Count(log, "\"job_sha256\":\"" + sha + "\""), 3) << log;
  EXPECT_EQ(Count(log, "\"checksum\":\"" + checksum + "\",\"document\":\"DS41196\",\"checksum_source\":\"rule\""), 3)
      << log;
  EXPECT_EQ(Count(log, "\"files\":[\"prog.hex\"]"), 3) << log;
  // The job's fuse option is what went into the chips: watchdog bit 2 clear.
  EXPECT_EQ(Count(log, "\"config\":[16226]"), 3) << log;

  r = Cli("log-summary --json " + Q("prod.log"));
  const JsonValue summary = Json(r.out);
  EXPECT_EQ(summary["by_board"]["virtual#2"]["passed"].asNumber(), 1);

  // A verify of the job on one board, with the job in its JSON outcome.
  r = Cli("--job " + Q("w.bwjob") + " --yes --port virtual:R340-S:" + home.file("chip.state") + " program -q");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  r = Cli("--job " + Q("w.bwjob") + " --port virtual:R340-S:" + home.file("chip.state") + " --json verify", true);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  const JsonValue v = Json(r.out);
  EXPECT_EQ(v["job"]["name"].asString(), "Widget v1");
  EXPECT_EQ(v["job"]["sha256"].asString(), sha);
  EXPECT_EQ(v["checksum"].asString(), checksum);
}

TEST_F(JobsCli, BadJobsAreRefusedBeforeAnythingIsSent) {
  ASSERT_EQ(Cli("--chip 16F628A job create " + Q("w.bwjob") + " " + Q("prog.hex")).exitCode, 0);
  const std::string good = home.read("w.bwjob");
  const auto replaced = [&good](const std::string& from, const std::string& to) {
    std::string t = good;
    const size_t at = t.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) t.replace(at, from.size(), to);
    return t;
  };
  struct Case {
    const char* name;
    std::string text;
    std::string extra;     // more options
    const char* message;   // after "JOB: "
  } cases[] = {
      {"one HEX byte changed", replaced(":020000000428D2", ":020000000429D1"), "",
       "hex[0].sha256: does not match the content of prog.hex (recorded "},
      {"not JSON", "{\"format\": \"burnwell-job\",", "", "not a job file (not JSON: "},
      {"a field missing", replaced("  \"keep_eeprom\": false,\n", ""), "", "keep_eeprom: missing"},
      {"unknown chip", replaced("\"chip\": \"16F628A\"", "\"chip\": \"16F999\""), "",
       "chip: unknown chip 16F999 (not in the chip list)"},
      {"another board model", good, "--board R450 ",
       "board_model: the job is for the R340-S, this station's board is the R450"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    home.write("bad.bwjob", k.text);
    std::filesystem::remove(home.file("chip.state"));
    const CliResult r = Cli(k.extra + "--job " + Q("bad.bwjob") + " --yes --port virtual:R340-S:" +
                            home.file("chip.state") + " --trace " + Q("trace.txt") + " program");
    EXPECT_EQ(r.exitCode, 2) << r.out;
    EXPECT_NE(r.out.find("burnwell-cli: " + home.file("bad.bwjob") + ": " + k.message), std::string::npos) << r.out;
    // Nothing was sent: no board was opened, no chip state written, no trace.
    EXPECT_FALSE(std::filesystem::exists(home.file("chip.state")));
    EXPECT_FALSE(std::filesystem::exists(home.file("trace.txt")));
  }
}

TEST_F(JobsCli, HexContentThatDoesNotReadIsNamed) {
  ASSERT_EQ(Cli("--chip 16F628A job create " + Q("w.bwjob") + " " + Q("prog.hex")).exitCode, 0);
  std::string text = home.read("w.bwjob");
  // A record with a wrong checksum, with the job's hash made to match it.
  std::string content = kProgram;
  content.replace(content.find(":020000000428D2"), 15, ":020000000428D3");
  Sha256 before, after;
  before.update(std::string(kProgram));
  after.update(content);
  text.replace(text.find(before.finishHex()), 64, after.finishHex());
  text.replace(text.find(":020000000428D2"), 15, ":020000000428D3");
  home.write("bad.bwjob", text);
  const CliResult r = Cli("--job " + Q("bad.bwjob") + " --port virtual program");
  EXPECT_EQ(r.exitCode, 2) << r.out;
  EXPECT_NE(r.out.find(": hex[0].content: does not read as HEX for 16F628A: "), std::string::npos) << r.out;
}

// ---- Keep EEPROM -------------------------------------------------------------

TEST_F(JobsCli, KeepEepromKeepsTheChipsData) {
  const std::string port = "virtual:R340-S:" + home.file("chip.state");
  ASSERT_EQ(Cli("--chip 16F628A --yes --port " + port + " program -q " + Q("prog.hex")).exitCode, 0);
  CliResult r = Cli("--chip 16F628A --yes --keep-eeprom --port " + port + " --json program " + Q("update.hex"), true);
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(Json(r.out)["eeprom_kept"].asString(),
            "128 EEPROM bytes kept from the chip (8 not blank)");
  r = Cli("--chip 16F628A --port " + port + " read -q -o " + Q("back.hex"));
  ASSERT_EQ(r.exitCode, 0) << r.out;
  const std::string back = home.read("back.hex");
  EXPECT_NE(back.find(":10420000480065006C006C006F0000007E00A50097"), std::string::npos) << back;  // "Hello"
  EXPECT_EQ(back.rfind(":100000000528", 0), 0u) << back;  // the update's code at 0

  // Several boards: each keeps its own chip's data, and the log says so.
  r = Cli("--chip 16F628A --yes --keep-eeprom --port " + port + ",virtual --log " + Q("k.log") + " program " +
          Q("update.hex"));
  EXPECT_EQ(r.exitCode, 0) << r.out;
  const std::string log = home.read("k.log");
  EXPECT_EQ(Count(log, "\"eeprom_kept\":\"128 EEPROM bytes kept from the chip (8 not blank)\""), 1) << log;
  EXPECT_EQ(Count(log, "\"eeprom_kept\":\"128 EEPROM bytes kept from the chip (0 not blank)\""), 1) << log;
}

}  // namespace
}  // namespace burnwell

// burnwell-cli --json objects of board commands run by the command line's own
// session against the virtual board with faults injected: every key the schema promises, with
// numbers as numbers and the outcome's messages as they were shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "cli/cli_json.h"
#include "session/verdict.h"
#include "base/hex_text.h"
#include "base/json_reader.h"
#include "base/json_writer.h"
#include "fuses/fuse_diff.h"
#include "cli/cli_board_host.h"
#include "tests/support/link_rig.h"
#include "tests/support/sim_chip.h"
#include "tests/support/temp_dir.h"

namespace burnwell::testing {
namespace {

JsonValue Parse(const std::string& text) {
  JsonValue o;
  std::string error;
  EXPECT_TRUE(ReadJson(text, o, error)) << error << "\n" << text;
  EXPECT_TRUE(o.isObject()) << text;
  return o;
}

// burnwell-cli's session of one board command over the virtual board in
// virtual time: the same BoardHost the program runs, on the rig's link and
// clock instead of Serial1 and the Qt event loop.
struct JsonOutcomes : ::testing::Test {
  TempDir dir;
  LinkRig rig;
  std::unique_ptr<cli::BoardHost> host;
  // Looked at whenever the loop moves: faults put in mid-run.
  std::function<void()> hook;
  std::string hexFile;

  vboard::VirtualBoard& board() { return rig.board; }
  cli::BoardHost& h() { return *host; }
  ChipBench& bench() { return host->bench(); }
  const std::optional<Outcome>& last() { return host->lastOutcome; }

  void SetUp() override {
    std::filesystem::copy_file(BURNWELL_CHIPINFO, dir.file("chipinfo.cid"));
    hexFile = dir.file("pattern.hex");
    WritePatternFile();
    cli::Options o;
    o.where = FileLocations::InOneFolder(dir.str());
    o.boardModel = 1;
    o.chip = "16F628A";
    o.port = "virtual";
    o.command = "program";
    o.args = {hexFile};
    o.json = true;
    o.verbosity = 0;
    host = std::make_unique<cli::BoardHost>(
        o, cli::BoardPlace{rig.link, rig.clock, [this](const std::function<bool()>& done, long long ms) {
                             return rig.runUntil(
                                 [&] {
                                   if (hook) hook();
                                   return done();
                                 },
                                 ms);
                           }});
    ASSERT_EQ(host->prepare(), kExitOk);
    InsertBlankChip();
  }

  // Data worth programming: every word, byte, ID digit and the first fuse word
  // differ from blank.
  void WritePatternFile() {
    RealFileSystem files;
    ChipBench b(FileLocations::InOneFolder(dir.str()), files);
    ASSERT_TRUE(b.loadChipList());
    ASSERT_TRUE(b.selectChip("16F628A"));
    const ChipDefinition& d = b.chip();
    MemoryImage& image = b.image();
    ResetImageData(image, d, true, true);
    for (size_t a = 0; a < image.RomWords.size(); ++a)
      image.RomWords[a] = static_cast<uint16_t>((a * 0x9E37u + 0x1234u) & static_cast<unsigned>(d.ROMblank) & 0x3FFEu);
    for (size_t e = 0; e < image.EepromBytes.size(); ++e) image.EepromBytes[e] = static_cast<uint8_t>(e * 7 + 3);
    image.IdDigits = "1A2B";
    const int blank1 = d.FUSEblank[1];
    image.FuseWords[1] = blank1 & ~(blank1 & -blank1);  // the lowest set bit cleared
    ASSERT_TRUE(b.save(hexFile));
  }

  // A chip for the socket that the handshake recognises, erased.
  void InsertBlankChip() {
    board().Chip() = ErasedChip(bench().chip());
  }

  // Runs `command` on the session as burnwell-cli does; its exit code.
  int Run(const std::string& command, bool yes = false) {
    h().opt.command = command;
    h().opt.yes = yes;
    return cli::RunCommand(h());
  }
  // The chip holds the pattern.
  void Programmed() {
    ASSERT_EQ(Run("program"), 0);
    ASSERT_EQ(Kind(), "done");
  }
  std::string Kind() { return last() ? OutcomeKindName(last()->kind) : "none"; }
  // The messages shown by the last command, in order.
  std::vector<cli::Shown> Shown() {
    const auto& all = h().shown();
    return std::vector<cli::Shown>(all.begin() + static_cast<long>(h().shownAtCommand), all.end());
  }
  JsonValue Json(int exitCode) { return Parse(cli::OutcomeJson(cli::OutcomeRunOf(h(), exitCode))); }
};

struct Case {
  const char* name;
  const char* command;
  // Puts faults in and runs the command; its exit code.
  std::function<int(JsonOutcomes&)> act;
  const char* outcome;
  int exit;
  std::vector<const char*> detailKeys;  // exactly the keys `details` holds
  std::function<void(JsonOutcomes&, const JsonValue& details)> check;
  const char* model = "R340-S";  // the board's model as it reported itself
  // The program's own guards show their message without recording it in the
  // outcome (the object lists what was shown); everything the engine shows is recorded.
  bool allShownRecorded = true;
};
// Test listings show the case by its name, not its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }


std::set<std::string> Keys(const JsonValue& o) {
  return std::set<std::string>(o.keys().begin(), o.keys().end());
}

class JsonTable : public JsonOutcomes, public ::testing::WithParamInterface<Case> {};

TEST_P(JsonTable, ObjectFollowsTheOutcome) {
  const Case& k = GetParam();
  const int exitCode = k.act(*this);
  ASSERT_TRUE(last().has_value());
  const JsonValue o = Json(exitCode);

  EXPECT_EQ(Keys(o), (std::set<std::string>{"version", "command", "port", "board", "model", "chip", "outcome",
                                            "verified", "exit", "messages", "details", "duration_s", "bytes_sent",
                                            "bytes_received", "checksum", "document", "checksum_source", "job",
                                            "eeprom_kept", "beyond", "warnings"}));
  // No job, nothing kept, no file that says more than its image.
  EXPECT_TRUE(o["job"].isNull());
  EXPECT_TRUE(o["eeprom_kept"].isNull());
  EXPECT_TRUE(o["beyond"].isNull());
  EXPECT_EQ(o["warnings"].size(), 0u);
  // The chip read back and found as intended: a program, verify or erase that ended done.
  const std::string command = k.command;
  const bool verified =
      k.outcome == std::string("done") && (command == "program" || command == "verify" || command == "erase");
  EXPECT_EQ(o["verified"].asBool(), verified);
  EXPECT_EQ(o["version"].asNumber(), 1);
  EXPECT_EQ(o["command"].asString(), k.command);
  EXPECT_EQ(o["port"].asString(), "virtual");
  EXPECT_EQ(o["model"].asString(), k.model);
  EXPECT_EQ(o["chip"].asString(), "16F628A");
  EXPECT_EQ(o["outcome"].asString(), k.outcome);
  EXPECT_TRUE(o["exit"].isNumber());
  EXPECT_EQ(o["exit"].asNumber(), k.exit);
  EXPECT_EQ(exitCode, k.exit);
  for (const char* n : {"duration_s", "bytes_sent", "bytes_received"}) EXPECT_TRUE(o[n].isNumber()) << n;
  EXPECT_EQ(o["bytes_sent"].asNumber(), static_cast<double>(last()->bytesSent));
  EXPECT_EQ(o["bytes_received"].asNumber(), static_cast<double>(last()->bytesReceived));
  EXPECT_NEAR(o["duration_s"].asNumber(), last()->durationMs / 1000.0, 0.0005);

  // The messages are the ones the user saw, in order and byte for byte but
  // for their line breaks (line feeds in JSON).
  std::vector<std::string> shown;
  for (const auto& m : Shown()) shown.push_back(MessageText(m.text));
  std::vector<std::string> listed;
  EXPECT_TRUE(o["messages"].isArray());
  for (const JsonValue& m : o["messages"].items()) listed.push_back(m.asString());
  EXPECT_EQ(listed, shown);
  if (k.allShownRecorded) {
    std::vector<std::string> recorded;
    for (const auto& m : last()->messages) recorded.push_back(MessageText(m));
    EXPECT_EQ(listed, recorded);
  } else {
    EXPECT_TRUE(last()->messages.empty());
  }

  const JsonValue& details = o["details"];
  EXPECT_EQ(Keys(details), std::set<std::string>(k.detailKeys.begin(), k.detailKeys.end()));
  if (k.check) k.check(*this, details);
}

int Verify(JsonOutcomes& f) { return f.Run("verify"); }
int Program(JsonOutcomes& f) { return f.Run("program"); }

// Every run past the handshake knows the chip's identity.
const std::vector<const char*> kIdentity = {"chip_id", "revision"};

INSTANTIATE_TEST_SUITE_P(
    Faults, JsonTable,
    ::testing::Values(
        Case{"program_done", "program", Program, "done", 0,
             {"blank", "chip_id", "revision"},
             [](JsonOutcomes&, const JsonValue& d) {
               const JsonValue& b = d["blank"];
               for (const char* area : {"rom", "eeprom", "id", "config"}) EXPECT_TRUE(b[area].asBool()) << area;
               EXPECT_FALSE(b["calibration_only"].asBool());
             }},
        Case{"verify_rom_mismatch", "verify",
             [](JsonOutcomes& f) {
               f.Programmed();
               f.board().FlipRomWordOnRead(0x100, 0x0010);
               return Verify(f);
             },
             "mismatch", 1, {"area", "address", "expected", "actual", "chip_id", "revision"},
             [](JsonOutcomes& f, const JsonValue& d) {
               const int good = f.bench().image().RomWords[0x100];
               EXPECT_EQ(d["area"].asString(), "rom");
               EXPECT_EQ(d["address"].asNumber(), 0x100);
               EXPECT_EQ(d["expected"].asNumber(), good);
               EXPECT_EQ(d["actual"].asNumber(), good ^ 0x10);
             }},
        Case{"verify_eeprom_mismatch", "verify",
             [](JsonOutcomes& f) {
               f.Programmed();
               f.board().FlipEepromByteOnRead(0x41, 0x80);
               return Verify(f);
             },
             "mismatch", 1, {"area", "address", "expected", "actual", "chip_id", "revision"},
             [](JsonOutcomes&, const JsonValue& d) {
               EXPECT_EQ(d["area"].asString(), "eeprom");
               EXPECT_EQ(d["address"].asNumber(), 0x41);
             }},
        Case{"verify_silent_board", "verify",
             [](JsonOutcomes& f) {
               f.Programmed();
               f.board().SilenceFrom(0x0B);
               return Verify(f);
             },
             "no_response", 3, kIdentity, nullptr},
        Case{"program_wrong_reply", "program",
             [](JsonOutcomes& f) {
               f.board().ReplaceReply(0x06, {'W'});
               return Program(f);
             },
             "receive_error", 3, kIdentity, nullptr},
        Case{"program_unsupported", "program",
             [](JsonOutcomes& f) {
               f.board().Unsupported(0x10);
               return Program(f);
             },
             "unsupported", 3, kIdentity, nullptr},
        Case{"program_wrong_model", "program",
             [](JsonOutcomes& f) {
               f.board().SetModelReply(4);
               return Program(f);
             },
             "wrong_model", 3, {}, nullptr, "R560"},
        Case{"program_declined", "program",
             [](JsonOutcomes& f) {
               f.Programmed();
               return Program(f);  // "not blank: continue?" takes No without --yes
             },
             "declined", 1, {"blank", "chip_id", "revision"},
             [](JsonOutcomes&, const JsonValue& d) { EXPECT_FALSE(d["blank"]["rom"].asBool()); }},
        Case{"verify_port_closed", "verify",
             [](JsonOutcomes& f) {
               f.rig.link.SetActive(false);
               return Verify(f);
             },
             "refused", 1, {}, nullptr, "R340-S", false},
        Case{"verify_port_lost", "verify",
             [](JsonOutcomes& f) {
               f.Programmed();
               const int reads = f.board().CommandCount(0x0B);
               f.hook = [&f, reads] {
                 if (f.board().CommandCount(0x0B) > reads && f.rig.link.Active()) f.rig.link.PullCable("device removed");
               };
               return Verify(f);
             },
             "port_error", 3, kIdentity, nullptr},
        Case{"blank_not_blank", "blank",
             [](JsonOutcomes& f) {
               f.Programmed();
               return f.Run("blank");
             },
             "done", 1, {"blank", "chip_id", "revision"},
             [](JsonOutcomes&, const JsonValue& d) {
               const JsonValue& b = d["blank"];
               EXPECT_FALSE(b["rom"].asBool());
               EXPECT_FALSE(b["eeprom"].asBool());
               EXPECT_TRUE(b["rom"].isBool());
             }},
        Case{"chip_id", "chip-id", [](JsonOutcomes& f) { return f.Run("chip-id"); }, "done", 0,
             {"chip_id", "revision"},
             [](JsonOutcomes& f, const JsonValue& d) {
               EXPECT_EQ(d["chip_id"].asNumber(), f.last()->chip->deviceId);
               EXPECT_EQ(d["revision"].asNumber(), f.last()->chip->revision);
               EXPECT_NE(d["chip_id"].asNumber(), 0);
             }},
        Case{"read", "read", [](JsonOutcomes& f) { return f.Run("read"); }, "done", 0, kIdentity, nullptr},
        Case{"protocol", "protocol", [](JsonOutcomes& f) { return f.Run("protocol"); }, "done", 0, {}, nullptr},
        Case{"read_cancelled", "read",
             [](JsonOutcomes& f) {
               f.hook = [&f] {
                 if (f.board().CommandCount(0x0B) > 0 && f.h().board()->engine().busy()) f.h().board()->engine().cancel();
               };
               return f.Run("read");
             },
             "cancelled", 1, kIdentity, nullptr},
        Case{"reset_failed", "reset",
             [](JsonOutcomes& f) {
               // The board never leaves reset in time: it does not identify itself.
               f.board().SetRunLevel(!f.bench().settings.resetIdleLevel);
               f.board().Timings().boot = 1'500'000;
               return f.Run("reset");
             },
             "reset_failed", 3, {}, nullptr, "R340-S"}),
    [](const auto& info) { return std::string(info.param.name); });

// The not-blank question names itself, and the blank check it follows is
// there to decide on.
TEST_F(JsonOutcomes, NotBlankQuestionCarriesItsIdentityAndTheBlankDetail) {
  Programmed();
  EXPECT_EQ(Program(*this), 1);
  const auto shown = Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].id, QuestionId::ProgramNotBlank);
  EXPECT_EQ(shown[0].buttons, MsgButtons::YesNo);
  EXPECT_EQ(shown[0].answer, MsgAnswer::No);
  ASSERT_TRUE(last()->blank.has_value());
  EXPECT_FALSE(last()->blank->rom);
  EXPECT_EQ(Kind(), "declined");
}

// A configuration word that differs: the box keeps its text and names the
// option on the lines after it.
TEST_F(JsonOutcomes, FuseMismatchNamesTheOptionInTheDetails) {
  Programmed();
  MemoryImage& image = bench().image();
  const int programmed = image.FuseWords[1];
  image.FuseWords[1] = programmed ^ 0x0004;  // the watchdog bit
  EXPECT_EQ(Verify(*this), 1);
  ASSERT_EQ(Kind(), "mismatch");
  const auto shown = Shown();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().text, "Fuse error 0x2007\r\rGood 0x" + HexN(static_cast<unsigned>(programmed ^ 0x0004), 4) +
                                   "\rBad 0x" + HexN(static_cast<unsigned>(programmed), 4));
  const std::string& details = shown.back().details;
  EXPECT_EQ(details.rfind("Watchdog Timer: file ", 0), 0u) << details;
  EXPECT_EQ(details.find('\n'), details.size() - 1) << "one option: " << details;
  const auto names =
      FuseMismatchNames(bench().chip(), image.FuseWords, last()->mismatch->address, last()->mismatch->actual);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0] + "\n", details);
  // And the object names it too.
  const JsonValue o = Json(1);
  ASSERT_TRUE(o["details"].contains("fuse_differences")) << cli::OutcomeJson(cli::OutcomeRunOf(h(), 1));
}

TEST(JsonOutcome, WithoutAnOutcomeThePortErrorAndItsMessagesStandIn) {
  cli::JsonRun run;
  run.command = "verify";
  run.port = "/dev/none\"x";
  run.exitCode = 3;
  run.fallbackMessages = {"line one\rline two"};
  const JsonValue o = Parse(cli::OutcomeJson(run));
  EXPECT_EQ(o["outcome"].asString(), "port_error");
  // Present, and null.
  EXPECT_TRUE(o.contains("model") && o["model"].isNull());
  EXPECT_TRUE(o.contains("chip") && o["chip"].isNull());
  EXPECT_EQ(o["port"].asString(), "/dev/none\"x");
  // The message box's line break is a line feed in JSON.
  EXPECT_EQ(o["messages"][0].asString(), "line one\nline two");
  EXPECT_TRUE(o["duration_s"].isNumber());
  EXPECT_EQ(o["duration_s"].asNumber(), 0.0);
}

TEST(JsonOutcome, DurationKeepsItsMilliseconds) {
  cli::JsonRun run;
  run.outcome = Outcome{};
  run.outcome->durationMs = 12005;
  const std::string text = cli::OutcomeJson(run);
  EXPECT_NE(text.find("\"duration_s\": 12.005"), std::string::npos) << text;
}

}  // namespace
}  // namespace burnwell::testing

// burnwell-cli --json objects built from the outcomes of commands run against
// the virtual board with faults injected: every key the schema promises, with
// numbers as numbers and the outcome's messages as they were shown.
#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/cli/cli_json.h"
#include "session/verdict.h"
#include "base/hex_text.h"
#include "base/json_reader.h"
#include "fuses/fuse_diff.h"
#include "tests/protocol/board_e2e.h"

namespace burnwell::testing {
namespace {

JsonValue Parse(const std::string& text) {
  JsonValue o;
  std::string error;
  EXPECT_TRUE(ReadJson(text, o, error)) << error << "\n" << text;
  EXPECT_TRUE(o.isObject()) << text;
  return o;
}

struct JsonOutcomes : BoardE2E {
  void SetUp() override {
    BoardE2E::SetUp();
    Select("16F628A");
    InsertBlankChip();
    PatternImage();
  }
  // The chip holds the pattern; the messages so far are forgotten.
  void Programmed() {
    Run(&Controller::ProgButtClick);
    ASSERT_EQ(Kind(), "done");
    op().messages.clear();
  }
  JsonValue Json(const std::string& command) {
    cli::JsonRun run;
    run.command = command;
    run.port = "virtual";
    run.boardModel = c().app().BoardModel;
    run.chip = c().chip().ChipName;
    run.outcome = c().lastOutcome();
    run.exitCode = c().lastOutcome() ? VerdictFor(*c().lastOutcome()).exitCode : 3;
    return Parse(cli::OutcomeJson(run));
  }
};

struct Case {
  const char* name;
  const char* command;
  std::function<void(JsonOutcomes&)> act;
  const char* outcome;
  int exit;
  std::vector<const char*> detailKeys;  // exactly the keys `details` holds
  std::function<void(JsonOutcomes&, const JsonValue& details)> check;
  const char* model = "R340-S";  // the board's model as it reported itself
  // The controller's own guards show their message without recording it in
  // the outcome; everything the engine shows is recorded.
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
  k.act(*this);
  ASSERT_TRUE(c().lastOutcome().has_value()) << rig().transcript();
  const JsonValue o = Json(k.command);

  EXPECT_EQ(Keys(o), (std::set<std::string>{"version", "command", "port", "board", "model", "chip", "outcome",
                                            "verified", "exit", "messages", "details", "duration_s", "bytes_sent",
                                            "bytes_received", "checksum", "job", "eeprom_kept"}));
  // No job, nothing kept (burnwell-cli fills in the board's identity).
  EXPECT_TRUE(o["job"].isNull());
  EXPECT_TRUE(o["eeprom_kept"].isNull());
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
  for (const char* n : {"duration_s", "bytes_sent", "bytes_received"}) EXPECT_TRUE(o[n].isNumber()) << n;
  EXPECT_EQ(o["bytes_sent"].asNumber(), static_cast<double>(c().lastOutcome()->bytesSent));
  EXPECT_EQ(o["bytes_received"].asNumber(), static_cast<double>(c().lastOutcome()->bytesReceived));
  EXPECT_NEAR(o["duration_s"].asNumber(), c().lastOutcome()->durationMs / 1000.0, 0.0005);

  // The messages are the ones the user saw, in order and byte for byte.
  std::vector<std::string> shown;
  for (const auto& m : op().messages) shown.push_back(m.text);
  std::vector<std::string> listed;
  EXPECT_TRUE(o["messages"].isArray());
  for (const JsonValue& m : o["messages"].items()) listed.push_back(m.asString());
  EXPECT_EQ(listed, c().lastOutcome()->messages);
  if (k.allShownRecorded) {
    EXPECT_EQ(listed, shown);
  }

  const JsonValue& details = o["details"];
  EXPECT_EQ(Keys(details), std::set<std::string>(k.detailKeys.begin(), k.detailKeys.end()));
  if (k.check) k.check(*this, details);
}

void Verify(JsonOutcomes& f) { f.Run(&Controller::VerfButtClick); }
void Program(JsonOutcomes& f) { f.Run(&Controller::ProgButtClick); }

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
               Verify(f);
             },
             "mismatch", 1, {"area", "address", "expected", "actual", "chip_id", "revision"},
             [](JsonOutcomes& f, const JsonValue& d) {
               const int good = f.c().image().RomWords[0x100];
               EXPECT_EQ(d["area"].asString(), "rom");
               EXPECT_EQ(d["address"].asNumber(), 0x100);
               EXPECT_EQ(d["expected"].asNumber(), good);
               EXPECT_EQ(d["actual"].asNumber(), good ^ 0x10);
             }},
        Case{"verify_eeprom_mismatch", "verify",
             [](JsonOutcomes& f) {
               f.Programmed();
               f.board().FlipEepromByteOnRead(0x41, 0x80);
               Verify(f);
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
               Verify(f);
             },
             "no_response", 3, kIdentity, nullptr},
        Case{"program_wrong_reply", "program",
             [](JsonOutcomes& f) {
               f.board().ReplaceReply(0x06, {'W'});
               Program(f);
             },
             "receive_error", 3, kIdentity, nullptr},
        Case{"program_unsupported", "program",
             [](JsonOutcomes& f) {
               f.board().Unsupported(0x10);
               Program(f);
             },
             "unsupported", 3, kIdentity, nullptr},
        Case{"program_wrong_model", "program",
             [](JsonOutcomes& f) {
               f.board().SetModelReply(4);
               Program(f);
             },
             "wrong_model", 3, {}, nullptr, "R560"},
        Case{"program_declined", "program",
             [](JsonOutcomes& f) {
               f.Programmed();
               f.op().answers = {MsgAnswer::No};  // "not blank: continue?"
               Program(f);
             },
             "declined", 1, {"blank", "chip_id", "revision"},
             [](JsonOutcomes&, const JsonValue& d) { EXPECT_FALSE(d["blank"]["rom"].asBool()); }},
        Case{"verify_port_closed", "verify",
             [](JsonOutcomes& f) {
               f.rig().link.SetActive(false);
               Verify(f);
             },
             "refused", 1, {}, nullptr, "R340-S", false},
        Case{"verify_port_lost", "verify",
             [](JsonOutcomes& f) {
               f.Programmed();
               const int reads = f.board().CommandCount(0x0B);
               f.c().VerfButtClick();
               ASSERT_TRUE(f.rig().runUntil([&] { return f.board().CommandCount(0x0B) > reads; }));
               f.rig().link.PullCable("device removed");
               f.rig().run();
             },
             "port_error", 3, kIdentity, nullptr},
        Case{"blank_not_blank", "blank",
             [](JsonOutcomes& f) {
               f.Programmed();
               f.op().dialogResults.push_back({"erase", true});  // "Erase Check"
               f.Run(&Controller::BlankButtClick);
             },
             "done", 1, {"blank", "chip_id", "revision"},
             [](JsonOutcomes&, const JsonValue& d) {
               const JsonValue& b = d["blank"];
               EXPECT_FALSE(b["rom"].asBool());
               EXPECT_FALSE(b["eeprom"].asBool());
               EXPECT_TRUE(b["rom"].isBool());
             }},
        Case{"chip_id", "chip-id", [](JsonOutcomes& f) { f.Run(&Controller::ReadChipID1Click); }, "done", 0,
             {"chip_id", "revision"},
             [](JsonOutcomes& f, const JsonValue& d) {
               EXPECT_EQ(d["chip_id"].asNumber(), f.c().lastOutcome()->chip->deviceId);
               EXPECT_EQ(d["revision"].asNumber(), f.c().lastOutcome()->chip->revision);
               EXPECT_NE(d["chip_id"].asNumber(), 0);
             }},
        Case{"read", "read", [](JsonOutcomes& f) { f.Run(&Controller::ReadButtClick); }, "done", 0, kIdentity,
             nullptr},
        Case{"protocol", "protocol", [](JsonOutcomes& f) { f.Run(&Controller::Version1Click); }, "done", 0, {},
             nullptr},
        Case{"read_cancelled", "read",
             [](JsonOutcomes& f) {
               f.c().ReadButtClick();
               ASSERT_TRUE(f.rig().runUntil([&] { return f.board().CommandCount(0x0B) > 0; }));
               f.c().CanButtClick();
               f.rig().run();
             },
             "cancelled", 1, kIdentity, nullptr},
        Case{"reset_failed", "reset",
             [](JsonOutcomes& f) {
               // The board never leaves reset in time: it does not identify itself.
               f.board().SetRunLevel(!f.c().app().ResetIdleLevel);
               f.board().Timings().boot = 1'500'000;
               f.Run(&Controller::Reset1Click);
             },
             "reset_failed", 3, {}, nullptr, "R340-S"}),
    [](const auto& info) { return std::string(info.param.name); });

// The not-blank question names itself, and the blank check it follows is
// there to decide on; the window's operator still gets the box as it was.
TEST_F(JsonOutcomes, NotBlankQuestionCarriesItsIdentityAndTheBlankDetail) {
  Programmed();
  std::vector<QuestionId> ids;
  std::optional<BlankDetail> blankThen;
  c().hooks().BeforeQuestion = [&](const Question& q) {
    ids.push_back(q.id);
    if (q.id == QuestionId::ProgramNotBlank) blankThen = c().engine().runOutcome().blank;
  };
  op().answers = {MsgAnswer::No};
  Program(*this);
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(ids[0], QuestionId::ProgramNotBlank);
  ASSERT_TRUE(blankThen.has_value());
  EXPECT_FALSE(blankThen->rom);
  ASSERT_EQ(op().messages.size(), 1u);
  EXPECT_EQ(op().messages[0].buttons, MsgButtons::YesNo);
  EXPECT_EQ(Kind(), "declined");
}

// A configuration word that differs: the box keeps its text and names the
// option in its details.
TEST_F(JsonOutcomes, FuseMismatchNamesTheOptionInTheDetails) {
  Programmed();
  const int programmed = c().image().FuseWords[1];
  c().image().FuseWords[1] = programmed ^ 0x0004;  // the watchdog bit
  Verify(*this);
  ASSERT_EQ(Kind(), "mismatch");
  EXPECT_EQ(op().lastMessage(), "Fuse error 0x2007\r\rGood 0x" + HexN(static_cast<unsigned>(programmed ^ 0x0004), 4) +
                                    "\rBad 0x" + HexN(static_cast<unsigned>(programmed), 4));
  ASSERT_EQ(op().details.size(), 1u);
  EXPECT_EQ(op().details[0].rfind("Watchdog Timer: file ", 0), 0u) << op().details[0];
  EXPECT_EQ(op().details[0].find('\n'), op().details[0].size() - 1) << "one option: " << op().details[0];
  const auto names = FuseMismatchNames(c().chip(), c().image().FuseWords, c().lastOutcome()->mismatch->address,
                                       c().lastOutcome()->mismatch->actual);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0] + "\n", op().details[0]);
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
  EXPECT_EQ(o["messages"][0].asString(), "line one\rline two");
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

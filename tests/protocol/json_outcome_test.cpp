// burnwell-cli --json objects built from the outcomes of commands run against
// the virtual board with faults injected: every key the schema promises, with
// numbers as numbers and the outcome's messages as they were shown.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/cli/cli_json.h"
#include "base/hex_text.h"
#include "fuses/fuse_diff.h"
#include "tests/protocol/board_e2e.h"

namespace burnwell::testing {
namespace {

QJsonObject Parse(const std::string& text) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
  EXPECT_TRUE(doc.isObject()) << text;
  return doc.object();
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
  QJsonObject Json(const std::string& command) {
    cli::JsonRun run;
    run.command = command;
    run.port = "virtual";
    run.boardModel = c().App.BoardModel;
    run.chip = c().Chip.ChipName;
    run.outcome = c().LastOutcome;
    run.exitCode = c().LastOutcome ? cli::ExitForKind(c().LastOutcome->kind) : 3;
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
  std::function<void(JsonOutcomes&, const QJsonObject& details)> check;
  const char* model = "R340-S";  // the board's model as it reported itself
  // The controller's own guards show their message without recording it in
  // the outcome; everything the engine shows is recorded.
  bool allShownRecorded = true;
};

std::set<std::string> Keys(const QJsonObject& o) {
  std::set<std::string> keys;
  for (const auto& k : o.keys()) keys.insert(k.toStdString());
  return keys;
}

class JsonTable : public JsonOutcomes, public ::testing::WithParamInterface<Case> {};

TEST_P(JsonTable, ObjectFollowsTheOutcome) {
  const Case& k = GetParam();
  k.act(*this);
  ASSERT_TRUE(c().LastOutcome.has_value()) << rig().transcript();
  const QJsonObject o = Json(k.command);

  EXPECT_EQ(Keys(o), (std::set<std::string>{"version", "command", "port", "model", "chip", "outcome", "exit",
                                            "messages", "details", "duration_s", "bytes_sent", "bytes_received"}));
  EXPECT_EQ(o["version"].toInt(), 1);
  EXPECT_EQ(o["command"].toString().toStdString(), k.command);
  EXPECT_EQ(o["port"].toString(), "virtual");
  EXPECT_EQ(o["model"].toString().toStdString(), k.model);
  EXPECT_EQ(o["chip"].toString(), "16F628A");
  EXPECT_EQ(o["outcome"].toString().toStdString(), k.outcome);
  EXPECT_TRUE(o["exit"].isDouble());
  EXPECT_EQ(o["exit"].toInt(), k.exit);
  for (const char* n : {"duration_s", "bytes_sent", "bytes_received"}) EXPECT_TRUE(o[n].isDouble()) << n;
  EXPECT_EQ(o["bytes_sent"].toInteger(), static_cast<qint64>(c().LastOutcome->bytesSent));
  EXPECT_EQ(o["bytes_received"].toInteger(), static_cast<qint64>(c().LastOutcome->bytesReceived));
  EXPECT_NEAR(o["duration_s"].toDouble(), c().LastOutcome->durationMs / 1000.0, 0.0005);

  // The messages are the ones the user saw, in order and byte for byte.
  std::vector<std::string> shown;
  for (const auto& m : op().messages) shown.push_back(m.text);
  std::vector<std::string> listed;
  for (const auto& m : o["messages"].toArray()) listed.push_back(m.toString().toStdString());
  EXPECT_EQ(listed, c().LastOutcome->messages);
  if (k.allShownRecorded) {
    EXPECT_EQ(listed, shown);
  }

  const QJsonObject details = o["details"].toObject();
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
             [](JsonOutcomes&, const QJsonObject& d) {
               const QJsonObject b = d["blank"].toObject();
               for (const char* area : {"rom", "eeprom", "id", "config"}) EXPECT_TRUE(b[area].toBool()) << area;
               EXPECT_FALSE(b["calibration_only"].toBool());
             }},
        Case{"verify_rom_mismatch", "verify",
             [](JsonOutcomes& f) {
               f.Programmed();
               f.board().FlipRomWordOnRead(0x100, 0x0010);
               Verify(f);
             },
             "mismatch", 1, {"area", "address", "expected", "actual", "chip_id", "revision"},
             [](JsonOutcomes& f, const QJsonObject& d) {
               const int good = f.c().Image.RomWords[0x100];
               EXPECT_EQ(d["area"].toString(), "rom");
               EXPECT_EQ(d["address"].toInt(), 0x100);
               EXPECT_EQ(d["expected"].toInt(), good);
               EXPECT_EQ(d["actual"].toInt(), good ^ 0x10);
             }},
        Case{"verify_eeprom_mismatch", "verify",
             [](JsonOutcomes& f) {
               f.Programmed();
               f.board().FlipEepromByteOnRead(0x41, 0x80);
               Verify(f);
             },
             "mismatch", 1, {"area", "address", "expected", "actual", "chip_id", "revision"},
             [](JsonOutcomes&, const QJsonObject& d) {
               EXPECT_EQ(d["area"].toString(), "eeprom");
               EXPECT_EQ(d["address"].toInt(), 0x41);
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
             [](JsonOutcomes&, const QJsonObject& d) { EXPECT_FALSE(d["blank"].toObject()["rom"].toBool()); }},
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
             "done", 0, {"blank", "chip_id", "revision"},
             [](JsonOutcomes&, const QJsonObject& d) {
               const QJsonObject b = d["blank"].toObject();
               EXPECT_FALSE(b["rom"].toBool());
               EXPECT_FALSE(b["eeprom"].toBool());
               EXPECT_TRUE(b["rom"].isBool());
             }},
        Case{"chip_id", "chip-id", [](JsonOutcomes& f) { f.Run(&Controller::ReadChipID1Click); }, "done", 0,
             {"chip_id", "revision"},
             [](JsonOutcomes& f, const QJsonObject& d) {
               EXPECT_EQ(d["chip_id"].toInt(), f.c().LastOutcome->chip->deviceId);
               EXPECT_EQ(d["revision"].toInt(), f.c().LastOutcome->chip->revision);
               EXPECT_NE(d["chip_id"].toInt(), 0);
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
               f.board().SetRunLevel(!f.c().App.ResetIdleLevel);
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
  c().BeforeQuestion = [&](const Question& q) {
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
  const int programmed = c().Image.FuseWords[1];
  c().Image.FuseWords[1] = programmed ^ 0x0004;  // the watchdog bit
  Verify(*this);
  ASSERT_EQ(Kind(), "mismatch");
  EXPECT_EQ(op().lastMessage(), "Fuse error 0x2007\r\rGood 0x" + HexN(static_cast<unsigned>(programmed ^ 0x0004), 4) +
                                    "\rBad 0x" + HexN(static_cast<unsigned>(programmed), 4));
  ASSERT_EQ(op().details.size(), 1u);
  EXPECT_EQ(op().details[0].rfind("Watchdog Timer: file ", 0), 0u) << op().details[0];
  EXPECT_EQ(op().details[0].find('\n'), op().details[0].size() - 1) << "one option: " << op().details[0];
  const auto names = FuseMismatchNames(c().Chip, c().Image.FuseWords, c().LastOutcome->mismatch->address,
                                       c().LastOutcome->mismatch->actual);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0] + "\n", op().details[0]);
}

TEST(JsonOutcome, WithoutAnOutcomeThePortErrorAndItsMessagesStandIn) {
  cli::JsonRun run;
  run.command = "verify";
  run.port = "/dev/none\"x";
  run.exitCode = 3;
  run.fallbackMessages = {"line one\rline two"};
  const QJsonObject o = Parse(cli::OutcomeJson(run));
  EXPECT_EQ(o["outcome"].toString(), "port_error");
  EXPECT_TRUE(o["model"].isNull());
  EXPECT_TRUE(o["chip"].isNull());
  EXPECT_EQ(o["port"].toString(), "/dev/none\"x");
  EXPECT_EQ(o["messages"].toArray().at(0).toString(), "line one\rline two");
  EXPECT_EQ(o["duration_s"].toDouble(), 0.0);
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

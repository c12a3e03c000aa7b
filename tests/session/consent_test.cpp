// The consent table: who answers each question, and how, for each way of
// running; the checks before a command starts, by their questions' ids; and
// the guards every command passes first.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "session/consent.h"
#include "session/questions.h"
#include "session/run_settings.h"
#include "tests/support/chips.h"

namespace burnwell::testing {
namespace {

Question ConsentQuestion(QuestionId id, MsgButtons buttons) {
  Question q;
  q.kind = buttons == MsgButtons::Ok ? MsgKind::Information : MsgKind::Confirmation;
  q.buttons = buttons;
  q.id = id;
  q.text = "any text: the table never reads it";
  return q;
}

Outcome FactoryStateSoFar() {
  Outcome o;
  o.blank = BlankDetail{.calibrationOnly = true};
  return o;
}

constexpr std::optional<MsgAnswer> kAsk = std::nullopt;
constexpr auto Yes = MsgAnswer::Yes;
constexpr auto No = MsgAnswer::No;
constexpr auto Cancel = MsgAnswer::Cancel;
constexpr auto Ok = MsgAnswer::Ok;

struct ExpectedRow {
  const char* name;
  QuestionId id;
  MsgButtons buttons;
  bool factoryState;  // the run's blank check found only the calibration word
  // Interactive, CLI, CLI --yes, gang (not agreed, agreed), Production window (not agreed, agreed).
  std::optional<MsgAnswer> window, cli, cliYes, gang, gangYes, production, productionYes;
};
// Test listings show the case by its name, not its bytes.
void PrintTo(const ExpectedRow& c, std::ostream* os) { *os << c.name; }


class Consents : public ::testing::TestWithParam<ExpectedRow> {};

TEST_P(Consents, EachWayOfRunningAnswersByTheTable) {
  const ExpectedRow& r = GetParam();
  const Question q = ConsentQuestion(r.id, r.buttons);
  const Outcome run = r.factoryState ? FactoryStateSoFar() : Outcome{};
  EXPECT_EQ(ConsentAnswer(q, RunMode::Interactive, false, run), r.window) << "window";
  EXPECT_EQ(ConsentAnswer(q, RunMode::CommandLine, false, run), r.cli) << "cli";
  EXPECT_EQ(ConsentAnswer(q, RunMode::CommandLineYes, false, run), r.cliYes) << "cli --yes";
  EXPECT_EQ(ConsentAnswer(q, RunMode::Gang, false, run), r.gang) << "gang";
  EXPECT_EQ(ConsentAnswer(q, RunMode::Gang, true, run), r.gangYes) << "gang --yes";
  EXPECT_EQ(ConsentAnswer(q, RunMode::ProductionWindow, false, run), r.production) << "production";
  EXPECT_EQ(ConsentAnswer(q, RunMode::ProductionWindow, true, run), r.productionYes) << "production, Answer Yes";
}

using I = QuestionId;
using B = MsgButtons;

INSTANTIATE_TEST_SUITE_P(
    Questions, Consents,
    ::testing::Values(
        ExpectedRow{"OkBox", I::Notice, B::Ok, false, kAsk, Ok, Ok, Ok, Ok, Ok, Ok},
        ExpectedRow{"UntypedYesNoBox", I::Notice, B::YesNo, false, kAsk, No, Yes, No, Yes, No, Yes},
        ExpectedRow{"UnrecognisedChip", I::UnrecognisedChip, B::YesNo, false, kAsk, No, Yes, No, Yes, No, Yes},
        ExpectedRow{"CalibrationDiffers", I::CalibrationDiffers, B::YesNo, false, kAsk, No, Yes, No, Yes, No, Yes},
        ExpectedRow{"ProgramNotBlank", I::ProgramNotBlank, B::YesNo, false, kAsk, No, Yes, No, Yes, No, Yes},
        ExpectedRow{"ProgramOverFactoryChip", I::ProgramNotBlank, B::YesNo, true, kAsk, Yes, Yes, Yes, Yes, Yes, Yes},
        ExpectedRow{"CodeProtection", I::CodeProtection, B::YesNo, false, kAsk, No, Yes, No, Yes, No, Yes},
        ExpectedRow{"ErasedFuses", I::ErasedFuses, B::YesNoCancel, false, kAsk, No, No, No, No, No, No},
        ExpectedRow{"CalibrationWordOdd", I::CalibrationWordOdd, B::YesNoCancel, false, kAsk, Cancel, Yes, Cancel, Yes, Cancel,
            Yes},
        ExpectedRow{"EraseChip", I::EraseChip, B::YesNo, false, kAsk, No, Yes, No, Yes, No, Yes},
        ExpectedRow{"DataChanged", I::DataChanged, B::YesNoCancel, false, kAsk, Cancel, Yes, Cancel, Yes, Cancel, Yes},
        ExpectedRow{"WriteDebugVector", I::WriteDebugVector, B::YesNo, false, kAsk, No, Yes, No, Yes, No, Yes},
        ExpectedRow{"DataBeyondChip", I::DataBeyondChip, B::YesNo, false, kAsk, No, Yes, No, Yes, No, Yes}),
    [](const ::testing::TestParamInfo<ExpectedRow>& info) { return std::string(info.param.name); });

// Nobody answers a box for a run of several boards: no question of a gang run
// or a Production window run is left to a user.
TEST(ConsentTable, NoRunOfSeveralBoardsLeavesAQuestionToAUser) {
  size_t rows = 0;
  const ConsentRow* table = ConsentTable(rows);
  for (size_t i = 0; i < rows; ++i) {
    SCOPED_TRACE(static_cast<int>(table[i].id));
    EXPECT_NE(table[i].gang, Consent::AskUser);
    EXPECT_NE(table[i].productionWindow, Consent::AskUser);
  }
}

TEST(ConsentTable, HasOneRowPerQuestion) {
  size_t rows = 0;
  const ConsentRow* table = ConsentTable(rows);
  std::vector<int> seen;
  for (size_t i = 0; i < rows; ++i) seen.push_back(static_cast<int>(table[i].id));
  for (int id = 0; id <= static_cast<int>(QuestionId::DataBeyondChip); ++id)
    EXPECT_EQ(std::count(seen.begin(), seen.end(), id), 1) << "QuestionId " << id;
}

// When the chip's own calibration value replaces the image's, the form of
// the image's word cannot harm the chip: the command line, gang runs and
// the Production window answer as --yes does; the window still asks.
TEST(ConsentTable, CalibrationFormWithTheChipsValueKept) {
  Question q = ConsentQuestion(QuestionId::CalibrationWordOdd, MsgButtons::YesNoCancel);
  q.chipCalibrationKept = true;
  EXPECT_EQ(ConsentAnswer(q, RunMode::CommandLine, false, Outcome{}), Yes);
  EXPECT_EQ(ConsentAnswer(q, RunMode::Gang, false, Outcome{}), Yes);
  EXPECT_EQ(ConsentAnswer(q, RunMode::Interactive, false, Outcome{}), kAsk);
  EXPECT_EQ(ConsentAnswer(q, RunMode::ProductionWindow, false, Outcome{}), Yes);
}

// ---- The checks before a command starts ---------------------------------------------------

struct Asked {
  std::vector<QuestionId> ids;
  std::vector<std::string> texts;
  std::vector<MsgAnswer> answers;  // given in order; Yes when none are left
  PreStartFront front() {
    PreStartFront f;
    f.ask = [this](const Question& q) {
      ids.push_back(q.id);
      texts.push_back(q.text);
      if (answers.empty()) return q.buttons == MsgButtons::Ok ? MsgAnswer::Ok : MsgAnswer::Yes;
      const MsgAnswer a = answers.front();
      answers.erase(answers.begin());
      return a;
    };
    return f;
  }
};

TEST(PreStartChecks, ProgramAsksCodeProtectionErasedFusesThenTheCalibrationWord) {
  ChipDefinition d = WithTraits(MakeChip("12F629", BIT14_B, 0x3FFF, 0x400, 0x80, {0x3FFF}), {.chipId = 0x0F80});
  d.CALword = true;
  d.CPwarn = true;
  MemoryImage image;
  ResetImageData(image, d, true, true);
  image.RomWords[0] = 0x2801;
  image.RomWords.back() = 0x1234;  // not RETLW: the calibration word question
  image.FuseWords[1] = d.FUSEblank[1];

  Asked asked;
  EXPECT_EQ(CheckBeforeStart(Operation::Program, d, image, asked.front()), std::nullopt);
  EXPECT_EQ(asked.ids, (std::vector<QuestionId>{QuestionId::CodeProtection, QuestionId::ErasedFuses,
                                                QuestionId::CalibrationWordOdd}));
  EXPECT_EQ(asked.texts[0],
            "WARNING!\r\rThis device has code protection that cannot be erased.\rDo you wish to continue?");
  EXPECT_EQ(asked.texts[1],
            "The FUSES are set to the default erased values.\r\rDo you wish to edit the fuses before programming?");
  EXPECT_EQ(image.RomWords.back(), 0x3434) << "Yes puts the calibration word into its RETLW form";

  // No to the code protection question stops before anything else is asked.
  Asked refused;
  refused.answers = {MsgAnswer::No};
  EXPECT_EQ(CheckBeforeStart(Operation::Program, d, image, refused.front()), std::string());
  EXPECT_EQ(refused.ids, (std::vector<QuestionId>{QuestionId::CodeProtection}));
}

TEST(PreStartChecks, NoticesStopWithTheirText) {
  ChipDefinition d = MakeChip("16F84A", BIT14_B, 0x3FFF, 0x400, 0x40, {0x3FFF});
  MemoryImage empty;
  Asked asked;
  EXPECT_EQ(CheckBeforeStart(Operation::Program, d, empty, asked.front()), std::string("Nothing to program"));
  EXPECT_EQ(CheckBeforeStart(Operation::Verify, d, empty, asked.front()), std::string("Nothing to verify"));
  d.ChipID = 0xFFFF;
  EXPECT_EQ(CheckBeforeStart(Operation::ChipId, d, empty, asked.front()),
            std::string("Chip ID is not supported for this device."));
  EXPECT_EQ(asked.ids, (std::vector<QuestionId>(3, QuestionId::Notice)));
  // Erase asks; a chip that cannot be erased electrically stops without a word.
  d.FlashChip = true;
  Asked erase;
  erase.answers = {MsgAnswer::No};
  EXPECT_EQ(CheckBeforeStart(Operation::Erase, d, empty, erase.front()), std::string());
  EXPECT_EQ(erase.ids, (std::vector<QuestionId>{QuestionId::EraseChip}));
  d.FlashChip = false;
  Asked none;
  EXPECT_EQ(CheckBeforeStart(Operation::Erase, d, empty, none.front()), std::string());
  EXPECT_TRUE(none.ids.empty());
}

// The guards every front checks first: the chip before the port, each with
// its box kind and text.
TEST(CommandGuards, ChipComesBeforePortAndEachSaysItsText) {
  struct Case {
    bool needChip, chipSelected, portActive;
    std::optional<MsgKind> kind;
    const char* text;
  };
  const Case cases[] = {
      {true, false, false, MsgKind::Information, "Please select a processor"},
      {true, false, true, MsgKind::Information, "Please select a processor"},
      {true, true, false, MsgKind::Error, "COM port innactive, cannot execute selected function."},
      {false, false, false, MsgKind::Error, "COM port innactive, cannot execute selected function."},
      {true, true, true, std::nullopt, ""},
      {false, false, true, std::nullopt, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << "needChip " << k.needChip << ", chip " << k.chipSelected << ", port "
                                      << k.portActive);
    const std::optional<Question> notice = CommandGuardNotice(k.needChip, k.chipSelected, k.portActive);
    ASSERT_EQ(notice.has_value(), k.kind.has_value());
    if (!notice) continue;
    EXPECT_EQ(notice->kind, *k.kind);
    EXPECT_EQ(notice->buttons, MsgButtons::Ok);
    EXPECT_EQ(notice->id, QuestionId::Notice);
    EXPECT_EQ(notice->text, k.text);
  }
}

TEST(RunSettingsMapping, OnlyTheWindowRunsInQuickModeAndEveryOtherFrontVerifiesWithTheChipsCalibration) {
  RunSettings s;
  s.boardModel = 3;
  s.quickMode = true;
  s.ignoreBlankCheck = true;
  s.calInsertStyle = 2;
  for (RunMode mode : {RunMode::Interactive, RunMode::CommandLine, RunMode::CommandLineYes, RunMode::Gang,
                       RunMode::ProductionWindow}) {
    SCOPED_TRACE(static_cast<int>(mode));
    const EngineSettings e = EngineSettingsFor(s, mode);
    EXPECT_EQ(e.boardModel, 3);
    EXPECT_TRUE(e.ignoreBlankCheck);
    EXPECT_EQ(e.calInsertStyle, 2);
    EXPECT_EQ(e.quickMode, mode == RunMode::Interactive);
    EXPECT_EQ(e.verifyTakesChipCalibration, mode != RunMode::Interactive);
  }
}

TEST(RunSettingsMapping, GangRunsAndTheProductionWindowAlwaysReadTheChipBack) {
  RunSettings s;
  s.verifyAfterProgram = false;
  for (RunMode mode : {RunMode::Interactive, RunMode::CommandLine, RunMode::CommandLineYes, RunMode::Gang,
                       RunMode::ProductionWindow}) {
    SCOPED_TRACE(static_cast<int>(mode));
    EXPECT_EQ(EngineSettingsFor(s, mode).verifyAfterProgram,
              mode == RunMode::Gang || mode == RunMode::ProductionWindow);
  }
}

}  // namespace
}  // namespace burnwell::testing

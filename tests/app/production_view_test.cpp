// What the Production window shows: how each outcome counts, the yield over
// chips only, the readable log line, the header, and the consent per question.
#include <gtest/gtest.h>

#include "production/production_view.h"

namespace burnwell {
namespace {

TEST(ProductionView, BoardFailuresAndDeclinedQuestionsAreNotFailedChips) {
  const struct {
    OutcomeKind kind;
    ChipTally tally;
  } cases[] = {
      {OutcomeKind::Done, ChipTally::Passed},           {OutcomeKind::Mismatch, ChipTally::ChipFailed},
      {OutcomeKind::Declined, ChipTally::Declined},     {OutcomeKind::Refused, ChipTally::Declined},
      {OutcomeKind::Cancelled, ChipTally::Stopped},     {OutcomeKind::PortError, ChipTally::BoardFailed},
      {OutcomeKind::NoResponse, ChipTally::BoardFailed}, {OutcomeKind::WrongModel, ChipTally::BoardFailed},
      {OutcomeKind::ResetFailed, ChipTally::BoardFailed}, {OutcomeKind::ReceiveError, ChipTally::BoardFailed},
      {OutcomeKind::Unsupported, ChipTally::BoardFailed},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(OutcomeKindName(k.kind));
    EXPECT_EQ(TallyOf(k.kind), k.tally);
  }
}

TEST(ProductionView, YieldCountsOnlyChips) {
  ProductionTotals t;
  EXPECT_EQ(t.yieldPercent(), -1);
  EXPECT_EQ(t.text(), "Chips: 0 passed, 0 failed, yield -   Boards failed: 0   Declined: 0");
  for (int i = 0; i < 3; ++i) t.add(ChipTally::Passed);
  t.add(ChipTally::ChipFailed);
  t.add(ChipTally::BoardFailed);
  t.add(ChipTally::BoardFailed);
  t.add(ChipTally::Declined);
  t.add(ChipTally::Stopped);
  EXPECT_EQ(t.yieldPercent(), 75);
  EXPECT_EQ(t.text(), "Chips: 3 passed, 1 failed, yield 75%   Boards failed: 2   Declined: 1");
}

TEST(ProductionView, LogLinesAreReadable) {
  ProductionRecord r;
  r.time = "2026-12-12T14:05:02Z";
  r.port = "2";
  r.chip = "16F628A";
  r.operation = "program";
  r.outcome = "mismatch";
  r.message = "Program Failed at 0x0120\rGood 0x2805";
  r.durationS = 3.14;
  EXPECT_EQ(ReadableLogLine(r),
            "14:05:02  port 2  16F628A  program  chip failed (mismatch): Program Failed at 0x0120 Good 0x2805  3.1 s");
  r.outcome = "done";
  r.message = "Programming complete.";
  EXPECT_EQ(ReadableLogLine(r), "14:05:02  port 2  16F628A  program  passed  3.1 s");
  r.outcome = "declined";
  r.message = "";
  EXPECT_EQ(ReadableLogLine(r), "14:05:02  port 2  16F628A  program  declined  3.1 s");
}

TEST(ProductionView, HeaderSaysWhatIsProgrammed) {
  MemoryImage image;
  image.RomWords.assign(16, 0x3FFF);
  image.RomExtent = 16;
  image.FuseWords[1] = 0x3F18;
  image.FuseWords[2] = 0x3FFC;
  image.FileNames = {"/w/blink.hex", "/w/table.hex"};
  const ProductionHeader h = MakeProductionHeader("16F88", image, 2);
  EXPECT_EQ(h.chip, "16F88");
  EXPECT_EQ(h.files, "blink.hex + table.hex");
  EXPECT_EQ(h.config, "3F18 3FFC");
  EXPECT_EQ(h.checksum, ImageSha256(image, 2));
  EXPECT_EQ(h.checksum.size(), 64u);
  const ProductionHeader none = MakeProductionHeader("", MemoryImage{}, 0);
  EXPECT_EQ(none.chip, "(no chip)");
  EXPECT_EQ(none.files, "(no file)");
  EXPECT_EQ(none.config, "-");
}

// Every question has its own consent, given through the consent table; without
// it the safe answer: the blank check stops at a used chip, the chip keeps its
// factory calibration, and a chip the board does not recognise is left alone.
// A box answers its own question only: the device ID consent no longer needs
// the blank one with it.
TEST(ProductionView, ConsentPerQuestionThroughTheTable) {
  RunSettings base;
  base.calInsertStyle = 0;  // the main window asks; nobody can at N boards
  base.ignoreBlankCheck = true;
  const struct {
    const char* name;
    ProductionConsent consent;
    int calStyle;
    MsgAnswer notBlank, calibration, unrecognised;
  } cases[] = {
      {"none", {}, 1, MsgAnswer::No, MsgAnswer::No, MsgAnswer::No},
      {"not blank", {true, false, false}, 1, MsgAnswer::Yes, MsgAnswer::No, MsgAnswer::No},
      {"calibration", {false, true, false}, 2, MsgAnswer::No, MsgAnswer::Yes, MsgAnswer::No},
      {"unrecognised with not blank", {true, false, true}, 1, MsgAnswer::Yes, MsgAnswer::No, MsgAnswer::Yes},
      {"unrecognised alone", {false, false, true}, 1, MsgAnswer::No, MsgAnswer::No, MsgAnswer::Yes},
  };
  const auto question = [](QuestionId id) {
    Question q;
    q.kind = MsgKind::Confirmation;
    q.buttons = MsgButtons::YesNo;
    q.id = id;
    return q;
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const ConsentSettings c = ApplyConsent(base, k.consent);
    // The blank check runs; its question is the table's.
    EXPECT_FALSE(c.settings.ignoreBlankCheck);
    EXPECT_EQ(c.settings.calInsertStyle, k.calStyle);
    const auto answer = [&](QuestionId id) {
      return ConsentAnswer(question(id), RunMode::ProductionWindow, c.agreed, Outcome{});
    };
    EXPECT_EQ(answer(QuestionId::ProgramNotBlank), k.notBlank);
    EXPECT_EQ(answer(QuestionId::CalibrationDiffers), k.calibration);
    EXPECT_EQ(answer(QuestionId::UnrecognisedChip), k.unrecognised);
    // No box agrees to anything else.
    EXPECT_EQ(answer(QuestionId::Notice), MsgAnswer::No);
    EXPECT_EQ(answer(QuestionId::CodeProtection), MsgAnswer::No);
  }
}

}  // namespace
}  // namespace burnwell

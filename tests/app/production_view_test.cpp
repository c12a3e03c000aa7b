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

// Every question has its own consent; without it the safe answer: the blank
// check stops at a used chip, the chip keeps its factory calibration, and a
// chip the board does not recognise is left alone.
TEST(ProductionView, ConsentPerQuestionWithSafeDefaults) {
  RunSettings base;
  base.calInsertStyle = 0;  // the main window asks; nobody can at N boards
  base.ignoreBlankCheck = true;
  const struct {
    const char* name;
    ProductionConsent consent;
    bool ignoreBlank;
    int calStyle;
    bool yes;
    bool exact;
  } cases[] = {
      {"none", {}, false, 1, false, true},
      {"not blank", {true, false, false}, true, 1, false, true},
      {"calibration", {false, true, false}, false, 2, false, true},
      {"unrecognised with not blank", {true, false, true}, true, 1, true, true},
      {"unrecognised alone", {false, false, true}, false, 1, false, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const ConsentSettings c = ApplyConsent(base, k.consent);
    EXPECT_EQ(c.settings.ignoreBlankCheck, k.ignoreBlank);
    EXPECT_EQ(c.settings.calInsertStyle, k.calStyle);
    EXPECT_EQ(c.yes, k.yes);
    EXPECT_EQ(ConsentIsExact(k.consent), k.exact);
  }
}

}  // namespace
}  // namespace burnwell

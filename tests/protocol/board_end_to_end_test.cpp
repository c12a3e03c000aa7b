// Whole operations against the virtual board, through one board session:
// program, verify and read back one chip of each family and a BIT14_F chip,
// blank check and erase with the calibration rewrite, chips without program
// memory or EEPROM, Auto Program and quick mode.
#include <gtest/gtest.h>

#include <ostream>

#include "tests/protocol/session_e2e.h"

namespace burnwell::testing {
namespace {

struct FamilyCase {
  const char* name;
  const char* chip;       // from the shipped chip file; "" = the test's definition
  ChipDefinition define;  // used when chip is ""
  int calibration;        // the chip's factory calibration word, -1 none
  const char* complete;
};
// Test listings show the case by its name, not its bytes.
void PrintTo(const FamilyCase& c, std::ostream* os) { *os << c.name; }


class RoundTrip : public SessionE2E, public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(RoundTrip, ProgramVerifyReadBack) {
  const FamilyCase& k = GetParam();
  if (*k.chip)
    Select(k.chip);
  else
    Define(k.define);
  InsertBlankChip(k.calibration);
  PatternImage(k.calibration);
  const MemoryImage programmed = image();
  // A calibration word counts as "not blank": agree to erase and program.
  if (k.calibration >= 0) rec().answers = {MsgAnswer::Yes};

  Run(Operation::Program);
  EXPECT_EQ(rec().lastQuestion(), k.complete);
  EXPECT_EQ(Kind(), "done") << Last().conclusion;
  EXPECT_TRUE(Idle());

  Run(Operation::Verify);
  EXPECT_EQ(rec().lastQuestion(), "Data verified");
  EXPECT_EQ(Kind(), "done");

  Run(Operation::Read);
  EXPECT_EQ(Kind(), "done");
  const MemoryImage& read = image();
  EXPECT_EQ(read.RomWords, programmed.RomWords);
  EXPECT_EQ(read.EepromBytes, programmed.EepromBytes);
  EXPECT_EQ(read.IdDigits, programmed.IdDigits);
  for (int w = 1; w <= chip.FuseCount; ++w) EXPECT_EQ(read.FuseWords[w], programmed.FuseWords[w]) << w;
  EXPECT_TRUE(read.DataChanged);
  EXPECT_EQ(rec().statusLine, "Ready");
}

ChipDefinition Bit14FWithEeprom() {
  ChipDefinition d = Bit14FChip();
  d.ROMsize = 0x1000;
  d.EEPROMsize = 0x100;
  return d;
}

INSTANTIATE_TEST_SUITE_P(
    Families, RoundTrip,
    ::testing::Values(FamilyCase{"mid_range", "16F628A", {}, -1, "Programming complete."},
                      FamilyCase{"pic18", "18F452", {}, -1, "Programming complete"},
                      FamilyCase{"baseline_with_calibration", "12F508", {}, 0x0C5A, "Programming complete."},
                      FamilyCase{"baseline_id_after_rom", "16F54", {}, -1, "Programming complete."},
                      FamilyCase{"bit14f_with_eeprom", "", Bit14FWithEeprom(), -1, "Programming complete."},
                      FamilyCase{"bit14f_no_eeprom", "16F73", {}, -1, "Programming complete."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionE2E, CalibrationChipKeepsItsOwnValue) {
  Select("12F629");
  ASSERT_TRUE(chip.CALword);
  InsertBlankChip(0x3480);
  PatternImage(0x3412);  // the file carries another calibration value
  rec().answers = {MsgAnswer::Yes};
  Run(Operation::Program);
  EXPECT_EQ(Kind(), "done") << Last().conclusion;
  // Insert Original Into File (the default style) put the chip's value into the data.
  EXPECT_EQ(image().RomWords.back(), 0x3480);
  EXPECT_EQ(board().Chip().calibration & 0x3FFF, 0x3480);
}

TEST_F(SessionE2E, BlankCheckThenEraseRewritesCalibrationAndBandgap) {
  Select("12F629");
  ASSERT_TRUE(chip.BandGap);
  InsertBlankChip(0x3480);
  board().Chip().config[0] = 0x1184;  // bandgap bits 01 and some fuses programmed
  board().Chip().SetRom(5, 0x0000);

  Run(Operation::BlankCheck);
  EXPECT_EQ(rec().lastQuestion(),
            "Blank Results: \r\rROM = Not Erased\rEEPROM = Erased\rID = Erased\rFuse = Not Erased");

  Run(Operation::Erase);
  EXPECT_EQ(rec().lastQuestion(), "Chip has been erased");
  EXPECT_EQ(board().Chip().calibration, 0x3480);                                       // calibration back
  EXPECT_EQ(board().Chip().config[0], (chip.FUSEblank[1] & 0x0FFF) | 0x1000);  // blank word, chip's bandgap
  EXPECT_EQ(board().Chip().rom[5], 0xFFFF);

  Run(Operation::BlankCheck);
  EXPECT_EQ(rec().lastQuestion(),
            "Blank Results: \r\rROM = Erased (except calibration ROM)\rEEPROM = Erased\rID = Erased\rFuse = Erased");
  EXPECT_EQ(engine().lastBlankFlags(), 16);
  ASSERT_TRUE(Last().blank);
  EXPECT_TRUE(Last().blank->calibrationOnly);
}

TEST_F(SessionE2E, ChipWithoutEeprom) {
  Select("12F508");
  ASSERT_EQ(chip.EEPROMsize, 0);
  InsertBlankChip(0x0C22);
  PatternImage(0x0C22);
  rec().answers = {MsgAnswer::Yes};
  Run(Operation::Program);
  EXPECT_EQ(rec().lastQuestion(), "Programming complete.");
  EXPECT_EQ(board().CommandCount(0x08), 0);  // no EEPROM phase
  EXPECT_EQ(board().CommandCount(0x0C), 0);
}

TEST_F(SessionE2E, ChipWithoutProgramMemory) {
  ChipDefinition d = MidRangeChip();
  d.ChipName = "24C04";
  d.ROMsize = 0;
  d.EEPROMsize = 0x200;
  d.ChipID = 0xFFFF;
  Define(d);
  InsertBlankChip();
  image().EepromBytes.assign(0x200, 0xFF);
  for (size_t e = 0; e < 0x180; ++e) image().EepromBytes[e] = static_cast<uint8_t>(e);
  image().FuseWords[1] = 0x3F00;

  Run(Operation::Program);
  EXPECT_EQ(rec().lastQuestion(), "Programming complete.");
  EXPECT_EQ(board().CommandCount(0x09), 0);  // no ID or configuration words
  Run(Operation::Verify);
  EXPECT_EQ(rec().lastQuestion(), "Data verified");
  const auto eeprom = image().EepromBytes;
  Run(Operation::Read);
  EXPECT_EQ(image().EepromBytes, eeprom);
  EXPECT_TRUE(image().RomWords.empty());
  EXPECT_EQ(board().CommandCount(0x0B), 0);

  Run(Operation::Erase);
  EXPECT_EQ(rec().lastQuestion(), "Chip has been erased");
  EXPECT_EQ(board().Chip().eeprom[0x17F], 0xFF);
}

TEST_F(SessionE2E, ReadChipInfoAndCalibration) {
  Select("16F628A");
  InsertBlankChip(0x3455);
  board().Chip().revision = 3;
  Run(Operation::ChipId);
  EXPECT_EQ(rec().lastQuestion(), "[16F628A]   Version 3\r\rChip ID = 1060");
  Run(Operation::ReadCalibration);
  EXPECT_EQ(rec().oscal, "55");
  EXPECT_EQ(Kind(), "done");
}

TEST_F(SessionE2E, DebugVectorWriteThenRead) {
  Select("18F452");
  InsertBlankChip();
  // The debug dialog's bytes for address 0x0012 (GOTO 0x0012).
  Apply();
  ASSERT_TRUE(engine().beginWriteDebug(chip, chip.ChipName, {0xF0, 0x00, 0x09}));
  EXPECT_TRUE(rig().run()) << rig().transcript();
  EXPECT_EQ(rec().lastQuestion(), "QBasic Vector programmed");
  Run(Operation::ReadDebug);
  EXPECT_EQ(rec().lastQuestion(), "Debug Vector\r\r0x EF 09 F0 00");
}

TEST_F(SessionE2E, AutoProgramTwoChipsThenCancel) {
  Select("16F628A");
  InsertBlankChip();
  PatternImage();
  rec().onChipInserted = [this] { ProgramInsertedChip(); };
  EXPECT_TRUE(Begin(Operation::AutoProgram));
  rig().run();  // the first chip is already in the socket: programmed, then wait for its removal
  ExpectSocketWait(0x13);
  EXPECT_EQ(rec().autoStatus, "Waiting for chip removal...");
  EXPECT_EQ(board().Chip().rom[0], image().RomWords[0]);
  EXPECT_EQ(DoneRuns(Operation::Program), 1);

  board().RemoveChip();
  rig().run();
  ExpectSocketWait(0x12);
  EXPECT_EQ(rec().statusLine, "Waiting for chip insertion...");
  vboard::SimChip second = vboard::SimChip::Blank(0x1060);
  board().InsertChip(second);
  rig().run();
  ExpectSocketWait(0x13);
  EXPECT_EQ(board().Chip().rom[1], image().RomWords[1]);
  EXPECT_EQ(board().CommandCount(0x07), 2);
  EXPECT_TRUE(rec().questions.empty());  // no completion messages in the loop
  EXPECT_EQ(DoneRuns(Operation::Program), 2);

  engine().cancel();
  rig().run();
  EXPECT_FALSE(engine().autoProgramOn());
  EXPECT_EQ(rec().statusLine, "R340-S board connected");
  EXPECT_TRUE(Idle());

  // A chip that fails ends its run as a mismatch; the loop goes on.
  board().RemoveChip();
  board().InsertChip(vboard::SimChip::Blank(0x1060));
  board().FailProgramAt(0x10);
  EXPECT_TRUE(Begin(Operation::AutoProgram));
  rig().run();
  EXPECT_EQ(DoneRuns(Operation::Program), 0);
  ASSERT_FALSE(rec().outcomes.empty());
  EXPECT_EQ(rec().outcomes.front().operation, Operation::Program);
  EXPECT_EQ(rec().outcomes.front().kind, OutcomeKind::Mismatch);
  EXPECT_TRUE(engine().autoProgramOn());
  engine().cancel();
  rig().run();
}

TEST_F(SessionE2E, QuickModeProgramRunEndsTheProgram) {
  Select("16F628A");
  InsertBlankChip();
  PatternImage();
  settings.quickMode = true;
  Reset();
  rig().run();  // until the board has identified itself
  EXPECT_EQ(rec().statusLine, "R340-S board connected");
  EXPECT_EQ(rec().boardsConnected, 2);  // the front starts its one-shot run from here
  EXPECT_EQ(rec().quickRunsEnded, 0);
  Run(Operation::Program);
  EXPECT_EQ(board().CommandCount(0x07), 1);
  EXPECT_EQ(rec().quickRunsEnded, 1);
  EXPECT_TRUE(rec().questions.empty());
  EXPECT_TRUE(Idle());
}

TEST_F(SessionE2E, QuickModeEndsQuietlyOnReceiveError) {
  Select("16F628A");
  InsertBlankChip();
  PatternImage();
  settings.quickMode = true;
  std::vector<uint8_t> wrong(27, 0xFF);
  wrong[0] = 'Z';
  board().ReplaceReply(0x0D, wrong);
  Begin(Operation::Program);
  rig().run();
  EXPECT_EQ(rec().quickRunsEnded, 1);
  EXPECT_TRUE(rec().questions.empty());
}

}  // namespace
}  // namespace burnwell::testing

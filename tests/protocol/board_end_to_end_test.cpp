// Whole operations against the virtual board: program, verify and read back
// one chip of each family and a BIT14_F chip, blank check and erase with the
// calibration rewrite, chips without program memory or EEPROM, Auto Program
// and quick mode.
#include <gtest/gtest.h>

#include <ostream>

#include "tests/protocol/board_e2e.h"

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


class RoundTrip : public BoardE2E, public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(RoundTrip, ProgramVerifyReadBack) {
  const FamilyCase& k = GetParam();
  if (*k.chip)
    Select(k.chip);
  else
    Define(k.define);
  InsertBlankChip(k.calibration);
  PatternImage(k.calibration);
  const MemoryImage programmed = c().image();
  // A calibration word counts as "not blank": agree to erase and program.
  if (k.calibration >= 0) op().answers = {MsgAnswer::Yes};

  Run(&Controller::ProgButtClick);
  EXPECT_EQ(op().lastMessage(), k.complete);
  EXPECT_EQ(Kind(), "done") << c().lastOutcome()->conclusion;
  EXPECT_TRUE(Idle());

  Run(&Controller::VerfButtClick);
  EXPECT_EQ(op().lastMessage(), "Data verified");
  EXPECT_EQ(Kind(), "done");

  Run(&Controller::ReadButtClick);
  EXPECT_EQ(Kind(), "done");
  const MemoryImage& read = c().image();
  EXPECT_EQ(read.RomWords, programmed.RomWords);
  EXPECT_EQ(read.EepromBytes, programmed.EepromBytes);
  EXPECT_EQ(read.IdDigits, programmed.IdDigits);
  for (int w = 1; w <= c().chip().FuseCount; ++w) EXPECT_EQ(read.FuseWords[w], programmed.FuseWords[w]) << w;
  EXPECT_TRUE(read.DataChanged);
  EXPECT_EQ(c().view().statusText, "Ready");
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

TEST_F(BoardE2E, CalibrationChipKeepsItsOwnValue) {
  Select("12F629");
  ASSERT_TRUE(c().chip().CALword);
  InsertBlankChip(0x3480);
  PatternImage(0x3412);  // the file carries another calibration value
  op().answers = {MsgAnswer::Yes};
  Run(&Controller::ProgButtClick);
  EXPECT_EQ(Kind(), "done") << c().lastOutcome()->conclusion;
  // Insert Original Into File (the default style) put the chip's value into the data.
  EXPECT_EQ(c().image().RomWords.back(), 0x3480);
  EXPECT_EQ(board().Chip().calibration & 0x3FFF, 0x3480);
}

TEST_F(BoardE2E, BlankCheckThenEraseRewritesCalibrationAndBandgap) {
  Select("12F629");
  ASSERT_TRUE(c().chip().BandGap);
  InsertBlankChip(0x3480);
  board().Chip().config[0] = 0x1184;  // bandgap bits 01 and some fuses programmed
  board().Chip().SetRom(5, 0x0000);

  op().dialogResults = {{"erase", true}};
  Run(&Controller::BlankButtClick);
  EXPECT_EQ(op().lastMessage(),
            "Blank Results: \r\rROM = Not Erased\rEEPROM = Erased\rID = Erased\rFuse = Not Erased");

  op().onDialog = [&](const std::string&) { c().eraseDialog().eraseChip = true; };
  op().dialogResults = {{"erase", true}};
  op().answers = {MsgAnswer::Yes};
  Run(&Controller::BlankButtClick);
  EXPECT_EQ(op().lastMessage(), "Chip has been erased");
  EXPECT_EQ(board().Chip().calibration, 0x3480);                                       // calibration back
  EXPECT_EQ(board().Chip().config[0], (c().chip().FUSEblank[1] & 0x0FFF) | 0x1000);  // blank word, chip's bandgap
  EXPECT_EQ(board().Chip().rom[5], 0xFFFF);

  op().onDialog = nullptr;
  op().dialogResults = {{"erase", true}};
  Run(&Controller::BlankButtClick);
  EXPECT_EQ(op().lastMessage(),
            "Blank Results: \r\rROM = Erased (except calibration ROM)\rEEPROM = Erased\rID = Erased\rFuse = Erased");
  EXPECT_EQ(c().engine().lastBlankFlags(), 16);
  ASSERT_TRUE(c().lastOutcome() && c().lastOutcome()->blank);
  EXPECT_TRUE(c().lastOutcome()->blank->calibrationOnly);
}

TEST_F(BoardE2E, ChipWithoutEeprom) {
  Select("12F508");
  ASSERT_EQ(c().chip().EEPROMsize, 0);
  InsertBlankChip(0x0C22);
  PatternImage(0x0C22);
  op().answers = {MsgAnswer::Yes};
  Run(&Controller::ProgButtClick);
  EXPECT_EQ(op().lastMessage(), "Programming complete.");
  EXPECT_EQ(board().CommandCount(0x08), 0);  // no EEPROM phase
  EXPECT_EQ(board().CommandCount(0x0C), 0);
}

TEST_F(BoardE2E, ChipWithoutProgramMemory) {
  ChipDefinition d = MidRangeChip();
  d.ChipName = "24C04";
  d.ROMsize = 0;
  d.EEPROMsize = 0x200;
  d.ChipID = 0xFFFF;
  Define(d);
  InsertBlankChip();
  c().image().EepromBytes.assign(0x200, 0xFF);
  for (size_t e = 0; e < 0x180; ++e) c().image().EepromBytes[e] = static_cast<uint8_t>(e);
  c().image().FuseWords[1] = 0x3F00;

  Run(&Controller::ProgButtClick);
  EXPECT_EQ(op().lastMessage(), "Programming complete.");
  EXPECT_EQ(board().CommandCount(0x09), 0);  // no ID or configuration words
  Run(&Controller::VerfButtClick);
  EXPECT_EQ(op().lastMessage(), "Data verified");
  const auto eeprom = c().image().EepromBytes;
  Run(&Controller::ReadButtClick);
  EXPECT_EQ(c().image().EepromBytes, eeprom);
  EXPECT_TRUE(c().image().RomWords.empty());
  EXPECT_EQ(board().CommandCount(0x0B), 0);

  op().onDialog = [&](const std::string&) { c().eraseDialog().eraseChip = true; };
  op().dialogResults = {{"erase", true}};
  op().answers = {MsgAnswer::Yes};
  Run(&Controller::BlankButtClick);
  EXPECT_EQ(op().lastMessage(), "Chip has been erased");
  EXPECT_EQ(board().Chip().eeprom[0x17F], 0xFF);
}

TEST_F(BoardE2E, ReadChipInfoAndCalibration) {
  Select("16F628A");
  InsertBlankChip(0x3455);
  board().Chip().revision = 3;
  Run(&Controller::ReadChipID1Click);
  EXPECT_EQ(op().lastMessage(), "[16F628A]   Version 3\r\rChip ID = 1060");
  c().calibration().dialog().panelEnabled = false;
  Run([](Controller& k) { k.calibration().ReadCalibrationAndBG(); });
  EXPECT_EQ(c().calibration().dialog().oscal, "55");
  EXPECT_TRUE(c().calibration().dialog().panelEnabled);
}

TEST_F(BoardE2E, DebugVectorWriteThenRead) {
  Select("18F452");
  InsertBlankChip();
  op().onDialog = [&](const std::string&) { c().debugVector().dialog().address = "0012"; };
  op().dialogResults = {{"debug", true}};
  op().answers = {MsgAnswer::Yes};
  Run([](Controller& k) { k.debugVector().WriteDebugClick(); });
  EXPECT_EQ(op().lastMessage(), "QBasic Vector programmed");
  Run([](Controller& k) { k.debugVector().ReadDebugClick(); });
  EXPECT_EQ(op().lastMessage(), "Debug Vector\r\r0x EF 09 F0 00");
}

TEST_F(BoardE2E, AutoProgramTwoChipsThenCancel) {
  Select("16F628A");
  InsertBlankChip();
  PatternImage();
  c().AutoProgramClick();
  rig().run();  // the first chip is already in the socket: programmed, then wait for its removal
  ExpectSocketWait(0x13);
  EXPECT_EQ(c().view().flyStatusText, "Waiting for chip removal...");
  EXPECT_EQ(board().Chip().rom[0], c().image().RomWords[0]);
  EXPECT_TRUE(c().view().flyCountsVisible);
  EXPECT_EQ(c().view().autoPassed, 1);
  EXPECT_EQ(c().view().autoFailed, 0);

  board().RemoveChip();
  rig().run();
  ExpectSocketWait(0x12);
  EXPECT_EQ(c().view().statusText, "Waiting for chip insertion...");
  vboard::SimChip second = vboard::SimChip::Blank(0x1060);
  board().InsertChip(second);
  rig().run();
  ExpectSocketWait(0x13);
  EXPECT_EQ(board().Chip().rom[1], c().image().RomWords[1]);
  EXPECT_EQ(board().CommandCount(0x07), 2);
  EXPECT_TRUE(op().messages.empty());  // no completion messages in the loop
  EXPECT_EQ(c().view().autoPassed, 2);
  EXPECT_EQ(c().view().autoFailed, 0);

  c().CanButtClick();
  rig().run();
  EXPECT_FALSE(c().app().AutoProgramOn);
  EXPECT_TRUE(c().view().flyButtonsVisible);
  EXPECT_TRUE(c().view().flyCountsVisible);  // the session's counts stay in view
  EXPECT_EQ(c().view().autoPassed, 2);
  EXPECT_EQ(c().view().statusText, "R340-S board connected");
  EXPECT_TRUE(Idle());

  // Switched on again, the loop counts from 0; a chip that fails counts as failed.
  board().RemoveChip();
  board().InsertChip(vboard::SimChip::Blank(0x1060));
  board().FailProgramAt(0x10);
  c().AutoProgramClick();
  EXPECT_EQ(c().view().autoPassed, 0);
  rig().run();
  EXPECT_EQ(c().view().autoPassed, 0);
  EXPECT_EQ(c().view().autoFailed, 1);
  c().CanButtClick();
  rig().run();
}

TEST_F(BoardE2E, QuickModeProgramsOnceAndCloses) {
  Select("16F628A");
  InsertBlankChip();
  PatternImage();
  c().app().QuickMode = true;
  c().ports().ResetProgrammer();
  rig().run();  // until the board has identified itself
  EXPECT_EQ(c().view().statusText, "R340-S board connected");
  EXPECT_EQ(board().CommandCount(0x07), 0);
  rig().advance(999);
  EXPECT_FALSE(c().OperationRunning());
  rig().advance(1);  // a second later the Program command starts
  EXPECT_TRUE(c().OperationRunning());
  rig().run();
  EXPECT_EQ(board().CommandCount(0x07), 1);
  EXPECT_EQ(op().closeRequests, 1);
  EXPECT_TRUE(op().messages.empty());
  EXPECT_TRUE(Idle());
}

TEST_F(BoardE2E, QuickModeClosesOnReceiveError) {
  Select("16F628A");
  InsertBlankChip();
  PatternImage();
  c().app().QuickMode = true;
  std::vector<uint8_t> wrong(27, 0xFF);
  wrong[0] = 'Z';
  board().ReplaceReply(0x0D, wrong);
  c().ports().ResetProgrammer();
  rig().run();
  rig().advance(1000);  // programming starts a second after the board connected
  rig().run();
  EXPECT_EQ(op().closeRequests, 1);
  EXPECT_TRUE(op().messages.empty());
}

}  // namespace
}  // namespace burnwell::testing

// The ROM read-back after programming against the virtual board: a byte
// changed on its way to the board lands in the chip unnoticed by the board,
// which checks each word against what it received. Without the read-back the
// run ends done with a wrong chip; with it the run ends as a mismatch.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/hex_text.h"
#include "tests/protocol/session_e2e.h"

namespace burnwell::testing {
namespace {

struct FlipCase {
  const char* name;
  const char* chip;
  bool verify;
  const char* kind;       // the outcome
  bool chipHoldsImage;    // what the board's memory says afterwards
};

class HostByteFlipped : public SessionE2E, public ::testing::WithParamInterface<FlipCase> {};

TEST_P(HostByteFlipped, InTheRomData) {
  const FlipCase& k = GetParam();
  Select(k.chip);
  InsertBlankChip();
  PatternImage();
  settings.verifyAfterProgram = k.verify;
  // The low byte of word 2: the 0x07 command's two count bytes, then words high byte first.
  board().FlipHostByteAfter(0x07, 2 + 2 * 2 + 2, 0x04);
  Run(Operation::Program);
  ASSERT_EQ(board().LineFlips(), 1);
  EXPECT_EQ(Kind(), k.kind) << Last().conclusion;
  const uint16_t mask = chip.is16Bit() ? 0xFFFF : static_cast<uint16_t>(chip.ROMblank);
  EXPECT_EQ((board().Chip().rom[2] & mask) == image().RomWords[2], k.chipHoldsImage);
  EXPECT_EQ(Last().verified, std::string(k.kind) == "done" && k.verify);
  // Whatever the read-back found, the chip was written to.
  EXPECT_TRUE(Last().written);
  if (std::string(k.kind) == "mismatch") {
    const int good = image().RomWords[2];
    const int bad = good ^ 0x04;
    ASSERT_TRUE(Last().mismatch);
    EXPECT_EQ(Last().mismatch->area, MemoryArea::Rom);
    EXPECT_EQ(Last().mismatch->address, 2);
    EXPECT_EQ(Last().mismatch->expected, good);
    EXPECT_EQ(Last().mismatch->actual, bad);
    EXPECT_EQ(rec().lastQuestion(), "ROM error at 0x0002\r\rGood 0x" + HexN(static_cast<unsigned>(good), 4) + "\rBad 0x" +
                                      HexN(static_cast<unsigned>(bad), 4));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cores, HostByteFlipped,
    ::testing::Values(
        // The fault: done, and the chip holds another word.
        FlipCase{"MidRangeWithoutReadBack", "16F628A", false, "done", false},
        FlipCase{"MidRangeWithReadBack", "16F628A", true, "mismatch", false},
        FlipCase{"BaselineWithReadBack", "16F54", true, "mismatch", false},
        // 16-bit cores read the ROM back in their own sequence, setting or not.
        FlipCase{"Pic18WithoutTheSetting", "18F452", false, "mismatch", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionE2E, Pic18ReadsTheRomBackOnce) {
  Select("18F452");
  InsertBlankChip();
  PatternImage();
  Run(Operation::Program);
  EXPECT_EQ(Kind(), "done") << Last().conclusion;
  EXPECT_TRUE(Last().verified);
  EXPECT_EQ(board().CommandCount(0x0B), 1);
}

// Whether a run sent anything that changes the chip is a fact of its
// outcome (a serial number goes back to its lot only when nothing was).
TEST_F(SessionE2E, OnlyCommandsThatChangeTheChipMakeAnOutcomeWritten) {
  Select("16F628A");
  InsertBlankChip();
  PatternImage();
  const struct {
    Operation op;
    bool written;
  } runs[] = {{Operation::BlankCheck, false}, {Operation::ChipId, false}, {Operation::Program, true},
              {Operation::Verify, false},     {Operation::Read, false},   {Operation::Erase, true}};
  for (const auto& r : runs) {
    SCOPED_TRACE(OperationName(r.op));
    Run(r.op);
    EXPECT_EQ(Kind(), "done") << Last().conclusion;
    EXPECT_EQ(Last().written, r.written);
  }
}

TEST_F(SessionE2E, ReadBackTakesOneStepOfItsOwn) {
  Select("16F628A");
  InsertBlankChip();
  PatternImage();
  Run(Operation::Program);
  EXPECT_EQ(Kind(), "done") << Last().conclusion;
  EXPECT_TRUE(Last().verified);
  EXPECT_EQ(board().CommandCount(0x0B), 1);
  EXPECT_EQ(rec().lastQuestion(), "Programming complete.");
  // Switched off: the sequence as before, no read-back and nothing verified.
  settings.verifyAfterProgram = false;
  InsertBlankChip();
  Run(Operation::Program);
  EXPECT_EQ(Kind(), "done");
  EXPECT_FALSE(Last().verified);
  EXPECT_EQ(board().CommandCount(0x0B), 1);
}

}  // namespace
}  // namespace burnwell::testing

namespace burnwell::testing {
namespace {

// A 16-bit chip's configuration words are checked from the read-back after
// they are written; a read-back cut short (bytes lost on the line) must not
// end the run done.
TEST_F(SessionE2E, Pic18ConfigurationReadBackCutShortIsNoSuccess) {
  Select("18F452");
  InsertBlankChip();
  PatternImage();
  // The third configuration read of the run: after the configuration words.
  std::vector<uint8_t> shortReply(20, 0xFF);
  shortReply[0] = 'C';
  board().ReplaceReply(0x0D, shortReply, 3);
  Run(Operation::Program);
  EXPECT_EQ(board().CommandCount(0x11), 1);
  EXPECT_NE(Kind(), "done");
  EXPECT_FALSE(Last().verified);
}

// Auto Program: each chip's blank check stands on its own. A chip that was
// not blank must not make the next, blank one look written (asked about,
// erased, and reported not blank).
TEST_F(SessionE2E, AutoProgramNextChipIsCheckedAfresh) {
  Select("16F628A");
  InsertBlankChip();
  PatternImage();
  board().Chip().SetRom(5, 0x0000);  // the first chip holds something
  rec().answers = {MsgAnswer::Yes};  // erase and program it
  // Each chip inserted is programmed, as a front does.
  rec().onChipInserted = [this] { ProgramInsertedChip(); };
  EXPECT_TRUE(Begin(Operation::AutoProgram));
  rig().run();
  ExpectSocketWait(0x13);
  EXPECT_EQ(board().CommandCount(0x0E), 1);
  board().RemoveChip();
  rig().run();
  InsertBlankChip();
  board().InsertChip(board().Chip());
  rig().run();
  ExpectSocketWait(0x13);
  EXPECT_EQ(board().CommandCount(0x07), 2);
  EXPECT_EQ(board().CommandCount(0x0E), 1) << "the blank second chip was erased";
  ASSERT_TRUE(Last().blank);
  EXPECT_TRUE(Last().blank->rom);
  EXPECT_EQ(DoneRuns(Operation::Program), 2);
  engine().cancel();
  rig().run();
}

}  // namespace
}  // namespace burnwell::testing

namespace burnwell::testing {
namespace {

// The board answers an erase with 'Y' whatever the chip did: a chip that
// cannot be erased (one-time programmable, in the socket of a flash chip's
// definition) was reported erased. With the check the run ends as a mismatch.
struct EraseCase {
  const char* name;
  const char* chip;
  bool check;
  bool otp;
  const char* kind;
  const char* message;
};

class EraseChecked : public SessionE2E, public ::testing::WithParamInterface<EraseCase> {};

TEST_P(EraseChecked, ChipBlankAfterwards) {
  const EraseCase& k = GetParam();
  Select(k.chip);
  InsertBlankChip(chip.CALword ? 0x3480 : -1);
  board().Chip().SetRom(5, 0x0000);
  board().Chip().config[0] = 0x0004;
  board().Chip().flash = !k.otp;
  settings.verifyAfterProgram = k.check;
  Run(Operation::Erase);
  EXPECT_EQ(Kind(), k.kind);
  EXPECT_EQ(rec().lastQuestion(), k.message);
  EXPECT_EQ(board().CommandCount(0x0F), k.check ? 1 : 0);  // the ROM blank check after the erase
  EXPECT_EQ(Last().verified, k.check && !k.otp);
  if (k.check && k.otp) {
    ASSERT_TRUE(Last().mismatch);
    EXPECT_EQ(Last().mismatch->area, MemoryArea::Rom);
    ASSERT_TRUE(Last().blank);
    EXPECT_FALSE(Last().blank->rom);
    EXPECT_FALSE(Last().blank->config);
  }
  EXPECT_TRUE(Idle());
}

INSTANTIATE_TEST_SUITE_P(
    Chips, EraseChecked,
    ::testing::Values(
        // The fault: reported erased, the chip still holds its data.
        EraseCase{"NotErasedUnchecked", "16F628A", false, true, "done", "Chip has been erased"},
        EraseCase{"NotErasedChecked", "16F628A", true, true, "mismatch",
                  "The chip did not erase.\r\rROM = Not Erased\rEEPROM = Erased\rID = Erased\rFuse = Not Erased"},
        EraseCase{"ErasedChecked", "16F628A", true, false, "done", "Chip has been erased"},
        // The calibration word put back after the erase is no leftover.
        EraseCase{"CalibrationChipChecked", "12F629", true, false, "done", "Chip has been erased"},
        EraseCase{"Pic18Checked", "18F452", true, false, "done", "Chip has been erased"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace burnwell::testing

namespace burnwell::testing {
namespace {

// A chip without program memory: its EEPROM is checked after the erase.
TEST_F(SessionE2E, EepromOnlyChipIsCheckedAfterTheErase) {
  ChipDefinition d = MidRangeChip();
  d.ChipName = "24C04";
  d.ROMsize = 0;
  d.EEPROMsize = 0x200;
  d.ChipID = 0xFFFF;
  Define(d);
  for (const bool erasable : {true, false}) {
    SCOPED_TRACE(erasable ? "erasable" : "one-time");
    InsertBlankChip();
    board().Chip().SetEeprom(0x17F, 0x00);
    board().Chip().flash = erasable;
    Run(Operation::Erase);
    EXPECT_EQ(Kind(), erasable ? "done" : "mismatch");
    EXPECT_EQ(rec().lastQuestion(), erasable ? "Chip has been erased" : "The chip did not erase.\r\r\rEEPROM = Not Erased");
    EXPECT_EQ(Last().verified, erasable);
    EXPECT_TRUE(Idle());
  }
  EXPECT_EQ(board().CommandCount(0x10), 2);
}

}  // namespace
}  // namespace burnwell::testing

// The ROM read-back after programming, against a hand-played board: where it
// sits in each core's sequence, what it compares, and how a difference ends
// the run. (With the read-back off the sequences are those of program_test.)
#include <gtest/gtest.h>

#include "tests/protocol/engine_fixture.h"

namespace burnwell::testing {
namespace {

struct Readback : EngineFixture {
  Readback() { settings.verifyAfterProgram = true; }

  // Words [from, to) as the ROM stream carries them; `image` words where the image has them, else `blank`.
  Bytes Words(int from, int to, int blank) {
    Bytes out;
    for (int a = from; a < to; ++a) {
      const auto at = static_cast<size_t>(a);
      const int w = at < image.RomWords.size() ? image.RomWords[at] : blank;
      out.push_back(static_cast<uint8_t>(w >> 8));
      out.push_back(static_cast<uint8_t>(w));
    }
    return out;
  }
  Bytes Eeprom() { return Bytes(image.EepromBytes.begin(), image.EepromBytes.end()); }
  Bytes IdConfig(std::initializer_list<int> idValues) {
    Bytes out = B({0x09, '0', '0'});
    for (int v : idValues) out.push_back(static_cast<uint8_t>(v));
    for (size_t k = 1; k <= 7; ++k) out = out + B({image.FuseWords[k] & 0xFF, image.FuseWords[k] >> 8});
    return out;
  }
  void SmallImage(int words, int bytes) {
    image.RomWords.assign(static_cast<size_t>(chip.ROMsize), static_cast<uint16_t>(chip.ROMblank));
    for (int a = 0; a < words; ++a) image.RomWords[static_cast<size_t>(a)] = static_cast<uint16_t>(0x0100 + a);
    image.EepromBytes.assign(static_cast<size_t>(chip.EEPROMsize), 0xFF);
    for (int e = 0; e < bytes; ++e) image.EepromBytes[static_cast<size_t>(e)] = static_cast<uint8_t>(e + 1);
  }
  // From the Program command to the end of the blank check of a blank 12/14-bit chip.
  void StartToBlankChecked(const Bytes& config) {
    Start(Operation::Program);
    ASSERT_TRUE(Running());
    Handshake(config);
    Exchange(B({0x04}), S("V"));
    Exchange(B({0x0F, chip.ROMblank >> 8}), S("BY"));
    Exchange(B({0x06}), S("V"));
    Exchange(B({0x10}), S("Y"));
    Exchange(B({0x05}), S("v"));
  }
  // ROM programming of the first `words` words (a multiple of 16), answered 'Y' ... 'P'.
  void ProgramRom(int words, const Bytes& voltages = B({0x04})) {
    Exchange(voltages, S("V"));
    Exchange(B({0x07, words >> 8, words & 0xFF}), S("Y"));
    for (int a = 0; a < words; a += 16) Exchange(Words(a, a + 16, chip.ROMblank), S(a + 16 < words ? "Y" : "P"));
  }
  void ProgramEeprom(int bytes) {
    Exchange(B({0x06}), S("V"));
    Exchange(B({0x08, bytes >> 8, bytes & 0xFF}), S("Y"));
    for (int e = 0; e < bytes; e += 2) Exchange(B({e + 1, e + 2}), S(e + 2 < bytes ? "Y" : "P"));
  }
};

TEST_F(Readback, MidRangeReadsRomBackBeforeIdAndConfiguration) {
  Use(WithTraits(MakeChip("16F628A", BIT14_B, 0x3FFF, 0x40, 0x10, {0x3FFF}),
                 {.powerSequence = 2, .programDelay = 5, .eraseMode = 2, .chipId = 0x1060}));
  settings.verifyAfterProgram = true;
  SmallImage(0x20, 4);
  image.FuseWords[1] = 0x3F31;
  image.IdDigits = "12AB";
  StartToBlankChecked(ConfigReply(0x1062, "FFFF", {0x3FFF}));
  ProgramRom(0x20);
  ProgramEeprom(4);
  Exchange(B({0x06}), S("V"));  // EEPROM read-back, as before
  Exchange(B({0x0C}), Eeprom());
  // The whole program memory, read back as Verify reads it.
  Exchange(B({0x06}), S("V"));
  EXPECT_EQ(rec.statusLine, "Verifying ROM...");
  Exchange(B({0x0B}), Words(0, 0x40, 0x3FFF));
  // Then the ID and configuration words, as before.
  Exchange(B({0x06}), S("V"));
  Exchange(IdConfig({1, 2, 10, 11, 15, 15, 15, 15}), S("Y"));
  Exchange(B({0x05}), S("v"));
  Exchange(B({0x04}), S("V"));
  Exchange(B({0x0D}), ConfigReply(0x1062, "12AB", {0x3F31}));
  Exchange(B({0x05}), S("v"));
  EXPECT_EQ(rec.lastQuestion(), "Programming complete.");
  Exchange(B({0x01}), S("Q"));
  EXPECT_FALSE(Running());
  EXPECT_EQ(Last().kind, OutcomeKind::Done);
  EXPECT_TRUE(Last().verified);
  EXPECT_EQ(Last().messages, std::vector<std::string>{"Programming complete."});
}

// A difference anywhere in program memory ends the run as Verify's does:
// in the data, beyond the image's extent (the chip must read blank there),
// or in the last word.
struct DiffCase {
  const char* name;
  int address;
  int read;
  const char* text;
};

class ReadbackDiff : public Readback, public ::testing::WithParamInterface<DiffCase> {};

TEST_P(ReadbackDiff, EndsAsMismatchNamingTheAddress) {
  const DiffCase& k = GetParam();
  Use(WithTraits(MakeChip("16F84A", BIT14_B, 0x3FFF, 0x40, 0, {0x3FFF}),
                 {.powerSequence = 2, .programDelay = 5, .eraseMode = 2, .chipId = 0x0560}));
  SmallImage(0x10, 0);
  image.FuseWords[1] = 0x3FF1;
  StartToBlankChecked(ConfigReply(0x0562, "FFFF", {0x3FFF}));
  ASSERT_EQ(image.RomExtent, 0x20);
  ProgramRom(0x20);
  Exchange(B({0x06}), S("V"));
  Bytes stream = Words(0, 0x40, 0x3FFF);
  stream[static_cast<size_t>(2 * k.address)] = static_cast<uint8_t>(k.read >> 8);
  stream[static_cast<size_t>(2 * k.address + 1)] = static_cast<uint8_t>(k.read);
  Exchange(B({0x0B}), stream);
  EXPECT_EQ(rec.lastQuestion(), k.text);
  Exchange(B({0x05}), S("v"));  // voltages off, then out of command mode, as Verify
  Exchange(B({0x01}), S("Q"));
  EXPECT_FALSE(Running());
  const Outcome o = Last();
  EXPECT_EQ(o.kind, OutcomeKind::Mismatch);
  EXPECT_FALSE(o.verified);
  ASSERT_TRUE(o.mismatch);
  EXPECT_EQ(o.mismatch->area, MemoryArea::Rom);
  EXPECT_EQ(o.mismatch->address, k.address);
  EXPECT_EQ(o.mismatch->actual, k.read);
  // The ID and configuration words were never written (the exchanges above are all that was sent).
}

INSTANTIATE_TEST_SUITE_P(
    Where, ReadbackDiff,
    ::testing::Values(DiffCase{"InTheData", 0x05, 0x0104, "ROM error at 0x0005\r\rGood 0x0105\rBad 0x0104"},
                      DiffCase{"BeyondTheExtent", 0x30, 0x0000, "ROM error at 0x0030\r\rGood 0x3FFF\rBad 0x0000"},
                      DiffCase{"LastWord", 0x3F, 0x3FFE, "ROM error at 0x003F\r\rGood 0x3FFF\rBad 0x3FFE"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Readback, CalibrationWordIsComparedAsProgrammed) {
  // A 12-bit chip whose last word is its calibration: the image carries the
  // chip's own value (inserted before programming), and that is what must
  // read back.
  ChipDefinition d = BaselineChip();
  d.ROMsize = 0x40;
  Use(d);
  SmallImage(0x10, 0);
  image.RomWords.back() = 0x0C12;  // the file's value
  image.FuseWords[1] = 0x0FEA;
  Start(Operation::Program);
  ASSERT_TRUE(Running());
  Handshake(ConfigReply(0, "FFFF", {0x0FFF}, 0x0C5A));
  Exchange(B({0x04}), S("V"));
  Exchange(B({0x0F, 0x0F}), S("C"));
  Exchange(B({0x06}), S("V"));
  Exchange(B({0x10}), S("Y"));
  rec.answers = {MsgAnswer::Yes};  // not blank (the calibration word): program anyway
  Exchange(B({0x05}), S("v"));
  ASSERT_EQ(image.RomWords.back(), 0x0C5A);
  Exchange(B({0x04}), S("V"));  // erased first: a flash chip that is not blank
  Exchange(B({0x0E}), S("Y"));
  ProgramRom(0x40, B({0x06}));
  Exchange(B({0x06}), S("V"));
  Exchange(B({0x0B}), Words(0, 0x40, 0x0FFF));
  Exchange(B({0x06}), S("V"));
  Sent();
  Rx("Y");
  Exchange(B({0x05}), S("v"));
  Exchange(B({0x04}), S("V"));
  Exchange(B({0x0D}), ConfigReply(0, "FFFF", {0x0FEA}, 0x0C5A));
  Exchange(B({0x05}), S("v"));
  Exchange(B({0x01}), S("Q"));
  EXPECT_EQ(Last().kind, OutcomeKind::Done) << Last().conclusion;
  EXPECT_TRUE(Last().verified);
}

TEST_F(Readback, NothingToProgramStillReadsBlank) {
  // A chip without EEPROM and an image whose ROM is blank: no ROM stream, yet
  // the read-back shows that the chip holds nothing (an erase that took).
  Use(WithTraits(MakeChip("16F84A", BIT14_B, 0x3FFF, 0x20, 0, {0x3FFF}),
                 {.powerSequence = 2, .programDelay = 5, .eraseMode = 2, .chipId = 0x0560}));
  SmallImage(0, 0);
  image.FuseWords[1] = 0x3FF1;
  StartToBlankChecked(ConfigReply(0x0562, "FFFF", {0x3FFF}));
  ASSERT_EQ(image.RomExtent, 0);
  Exchange(B({0x04}), S("V"));
  Exchange(B({0x0B}), Words(0, 0x20, 0x3FFF));
  Exchange(B({0x06}), S("V"));
  Sent();
  Rx("Y");
  Exchange(B({0x05}), S("v"));
  Exchange(B({0x04}), S("V"));
  Exchange(B({0x0D}), ConfigReply(0x0562, "FFFF", {0x3FF1}));
  Exchange(B({0x05}), S("v"));
  Exchange(B({0x01}), S("Q"));
  EXPECT_EQ(Last().kind, OutcomeKind::Done) << Last().conclusion;
  EXPECT_TRUE(Last().verified);
}

TEST_F(Readback, Bit14FWithoutEepromReadsBack) {
  // Its own sequence reads the ROM back only when the chip has EEPROM.
  ChipDefinition d = Bit14FChip();
  d.ROMsize = 0x20;
  d.EEPROMsize = 0;
  Use(d);
  SmallImage(0x20, 0);
  image.FuseWords[1] = 0x3F30;
  StartToBlankChecked(ConfigReply(0x0760, "FFFF", {0x3FFF, 0x3FFF}));
  ProgramRom(0x20);
  Exchange(B({0x06}), S("V"));
  Exchange(B({0x0B}), Words(0, 0x20, 0x3FFF));
  Exchange(B({0x06}), S("V"));
  Sent();
  Rx("Y");
  Exchange(B({0x05}), S("v"));
  Exchange(B({0x04}), S("V"));
  Exchange(B({0x0D}), ConfigReply(0x0760, "FFFF", {0x3F30, 0x3FFF}));
  Exchange(B({0x05}), S("v"));
  Exchange(B({0x01}), S("Q"));
  EXPECT_EQ(Last().kind, OutcomeKind::Done) << Last().conclusion;
  EXPECT_TRUE(Last().verified);
}

TEST_F(Readback, CancelDuringTheReadBackStopsTheRun) {
  Use(WithTraits(MakeChip("16F84A", BIT14_B, 0x3FFF, 0x40, 0, {0x3FFF}),
                 {.powerSequence = 2, .programDelay = 5, .eraseMode = 2, .chipId = 0x0560}));
  SmallImage(0x20, 0);
  image.FuseWords[1] = 0x3FF1;
  StartToBlankChecked(ConfigReply(0x0562, "FFFF", {0x3FFF}));
  ProgramRom(0x20);
  Exchange(B({0x06}), S("V"));
  Sent();
  Cancel();
  Rx(Words(0, 8, 0x3FFF));
  EXPECT_FALSE(Running() && rec.lastOutcome() && rec.lastOutcome()->kind == OutcomeKind::Done);
  Ticks(40);  // the reset pulse, then the wait for the board's identification
  ASSERT_TRUE(rec.lastOutcome());
  EXPECT_EQ(rec.lastOutcome()->kind, OutcomeKind::Cancelled);
  EXPECT_FALSE(rec.lastOutcome()->verified);
}

TEST_F(Readback, EraseIsBlankCheckedBeforeItCountsAsDone) {
  Use(WithTraits(MakeChip("16F628A", BIT14_B, 0x3FFF, 0x40, 0x10, {0x3FFF}),
                 {.powerSequence = 2, .programDelay = 5, .eraseMode = 2, .chipId = 0x1060}));
  Start(Operation::Erase);
  ASSERT_TRUE(Running());
  Handshake(ConfigReply(0x1062, "12AB", {0x3F31}));
  Exchange(B({0x04}), S("V"));
  Exchange(B({0x0E}), S("Y"));  // the board's word that it erased
  // ROM and EEPROM blank checks, then the ID and configuration words read back.
  Exchange(B({0x06}), S("V"));
  Exchange(B({0x0F, 0x3F}), S("Y"));
  Exchange(B({0x06}), S("V"));
  Exchange(B({0x10}), S("Y"));
  Exchange(B({0x05}), S("v"));
  Exchange(B({0x04}), S("V"));
  Exchange(B({0x0D}), ConfigReply(0x1062, "FFFF", {0x3FFF}));
  Exchange(B({0x05}), S("v"));
  EXPECT_EQ(rec.lastQuestion(), "Chip has been erased");
  Exchange(B({0x01}), S("Q"));
  EXPECT_FALSE(Running());
  EXPECT_EQ(Last().kind, OutcomeKind::Done);
  EXPECT_TRUE(Last().verified);
}

}  // namespace
}  // namespace burnwell::testing

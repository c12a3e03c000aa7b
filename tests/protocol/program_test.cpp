// The programming sequence against a hand-played board. The transcripts are
// written from the command and state tables: what the host must send for
// each reply of the board, byte for byte, on the three core paths.
#include <gtest/gtest.h>

#include <functional>

#include "tests/protocol/engine_fixture.h"

namespace burnwell::testing {
namespace {

struct Program : EngineFixture {
  // Words [from, to) of the image as the ROM stream sends them (high byte first).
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
  // Command 0x09: "00", eight ID digit values, configuration words 1..7 low byte first.
  Bytes IdConfig(std::initializer_list<int> idValues) {
    Bytes out = B({0x09, '0', '0'});
    for (int v : idValues) out.push_back(static_cast<uint8_t>(v));
    for (size_t k = 1; k <= 7; ++k) out = out + B({image.FuseWords[k] & 0xFF, image.FuseWords[k] >> 8});
    return out;
  }
  Bytes FuseWordsLE() {
    Bytes out;
    for (size_t k = 1; k <= 7; ++k) out = out + B({image.FuseWords[k] & 0xFF, image.FuseWords[k] >> 8});
    return out;
  }
  // A small image: program words 0..n-1 = 0x0100 + address, rest blank; EEPROM bytes 0..m-1 = 1..m, rest 0xFF.
  void SmallImage(int words, int bytes) {
    image.RomWords.assign(static_cast<size_t>(chip.ROMsize), static_cast<uint16_t>(chip.ROMblank));
    for (int a = 0; a < words; ++a) image.RomWords[static_cast<size_t>(a)] = static_cast<uint16_t>(0x0100 + a);
    image.EepromBytes.assign(static_cast<size_t>(chip.EEPROMsize), 0xFF);
    for (int e = 0; e < bytes; ++e) image.EepromBytes[static_cast<size_t>(e)] = static_cast<uint8_t>(e + 1);
  }
  // From the Program command to the end of the blank check of a blank chip.
  void StartToBlankChecked(const Bytes& config, const Bytes& vOn, const Bytes& vCycle, const Bytes& vOff) {
    Start(Operation::Program);
    ASSERT_TRUE(Running());
    HandshakeToBlankChecked(config, vOn, vCycle, vOff);
  }
  // From the start of a programming run to the end of the blank check of a blank chip.
  void HandshakeToBlankChecked(const Bytes& config, const Bytes& vOn, const Bytes& vCycle, const Bytes& vOff) {
    Handshake(config);
    Exchange(vOn, S("V"));                                // ROM blank check
    Exchange(B({0x0F, chip.ROMblank >> 8}), S("BY"));
    Exchange(vCycle, S("V"));                             // EEPROM blank check
    Exchange(B({0x10}), S("Y"));
    Exchange(vOff, S("v"));
  }
};

TEST_F(Program, MidRangeTranscript) {
  SmallImage(0x30, 5);
  image.IdDigits = "12AB";
  image.FuseWords[1] = 0x3F31;
  const Bytes blankConfig = ConfigReply(0x1062, "FFFF", {0x3FFF});

  StartToBlankChecked(blankConfig, B({0x04}), B({0x06}), B({0x05}));
  EXPECT_EQ(image.RomExtent, 0x40);  // 0x30 words rounded up to 32
  EXPECT_EQ(image.EepromExtent, 6);
  // ROM: 0x07 + count, then 16 words per 'Y'.
  Exchange(B({0x04}), S("V"));
  Exchange(B({0x07, 0x00, 0x40}), S("Y"));
  Exchange(Words(0, 16, 0x3FFF), S("Y"));
  Exchange(Words(16, 32, 0x3FFF), S("Y"));
  Exchange(Words(32, 48, 0x3FFF), S("Y"));
  Exchange(Words(48, 64, 0x3FFF), S("P"));
  // EEPROM: 0x08 + count, two bytes per 'Y'.
  Exchange(B({0x06}), S("V"));
  Exchange(B({0x08, 0x00, 0x06}), S("Y"));
  Exchange(B({1, 2}), S("Y"));
  Exchange(B({3, 4}), S("Y"));
  Exchange(B({5, 0xFF}), S("P"));
  // EEPROM read-back.
  Exchange(B({0x06}), S("V"));
  Exchange(B({0x0C}), Eeprom());
  // ID and configuration, with four digits padded by 0x0F.
  Exchange(B({0x06}), S("V"));
  Exchange(IdConfig({1, 2, 10, 11, 15, 15, 15, 15}), S("Y"));
  Exchange(B({0x05}), S("v"));
  Exchange(B({0x04}), S("V"));
  Exchange(B({0x0D}), ConfigReply(0x1062, "12AB", {0x3F31}));
  Exchange(B({0x05}), S("v"));
  EXPECT_EQ(rec.lastQuestion(), "Programming complete.");
  Exchange(B({0x01}), S("Q"));
  EXPECT_TRUE(Sent().empty());
  EXPECT_FALSE(Running());
  EXPECT_EQ(rec.statusLine, "Ready");
  EXPECT_EQ(Last().kind, OutcomeKind::Done);
  EXPECT_EQ(Last().messages, std::vector<std::string>{"Programming complete."});
  EXPECT_EQ(rec.questions.size(), 1u);
}

TEST_F(Program, Bit14FTranscriptVerifiesBeforeConfiguration) {
  ChipDefinition d = Bit14FChip();
  d.ROMsize = 0x40;
  d.EEPROMsize = 0x20;
  Use(d);
  SmallImage(0x40, 0x20);
  image.FuseWords[1] = 0x3F30;
  image.FuseWords[2] = 0x3FFC;
  image.IdDigits = "0001";

  StartToBlankChecked(ConfigReply(0x0760, "FFFF", {0x3FFF, 0x3FFF}), B({0x04}), B({0x06}), B({0x05}));
  Exchange(B({0x04}), S("V"));
  Exchange(B({0x07, 0x00, 0x40}), S("Y"));
  for (int a = 0; a < 0x40; a += 16) Exchange(Words(a, a + 16, 0x3FFF), S(a + 16 < 0x40 ? "Y" : "P"));
  Exchange(B({0x06}), S("V"));
  Exchange(B({0x08, 0x00, 0x20}), S("Y"));
  for (int e = 0; e < 0x20; e += 2) Exchange(B({e + 1, e + 2}), S(e + 2 < 0x20 ? "Y" : "P"));
  // ROM and EEPROM read back and compared first, as a verify does.
  Exchange(B({0x06}), S("V"));
  Exchange(B({0x0B}), Words(0, 0x40, 0x3FFF));
  Exchange(B({0x06}), S("V"));
  Exchange(B({0x0C}), Eeprom());
  // Then the ID and configuration words and their check.
  Exchange(B({0x06}), S("V"));
  Exchange(IdConfig({0, 0, 0, 1, 15, 15, 15, 15}), S("Y"));
  Exchange(B({0x05}), S("v"));
  Exchange(B({0x04}), S("V"));
  Exchange(B({0x0D}), ConfigReply(0x0760, "0001", {0x3F30, 0x3FFC}));
  Exchange(B({0x05}), S("v"));
  EXPECT_EQ(rec.lastQuestion(), "Programming complete.");
  Exchange(B({0x01}), S("Q"));
  EXPECT_FALSE(Running());
  EXPECT_EQ(Last().kind, OutcomeKind::Done);
}

TEST_F(Program, Pic18TranscriptProgramsFusesAfterVerify) {
  ChipDefinition d = Pic18Chip();
  d.ROMsize = 0x40;
  d.EEPROMsize = 0x10;
  Use(d);
  SmallImage(0x21, 0x10);
  image.IdDigits = "0123ABCD";
  image.FuseWords[1] = 0x22FF;
  const std::vector<int> blankFuses{0x27FF, 0x0F0F, 0x0100, 0x0085, 0xC00F, 0xE00F, 0x400F};
  std::vector<int> fuses(blankFuses);
  fuses[0] = 0x22FF;

  StartToBlankChecked(ConfigReply(0x0424, "FFFFFFFF", blankFuses), B({0x02, 'V'}), B({0x02, 'V'}), B({0x02, 'v'}));
  Exchange(B({0x02, 'V'}), S("V"));
  Exchange(B({0x07, 0x00, 0x40}), S("Y"));
  for (int a = 0; a < 0x40; a += 16) Exchange(Words(a, a + 16, 0xFFFF), S(a + 16 < 0x40 ? "Y" : "P"));
  Exchange(B({0x02, 'V'}), S("V"));
  Exchange(B({0x08, 0x00, 0x10}), S("Y"));
  for (int e = 0; e < 0x10; e += 2) Exchange(B({e + 1, e + 2}), S(e + 2 < 0x10 ? "Y" : "P"));
  // The ID words (0x09), then the configuration read.
  Exchange(B({0x02, 'V'}), S("V"));
  Exchange(IdConfig({0, 1, 2, 3, 10, 11, 12, 13}), S("Y"));
  Exchange(B({0x05}), S("v"));
  Exchange(B({0x04}), S("V"));
  Exchange(B({0x0D}), ConfigReply(0x0424, "0123ABCD", blankFuses));
  // ROM and EEPROM verify with the fuse words still pending.
  Exchange(B({0x02, 'V'}), S("V"));
  Exchange(B({0x0B}), Words(0, 0x40, 0xFFFF));
  Exchange(B({0x02, 'V'}), S("V"));
  Exchange(B({0x0C}), Eeprom());
  Exchange(B({0x02, 'v'}), S("v"));
  // The configuration words: 0x11, ten zeros, words 1..7 low byte first.
  Exchange(B({0x11}) + Bytes(10, 0x00) + FuseWordsLE(), S("Y"));
  EXPECT_EQ(rec.statusLine, "Programming Fuse...");
  Exchange(B({0x05}), S("v"));
  Exchange(B({0x04}), S("V"));
  Exchange(B({0x0D}), ConfigReply(0x0424, "0123ABCD", fuses));
  EXPECT_EQ(rec.lastQuestion(), "Programming complete");
  // Voltages off comes after the box, once the check is done.
  Exchange(B({0x05}), S("v"));
  Exchange(B({0x01}), S("Q"));
  EXPECT_FALSE(Running());
  EXPECT_EQ(Last().kind, OutcomeKind::Done);
  EXPECT_EQ(rec.questions.size(), 1u);
}

struct BlankCase {
  const char* name;
  bool flash;
  bool ignore;
  std::vector<MsgAnswer> answers;
  const char* question;  // "" when nothing is asked
  Bytes next;            // sent after the blank check
  Bytes afterV;          // sent when the board answers it with 'V' (erase or ROM count); empty: command mode is left
};

TEST_F(Program, NotBlankChipTable) {
  const BlankCase cases[] = {
      {"flash, agreed: erased first", true, false, {MsgAnswer::Yes},
       "Blank Results: \r\rROM = Not Erased\rEEPROM = Erased\rID = Erased\rFuse = Erased\r\r"
       "Continue to erase and program this chip?",
       B({0x04}), B({0x0E})},
      {"flash, refused", true, false, {MsgAnswer::No}, "", B({0x01}), {}},
      {"flash, blank check ignored", true, true, {}, "", B({0x04}), B({0x0E})},
      {"not flash: programmed over", false, false, {MsgAnswer::Yes},
       "Blank Results: \r\rROM = Not Erased\rEEPROM = Erased\rID = Erased\rFuse = Erased\r\r"
       "Continue to program this chip?",
       B({0x04}), B({0x07, 0x08, 0x00})},
  };
  for (const BlankCase& k : cases) {
    SCOPED_TRACE(k.name);
    Use(MidRangeChip());
    chip.FlashChip = k.flash;
    settings.ignoreBlankCheck = k.ignore;
    FillImage(0x2000);
    image.FuseWords[1] = 0x3F31;
    rec.questions.clear();
    rec.answers.assign(k.answers.begin(), k.answers.end());
    Start(Operation::Program);
    Handshake(ConfigReply(0x1062, "FFFF", {0x3FFF}));
    Exchange(B({0x04}), S("V"));
    Exchange(B({0x0F, 0x3F}), S("BBN"));
    Exchange(B({0x06}), S("V"));
    Exchange(B({0x10}), S("Y"));
    Exchange(B({0x05}), S("v"));
    if (*k.question) {
      ASSERT_FALSE(rec.questions.empty());
      EXPECT_EQ(rec.questions.back().text, k.question);
    } else if (k.ignore) {
      EXPECT_TRUE(rec.questions.empty());
    }
    EXPECT_EQ(Sent(), k.next);
    if (k.afterV.empty()) {
      // Refused: the board's 'Q' ends the run.
      Rx("Q");
      EXPECT_FALSE(Running());
      EXPECT_EQ(Last().kind, OutcomeKind::Declined);
      continue;
    }
    Rx("V");
    EXPECT_EQ(Sent(), k.afterV);
    if (k.afterV == B({0x0E})) {
      EXPECT_EQ(rec.statusLine, "Erasing...");
      Exchange({}, S("Y"));
      Exchange(B({0x06}), S("V"));
      EXPECT_EQ(Sent(), B({0x07, 0x08, 0x00}));  // then the ROM
    }
    Stop(true);
  }
}

TEST_F(Program, BlankFlashChipIsNotErased) {
  FillImage(0x2000);
  image.FuseWords[1] = 0x3F31;
  StartToBlankChecked(ConfigReply(0x1062, "FFFF", {0x3FFF}), B({0x04}), B({0x06}), B({0x05}));
  Exchange(B({0x04}), S("V"));
  EXPECT_EQ(Sent(), B({0x07, 0x08, 0x00}));  // straight to the ROM, no erase
  EXPECT_TRUE(rec.questions.empty());
}

TEST_F(Program, RomFailureReportsAddressGoodAndBad) {
  SmallImage(0x20, 0);
  image.FuseWords[1] = 0x3F31;
  StartToBlankChecked(ConfigReply(0x1062, "FFFF", {0x3FFF}), B({0x04}), B({0x06}), B({0x05}));
  Exchange(B({0x04}), S("V"));
  Exchange(B({0x07, 0x00, 0x20}), S("Y"));
  Sent();
  // The report may come in pieces: 'N', the address one past the word, the word read back.
  Rx("N");
  Rx(B({0x00, 0x13}));
  EXPECT_TRUE(rec.questions.empty());
  Rx(B({0x01, 0x10}));
  EXPECT_EQ(rec.lastQuestion(), "ROM programming error at address 0x0012\r\rGood  0x0112\rBad 0x0110");
  EXPECT_EQ(rec.statusLine, "Programming error...");
  Exchange(B({0x05}), S("v"));
  Exchange(B({0x01}), S("Q"));
  EXPECT_FALSE(Running());
  EXPECT_EQ(Last().kind, OutcomeKind::Mismatch);
  ASSERT_TRUE(Last().mismatch.has_value());
  EXPECT_EQ(Last().mismatch->area, MemoryArea::Rom);
  EXPECT_EQ(Last().mismatch->address, 0x12);
  EXPECT_EQ(Last().mismatch->expected, 0x0112);
  EXPECT_EQ(Last().mismatch->actual, 0x0110);
}

TEST_F(Program, RomFailureBeyondTheDataShowsTheBlankWord) {
  image.RomWords = {0x0001, 0x0002};  // shorter than the chip
  image.EepromBytes.clear();
  image.FuseWords[1] = 0x3F31;
  StartToBlankChecked(ConfigReply(0x1062, "FFFF", {0x3FFF}), B({0x04}), B({0x06}), B({0x05}));
  Exchange(B({0x04}), S("V"));
  Exchange(B({0x07, 0x00, 0x20}), S("Y"));
  // Words past the data go out blank.
  Exchange(B({0x00, 0x01, 0x00, 0x02}) + Words(2, 16, 0x3FFF), B({'N', 0x00, 0x10, 0x3F, 0xFE}));
  EXPECT_EQ(rec.lastQuestion(), "ROM programming error at address 0x000F\r\rGood  0x3FFF\rBad 0x3FFE");
}

TEST_F(Program, EepromOnlyChipCompletesAfterReadBack) {
  ChipDefinition d = MidRangeChip();
  d.ChipName = "24LC01";
  d.ROMsize = 0;
  d.EEPROMsize = 0x20;
  d.ChipID = 0xFFFF;
  Use(d);
  image.EepromBytes.assign(0x20, 0x55);
  image.FuseWords[1] = 0x3F31;
  Start(Operation::Program);
  Handshake(ConfigReply(0, "FFFF", {0x3FFF}));
  Exchange(B({0x04}), S("V"));
  Exchange(B({0x0F, 0x3F}), S("Y"));
  Exchange(B({0x06}), S("V"));
  Exchange(B({0x10}), S("N"));
  rec.answers = {MsgAnswer::Yes};
  Exchange(B({0x05}), S("v"));
  EXPECT_EQ(rec.lastQuestion(), "Blank Results: \r\r\rEEPROM = Not Erased\r\rContinue to erase and program this chip?");
  Exchange(B({0x04}), S("V"));  // erase first
  Exchange(B({0x0E}), S("Y"));
  Exchange(B({0x06}), S("V"));
  Exchange(B({0x08, 0x00, 0x20}), S("Y"));
  for (int e = 0; e < 0x20; e += 2) Exchange(B({0x55, 0x55}), S(e + 2 < 0x20 ? "Y" : "P"));
  Exchange(B({0x06}), S("V"));
  Exchange(B({0x0C}), Bytes(0x20, 0x55));
  EXPECT_EQ(rec.lastQuestion(), "Programming complete.");
  EXPECT_EQ(rec.statusLine, "Ready");
  Exchange(B({0x05}), S("v"));
  Exchange(B({0x01}), S("Q"));
  EXPECT_FALSE(Running());
  EXPECT_EQ(Last().kind, OutcomeKind::Done);
}

TEST_F(Program, EepromRequestsPastTheExtentGetZeros) {
  SmallImage(0, 3);  // nothing in ROM: programming starts at the EEPROM
  image.FuseWords[1] = 0x3F31;
  StartToBlankChecked(ConfigReply(0x1062, "FFFF", {0x3FFF}), B({0x04}), B({0x06}), B({0x05}));
  Exchange(B({0x04}), S("V"));
  Exchange(B({0x08, 0x00, 0x04}), S("Y"));
  Exchange(B({1, 2}), S("Y"));
  Exchange(B({3, 0xFF}), S("Y"));
  Exchange(B({0x00, 0x00}), S("P"));
  EXPECT_EQ(Sent(), B({0x06}));
}

TEST_F(Program, ChipWithoutEepromAndNothingInRomGoesToIdWords) {
  Use(BaselineChip());
  chip.CALword = false;
  image.RomWords.assign(0x200, 0x0FFF);
  image.FuseWords[1] = 0x0FEA;
  Start(Operation::Program);
  Handshake(ConfigReply(0, "FFFF", {0x0FFF}, 0x0C40));
  Exchange(B({0x04}), S("V"));
  Exchange(B({0x0F, 0x0F}), S("Y"));
  Exchange(B({0x06}), S("V"));
  Exchange(B({0x10}), S("Y"));
  Exchange(B({0x05}), S("v"));
  Exchange(B({0x04}), S("V"));  // nothing for ROM or EEPROM: the ID and configuration words at once
  EXPECT_EQ(Sent(), IdConfig({15, 15, 15, 15, 15, 15, 15, 15}));
}

TEST_F(Program, EepromReadBackMismatchLeavesCommandMode) {
  SmallImage(0, 0x10);
  image.FuseWords[1] = 0x3F31;
  StartToBlankChecked(ConfigReply(0x1062, "FFFF", {0x3FFF}), B({0x04}), B({0x06}), B({0x05}));
  Exchange(B({0x04}), S("V"));
  Exchange(B({0x08, 0x00, 0x10}), S("Y"));
  for (int e = 0; e < 0x10; e += 2) Exchange(B({e + 1, e + 2}), S(e + 2 < 0x10 ? "Y" : "P"));
  Exchange(B({0x06}), S("V"));
  Bytes stream = Eeprom();
  stream[5] ^= 0x40;
  Exchange(B({0x0C}), Bytes(stream.begin(), stream.begin() + 32));
  EXPECT_EQ(rec.lastQuestion(), "EEPROM error at 0x0005\r\rGood 0x06\rBad 0x46");
  EXPECT_EQ(rec.statusLine, "Verify result...");
  EXPECT_EQ(Sent(), B({0x01}));
  // The rest of the stream is still on its way, then the board's 'Q'.
  Rx(Bytes(stream.begin() + 32, stream.end()));
  EXPECT_TRUE(Running());
  EXPECT_TRUE(Sent().empty());
  Rx("Q");
  EXPECT_FALSE(Running());
  EXPECT_EQ(Last().kind, OutcomeKind::Mismatch);
}

TEST_F(Program, IdAndFuseChecksAfterProgramming) {
  struct Case {
    const char* name;
    const char* idRead;
    int fuseRead;
    const char* message;
  } cases[] = {
      {"id", "12AC", 0x3F31, "ID error\r\rGood 12AB\rBad 12AC"},
      {"fuse", "12AB", 0x3F11, "Fuse error 0x2007\r\rGood 0x3F31\rBad 0x3F11"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Use(MidRangeChip());
    chip.EEPROMsize = 0;
    SmallImage(0x20, 0);
    image.IdDigits = "12AB";
    image.FuseWords[1] = 0x3F31;
    rec.questions.clear();
    StartToBlankChecked(ConfigReply(0x1062, "FFFF", {0x3FFF}), B({0x04}), B({0x06}), B({0x05}));
    Exchange(B({0x04}), S("V"));
    Exchange(B({0x07, 0x00, 0x20}), S("Y"));
    Exchange(Words(0, 16, 0x3FFF), S("Y"));
    Exchange(Words(16, 32, 0x3FFF), S("P"));
    Exchange(B({0x06}), S("V"));  // no EEPROM: straight to the ID words
    Exchange(IdConfig({1, 2, 10, 11, 15, 15, 15, 15}), S("Y"));
    Exchange(B({0x05}), S("v"));
    Exchange(B({0x04}), S("V"));
    Exchange(B({0x0D}), ConfigReply(0x1062, k.idRead, {k.fuseRead}));
    Exchange(B({0x05}), S("v"));
    EXPECT_EQ(rec.lastQuestion(), k.message);
    // Command mode is already being left: the board's 'Q' ends the run.
    Exchange(B({0x01}), S("Q"));
    EXPECT_FALSE(Running());
    EXPECT_EQ(Last().kind, OutcomeKind::Mismatch);
    EXPECT_EQ(rec.questions.size(), 1u);
  }
}

TEST_F(Program, CompletionMessagesSuppressedInAutoAndQuickModes) {
  for (int mode = 0; mode < 2; ++mode) {
    SCOPED_TRACE(mode);
    Use(MidRangeChip());
    chip.EEPROMsize = 0;
    SmallImage(0x20, 0);
    image.FuseWords[1] = 0x3F31;
    rec.questions.clear();
    rec.quickRunsEnded = 0;
    settings.quickMode = mode == 1;
    if (mode == 0) {
      // Auto Program: the run starts once a chip sits in the socket.
      rec.onChipInserted = [this] { ProgramInsertedChip(); };
      Start(Operation::AutoProgram);
      Exchange(B({'P', 0x12}), S("PA"));
      Rx("Y");
      Ticks(2);
      ASSERT_TRUE(Running());
      HandshakeToBlankChecked(ConfigReply(0x1062, "FFFF", {0x3FFF}), B({0x04}), B({0x06}), B({0x05}));
    } else {
      StartToBlankChecked(ConfigReply(0x1062, "FFFF", {0x3FFF}), B({0x04}), B({0x06}), B({0x05}));
    }
    Exchange(B({0x04}), S("V"));
    Exchange(B({0x07, 0x00, 0x20}), S("Y"));
    Exchange(Words(0, 16, 0x3FFF), S("Y"));
    Exchange(Words(16, 32, 0x3FFF), S("P"));
    Exchange(B({0x06}), S("V"));
    Exchange(IdConfig({15, 15, 15, 15, 15, 15, 15, 15}), S("Y"));
    Exchange(B({0x05}), S("v"));
    Exchange(B({0x04}), S("V"));
    Exchange(B({0x0D}), ConfigReply(0x1062, "FFFF", {0x3F31}));
    Exchange(B({0x05}), S("v"));
    EXPECT_TRUE(rec.questions.empty());
    Exchange(B({0x01}), S("Q"));
    EXPECT_EQ(Last().kind, OutcomeKind::Done);
    EXPECT_EQ(Last().operation, Operation::Program);
    if (mode == 0) {
      EXPECT_EQ(Sent(), B({'P', 0x13}));  // on to the next chip
      EXPECT_TRUE(Running());
    } else {
      EXPECT_EQ(rec.quickRunsEnded, 1);
    }
    Stop(true);
  }
}

TEST_F(Program, CancelStopsEachStreamAtItsNextEvent) {
  enum Stream { RomStream, EepromStream, EepromReadback };
  for (bool quick : {false, true}) {
    for (Stream stream : {RomStream, EepromStream, EepromReadback}) {
      SCOPED_TRACE(::testing::Message() << "stream " << stream << " quick " << quick);
      Stop(false);
      SmallImage(0x20, 0x10);
      image.FuseWords[1] = 0x3F31;
      settings.quickMode = quick;
      rec.quickRunsEnded = 0;
      StartToBlankChecked(ConfigReply(0x1062, "FFFF", {0x3FFF}), B({0x04}), B({0x06}), B({0x05}));
      Exchange(B({0x04}), S("V"));
      Exchange(B({0x07, 0x00, 0x20}), S("Y"));
      Bytes reply = S("Y");
      if (stream != RomStream) {
        Exchange(Words(0, 16, 0x3FFF), S("Y"));
        Exchange(Words(16, 32, 0x3FFF), S("P"));
        Exchange(B({0x06}), S("V"));
        Exchange(B({0x08, 0x00, 0x10}), S("Y"));
      }
      if (stream == EepromReadback) {
        for (int e = 0; e < 0x10; e += 2) Exchange(B({e + 1, e + 2}), S(e + 2 < 0x10 ? "Y" : "P"));
        Exchange(B({0x06}), S("V"));
        reply = Eeprom();
      }
      Sent();
      link.lineLog.clear();
      Cancel();
      EXPECT_TRUE(Sent().empty());  // nothing happens before the stream's next event
      Rx(reply);
      EXPECT_TRUE(Sent().empty());
      EXPECT_TRUE(rec.questions.empty());
      EXPECT_EQ(rec.quickRunsEnded, quick ? 1 : 0);
      // The reset pulse, then the board's identification ends the run.
      EXPECT_EQ(link.lineLog, std::vector<std::string>{"DTR 0"});
      Ticks(10);
      EXPECT_EQ(link.lineLog, (std::vector<std::string>{"DTR 0", "DTR 1"}));
      Rx(B({'B', 1}));
      EXPECT_FALSE(Running());
      EXPECT_EQ(Last().kind, OutcomeKind::Cancelled);
    }
  }
}

TEST_F(Program, CancelOutsideAStreamHasNoEffect) {
  FillImage(0x2000);
  image.FuseWords[1] = 0x3F31;
  Start(Operation::Program);
  Cancel();
  Handshake(ConfigReply(0x1062, "FFFF", {0x3FFF}));
  Exchange(B({0x04}), S("V"));
  EXPECT_EQ(Sent(), B({0x0F, 0x3F}));  // the blank check goes on
  // The next operation start clears the request: a verify reads its whole ROM stream.
  Stop(true);
  Cancel();
  Start(Operation::Verify);
  Handshake(ConfigReply(0x1062, "FFFF", {0x3F31}));
  Exchange(B({0x04}), S("V"));
  Exchange(B({0x0B}), Words(0, 0x800, 0x3FFF));
  EXPECT_EQ(Sent(), B({0x06}));
  EXPECT_TRUE(Running());
}

}  // namespace
}  // namespace burnwell::testing

// Read, Verify, Blank check and Erase against a hand-played board.
#include <gtest/gtest.h>

#include "tests/protocol/engine_fixture.h"

namespace burnwell::testing {
namespace {

struct ReadVerify : EngineFixture {
  ReadVerify() {
    ChipDefinition d = MidRangeChip();
    d.ROMsize = 0x20;
    d.EEPROMsize = 0x20;
    d.FuseCount = 2;
    d.FUSEblank[2] = 0x3FFF;
    Use(d);
  }
  static Bytes WordStream(int n, int base) {
    Bytes out;
    for (int a = 0; a < n; ++a) out = out + B({(base + a) >> 8, (base + a) & 0xFF});
    return out;
  }
  // The image that matches WordStream(ROMsize, 0x0100) and EEPROM bytes 0x40.., ID "1234", fuses 0x3F31 0x3FFC.
  void MatchingImage() {
    image.RomWords.clear();
    for (int a = 0; a < chip.ROMsize; ++a) image.RomWords.push_back(static_cast<uint16_t>(0x0100 + a));
    image.EepromBytes.clear();
    for (int e = 0; e < chip.EEPROMsize; ++e) image.EepromBytes.push_back(static_cast<uint8_t>(0x40 + e));
    image.IdDigits = "1234";
    image.FuseWords[1] = 0x3F31;
    image.FuseWords[2] = 0x3FFC;
  }
  Bytes EepromStream() {
    Bytes out;
    for (int e = 0; e < chip.EEPROMsize; ++e) out.push_back(static_cast<uint8_t>(0x40 + e));
    return out;
  }
  Bytes ChipConfig() { return ConfigReply(0x1061, "1234", {0x3F31, 0x3FFC, 0x1234}); }
};

TEST_F(ReadVerify, ReadFillsEmptiedImageWithIdAndFuses) {
  image.FileNames = {"/x/old.hex"};
  image.RomWords = {1, 2, 3};
  Start(Operation::Read);
  EXPECT_TRUE(image.RomWords.empty());
  EXPECT_TRUE(image.FileNames.empty());
  Handshake(ChipConfig());
  Exchange(B({0x04}), S("V"));
  EXPECT_EQ(rec.statusLine, "Reading ROM...");
  const Bytes rom = WordStream(0x20, 0x0100);
  // Three blocks in one event are all taken; 20 bytes leave 4 for the next.
  Exchange(B({0x0B}), Bytes(rom.begin(), rom.begin() + 48));
  EXPECT_EQ(image.RomWords.size(), 24u);
  Rx(Bytes(rom.begin() + 48, rom.begin() + 52));
  EXPECT_EQ(image.RomWords.size(), 24u);
  Rx(Bytes(rom.begin() + 52, rom.end()));
  EXPECT_EQ(image.RomWords.size(), 32u);
  Exchange(B({0x06}), S("V"));
  EXPECT_EQ(rec.statusLine, "Reading EEPROM...");
  Exchange(B({0x0C}), EepromStream());
  Exchange(B({0x05}), S("v"));
  EXPECT_EQ(Sent(), B({0x01}));
  Rx("Q");
  EXPECT_FALSE(Running());
  EXPECT_EQ(Last().kind, OutcomeKind::Done);
  const MemoryImage read = image;
  MatchingImage();
  EXPECT_EQ(read.RomWords, image.RomWords);
  EXPECT_EQ(read.EepromBytes, image.EepromBytes);
  EXPECT_EQ(read.IdDigits, "1234");
  EXPECT_EQ(read.FuseWords[1], 0x3F31);
  EXPECT_EQ(read.FuseWords[2], 0x3FFC);
  EXPECT_EQ(read.FuseWords[3], 0x1234);  // 14-bit reads take three words
  EXPECT_TRUE(read.DataChanged);
  EXPECT_TRUE(rec.questions.empty());
}

TEST_F(ReadVerify, ReadIdByFamily) {
  struct Case {
    const char* name;
    ChipDefinition chip;
    bool idAfterRom;
    const char* id;
  } cases[] = {
      {"12-bit without its ID after ROM keeps the reset ID", BaselineChip(), false, "FFFF"},
      {"12-bit with its ID after ROM", BaselineChip(), true, "5A5A"},
      {"16-bit: eight digits", Pic18Chip(), false, "5A5A0000"},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(k.name);
    k.chip.ROMsize = 0x10;
    k.chip.EEPROMsize = 0;
    k.chip.IDafterROM = k.idAfterRom;
    Use(k.chip);
    Start(Operation::Read);
    Handshake(ConfigReply(k.chip.ChipID & 0x3FE0, "5A5A0000", {0x0123, 0x0456, 0x0789, 0x0ABC, 0x0DEF, 0x0111, 0x0222}));
    Sent();
    Rx("V");
    Exchange(B({0x0B}), Bytes(0x20, 0x00));
    Exchange(B({0x05}), S("v"));
    EXPECT_EQ(image.IdDigits, k.id);
    EXPECT_EQ(image.FuseWords[1], 0x0123);
    EXPECT_EQ(image.FuseWords[7], k.chip.is16Bit() ? 0x0222 : k.chip.FUSEblank[7]);
    Stop(true);
  }
}

TEST_F(ReadVerify, ReadOfChipWithoutRomGoesStraightToEeprom) {
  chip.ROMsize = 0;
  chip.ChipID = 0xFFFF;
  Start(Operation::Read);
  Handshake(ConfigReply(0, "FFFF", {}));
  Exchange(B({0x04}), S("V"));
  Exchange(B({0x0C}), EepromStream());
  Exchange(B({0x05}), S("v"));  // no ID or fuse words to take: straight out
  Exchange(B({0x01}), S("Q"));
  EXPECT_FALSE(Running());
  EXPECT_TRUE(image.RomWords.empty());
  EXPECT_EQ(image.EepromBytes.size(), 0x20u);
  EXPECT_TRUE(image.DataChanged);
  EXPECT_TRUE(rec.questions.empty());
}

TEST_F(ReadVerify, VerifyOfMatchingChip) {
  MatchingImage();
  Start(Operation::Verify);
  Handshake(ChipConfig());
  Exchange(B({0x04}), S("V"));
  EXPECT_EQ(rec.statusLine, "Verifying ROM...");
  Exchange(B({0x0B}), WordStream(0x20, 0x0100));
  Exchange(B({0x06}), S("V"));
  EXPECT_EQ(rec.statusLine, "Verifying EEPROM...");
  Exchange(B({0x0C}), EepromStream());
  Exchange(B({0x05}), S("v"));
  EXPECT_EQ(Sent(), B({0x01}));
  EXPECT_EQ(rec.lastQuestion(), "Data verified");
  EXPECT_EQ(rec.statusLine, "Verify result...");
  Rx("Q");
  EXPECT_FALSE(Running());
  EXPECT_EQ(Last().kind, OutcomeKind::Done);
}

TEST_F(ReadVerify, VerifyMismatchMessages) {
  struct Case {
    const char* name;
    int romFlip;     // word address to flip, -1 none
    int eepromFlip;  // byte address to flip, -1 none
    const char* id;
    int fuse2;
    const char* message;
  } cases[] = {
      {"rom", 0x13, -1, "1234", 0x3FFC, "ROM error at 0x0013\r\rGood 0x0113\rBad 0x0112"},
      {"eeprom", -1, 0x1F, "1234", 0x3FFC, "EEPROM error at 0x001F\r\rGood 0x5F\rBad 0x5E"},
      {"id", -1, -1, "1264", 0x3FFC, "ID error\r\rGood 1234\rBad 1264"},
      {"fuse", -1, -1, "1234", 0x3FF8, "Fuse error 0x2008\r\rGood 0x3FFC\rBad 0x3FF8"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    rec.questions.clear();
    MatchingImage();
    Start(Operation::Verify);
    Handshake(ConfigReply(0x1061, k.id, {0x3F31, k.fuse2}));
    Bytes rom = WordStream(0x20, 0x0100);
    if (k.romFlip >= 0) rom[static_cast<size_t>(2 * k.romFlip + 1)] ^= 1;
    Bytes eeprom = EepromStream();
    if (k.eepromFlip >= 0) eeprom[static_cast<size_t>(k.eepromFlip)] ^= 1;
    Exchange(B({0x04}), S("V"));
    Exchange(B({0x0B}), rom);
    if (k.romFlip < 0) {
      Exchange(B({0x06}), S("V"));
      Exchange(B({0x0C}), eeprom);
    }
    if (k.romFlip < 0 && k.eepromFlip < 0) {
      Exchange(B({0x05}), S("v"));
      // Command mode is being left already; the board's 'Q' ends the run.
      Exchange(B({0x01}), S("Q"));
    } else {
      Exchange(B({0x05}), S("v"));
      Exchange(B({0x01}), S("Q"));
    }
    EXPECT_EQ(rec.lastQuestion(), k.message);
    EXPECT_EQ(rec.questions.size(), 1u);
    EXPECT_FALSE(Running());
    EXPECT_EQ(Last().kind, OutcomeKind::Mismatch);
    EXPECT_EQ(Last().conclusion, k.message);
  }
}

TEST_F(ReadVerify, MismatchEarlyInAStreamDropsTheRestOfIt) {
  MatchingImage();
  Start(Operation::Verify);
  Handshake(ChipConfig());
  Exchange(B({0x04}), S("V"));
  Bytes rom = WordStream(0x20, 0x0100);
  rom[1] ^= 0x80;
  Exchange(B({0x0B}), Bytes(rom.begin(), rom.begin() + 20));
  EXPECT_EQ(rec.lastQuestion(), "ROM error at 0x0000\r\rGood 0x0100\rBad 0x0180");
  EXPECT_EQ(Sent(), B({0x05}));
  // The board finishes its stream before it answers 0x05.
  Rx(Bytes(rom.begin() + 20, rom.begin() + 40));
  EXPECT_TRUE(Sent().empty());  // still waiting for the 'v'
  EXPECT_TRUE(Running());
  Rx(Bytes(rom.begin() + 40, rom.end()) + S("v"));
  Exchange(B({0x01}), S("Q"));
  EXPECT_FALSE(Running());
  ASSERT_TRUE(Last().mismatch.has_value());
  EXPECT_EQ(Last().mismatch->address, 0);
  EXPECT_EQ(rec.questions.size(), 1u);
}

TEST_F(ReadVerify, ImageShorterThanTheChipComparesAsBlank) {
  image.RomWords = {0x0100, 0x0101};
  image.EepromBytes = {0x40};
  image.IdDigits = "1234";
  image.FuseWords[1] = 0x3F31;
  image.FuseWords[2] = 0x3FFC;
  Start(Operation::Verify);
  Handshake(ChipConfig());
  Exchange(B({0x04}), S("V"));
  Bytes rom = WordStream(2, 0x0100) + Bytes(60, 0x00);
  for (size_t i = 4; i < rom.size(); i += 2) rom[i] = 0x3F, rom[i + 1] = 0xFF;
  Exchange(B({0x0B}), rom);
  Exchange(B({0x06}), S("V"));
  Exchange(B({0x0C}), B({0x40}) + Bytes(0x1F, 0xFF));
  Exchange(B({0x05}), S("v"));
  EXPECT_EQ(rec.lastQuestion(), "Data verified");
}

TEST_F(ReadVerify, VerifyOfChipWithoutRom) {
  chip.ROMsize = 0;
  chip.ChipID = 0xFFFF;
  image.EepromBytes.assign(0x20, 0x00);
  image.EepromBytes[3] = 0x33;
  Start(Operation::Verify);
  Handshake(ConfigReply(0, "FFFF", {0x3FFF, 0x3FFF}));
  Exchange(B({0x04}), S("V"));
  Exchange(B({0x0C}), Bytes(0x20, 0x00));
  EXPECT_EQ(rec.lastQuestion(), "EEPROM error at 0x0003\r\rGood 0x33\rBad 0x00");
}

struct BlankTextCase {
  const char* name;
  ChipDefinition chip;
  Bytes romReply;
  char eepromReply;
  Bytes config;
  const char* text;
  int flags;
};

TEST_F(ReadVerify, BlankResultTexts) {
  ChipDefinition cal14 = MidRangeChip();
  cal14.CALword = true;
  cal14.ChipFlags = kFlagCalWord;
  ChipDefinition bandgap = cal14;
  bandgap.BandGap = true;
  bandgap.ChipFlags |= kFlagBandGap;
  ChipDefinition base = BaselineChip();
  ChipDefinition bit14h = BaselineChip();
  bit14h.CoreType = BIT14_H;
  ChipDefinition noRom = MidRangeChip();
  noRom.ROMsize = 0;
  const BlankTextCase cases[] = {
      {"blank 14-bit with calibration", cal14, S("BBBBBBBY"), 'Y', ConfigReply(0x1060, "FFFF", {0x3FFF}),
       "Blank Results: \r\rROM = Erased (including calibration ROM)\rEEPROM = Erased\rID = Erased\rFuse = Erased", 0},
      {"calibration word kept", cal14, S("BBBBBBBBC"), 'N', ConfigReply(0x1060, "FFFF", {0x3FFF}),
       "Blank Results: \r\rROM = Erased (except calibration ROM)\rEEPROM = Not Erased\rID = Erased\rFuse = Erased",
       16 | 2},
      {"everything programmed", cal14, S("N"), 'N', ConfigReply(0x1060, "1FFF", {0x3F00}),
       "Blank Results: \r\rROM = Not Erased\rEEPROM = Not Erased\rID = Not Erased\rFuse = Not Erased", 1 | 2 | 4 | 8},
      {"bandgap bits do not count", bandgap, S("Y"), 'Y', ConfigReply(0x1060, "FFFF", {0x1FFF}),
       "Blank Results: \r\rROM = Erased (including calibration ROM)\rEEPROM = Erased\rID = Erased\rFuse = Erased", 0},
      {"12-bit has no ID line and no EEPROM line", base, S("Y"), 'Y', ConfigReply(0, "FFFF", {0x0FFF}),
       "Blank Results: \r\rROM = Erased (including calibration ROM)\rFuse = Erased", 0},
      {"BIT14_H has an ID line", bit14h, S("Y"), 'Y', ConfigReply(0, "FFFF", {0x0FFF}),
       "Blank Results: \r\rROM = Erased (including calibration ROM)\rID = Erased\rFuse = Erased", 0},
      {"no ROM: header and EEPROM line", noRom, S("Y"), 'Y', ConfigReply(0x1060, "FFFF", {0x3FFF}),
       "Blank Results: \r\r\rEEPROM = Erased", 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ChipDefinition d = k.chip;
    d.FlashChip = false;
    Use(d);
    rec.questions.clear();
    Start(Operation::BlankCheck);
    Handshake(k.config);
    Exchange(chip.is16Bit() ? B({0x02, 'V'}) : B({0x04}), S("V"));
    EXPECT_EQ(rec.statusLine, "Erase Check...");
    Exchange(B({0x0F, chip.ROMblank >> 8}), k.romReply);
    Exchange(B({0x06}), S("V"));
    Exchange(B({0x10}), Bytes{static_cast<uint8_t>(k.eepromReply)});
    Exchange(B({0x05}), S("v"));
    EXPECT_EQ(rec.lastQuestion(), k.text);
    EXPECT_EQ(engine().lastBlankFlags(), k.flags);
    EXPECT_EQ(Sent(), B({0x01}));
    Rx("Q");
    EXPECT_FALSE(Running());
    ASSERT_TRUE(Last().blank.has_value());
    EXPECT_EQ(Last().blank->rom, (k.flags & 1) == 0);
    EXPECT_EQ(Last().blank->eeprom, (k.flags & 2) == 0);
    EXPECT_EQ(Last().blank->calibrationOnly, (k.flags & 16) != 0);
  }
}

TEST_F(ReadVerify, BlankCheckReplyErrors) {
  chip.FlashChip = false;
  Start(Operation::BlankCheck);
  Handshake(ConfigReply(0x1060, "FFFF", {0x3FFF}));
  Exchange(B({0x04}), S("V"));
  link.lineLog.clear();
  Exchange(B({0x0F, 0x3F}), S("BxY"));  // a stray byte: error, though the rest is still taken
  EXPECT_EQ(rec.lastQuestion(), "Received data error.\r\rAbout to apply reset...");
  EXPECT_EQ(Sent(), B({0x06}));  // the verdict's step went out before the error ended the run
  EXPECT_EQ(link.lineLog, std::vector<std::string>{"DTR 0"});
}

TEST_F(ReadVerify, EraseCheckOfChipWithoutRomStartsAtTheEeprom) {
  chip.ROMsize = 0;
  Start(Operation::BlankCheck);
  Handshake(ConfigReply(0x1060, "FFFF", {}));
  Exchange(B({0x04}), S("V"));
  EXPECT_EQ(Sent(), B({0x10}));
}

TEST_F(ReadVerify, EraseRewritesCalibrationWithChipsBandgap) {
  struct Case {
    const char* name;
    int core;
    Bytes rewrite;
  } cases[] = {
      // 0x0A, calibration word high byte first, blank word 1 carrying the chip's bandgap bits.
      {"14-bit", BIT14_B, B({0x0A, 0x34, 0x5A, 0x2F, 0xFF})},
      // 0x18, calibration word, then configuration word 2 as read, high byte first.
      {"BIT14_H", BIT14_H, B({0x18, 0x34, 0x5A, 0x0A, 0xBC})},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ChipDefinition d = MidRangeChip();
    d.CoreType = k.core;
    d.CALword = true;
    d.BandGap = true;
    d.ChipFlags = kFlagCalWord | kFlagBandGap;
    d.FUSEblank[1] = 0x3FFF;
    Use(d);
    rec.questions.clear();
    Start(Operation::Erase);
    Handshake(ConfigReply(0x1060, "FFFF", {0x2184, 0x0ABC}, 0x345A));
    Exchange(B({0x04}), S("V"));
    EXPECT_EQ(rec.statusLine, "Erasing...");
    Exchange(B({0x0E}), S("Y"));
    Exchange(B({0x06}), S("V"));
    Exchange(k.rewrite, S("Y"));
    EXPECT_EQ(rec.lastQuestion(), "Chip has been erased");
    EXPECT_EQ(rec.statusLine, "Erase result...");
    Exchange(B({0x05}), S("v"));
    Exchange(B({0x01}), S("Q"));
    EXPECT_FALSE(Running());
    EXPECT_EQ(Last().operation, Operation::Erase);
    EXPECT_EQ(Last().kind, OutcomeKind::Done);
  }
}

TEST_F(ReadVerify, EraseResultTable) {
  struct Case {
    Bytes reply;
    bool bandgap;
    const char* message;
  } cases[] = {
      {S("C"), false, "Error writing new Calibration"},
      {S("C"), true, "Error writing new Calibration and BandGap"},
      {S("F"), true, "Error writing new BandGap"},
      {S("YY"), false, "Received data error.\r\rAbout to apply reset..."},  // a 2-byte reply is an error, not a wait
      {S("x"), false, "Received data error.\r\rAbout to apply reset..."},
  };
  for (const auto& k : cases) {
    ChipDefinition d = MidRangeChip();
    d.CALword = true;
    d.ChipFlags = kFlagCalWord | (k.bandgap ? kFlagBandGap : 0);
    Use(d);
    Stop(false);
    Start(Operation::Erase);
    Handshake(ConfigReply(0x1060, "FFFF", {0x3FFF}));
    Rx("V");
    Rx("Y");
    Rx("V");
    Sent();
    Rx(k.reply);
    EXPECT_EQ(rec.lastQuestion(), k.message);
  }
}

TEST_F(ReadVerify, EraseOfChipWithoutRomCountsBlocks) {
  chip.ROMsize = 0;
  chip.EEPROMsize = 0x400;
  chip.ChipID = 0xFFFF;
  Start(Operation::Erase);
  Handshake(ConfigReply(0, "FFFF", {}));
  Exchange(B({0x04}), S("V"));
  Exchange(B({0x0E}), S("C"));
  EXPECT_EQ(rec.progress, 256);
  EXPECT_EQ(rec.progressMax, 0x400);
  Rx("CC");  // blocks arriving together are all counted
  EXPECT_EQ(rec.progress, 768);
  Rx("CY");
  EXPECT_EQ(Sent(), B({0x02, 'Y'}));
  Rx("Y");
  EXPECT_EQ(rec.lastQuestion(), "Chip has been erased");
}

}  // namespace
}  // namespace burnwell::testing

// The HEX reader on lines: the syntax scan's reasons, the four passes with
// their address windows and record-order rules, and the core-type check.
#include <gtest/gtest.h>

#include <map>

#include "image/hex_reader.h"
#include "tests/image/test_chips.h"

namespace burnwell {
namespace {

using namespace burnwell::testing;
using Lines = std::vector<std::string>;

// ---- Syntax scan --------------------------------------------------------------

struct ScanCase {
  const char* name;
  Lines lines;
  int failAt;          // -1: passes
  const char* reason;  // HexErrorText after the scan
};

TEST(HexScan, ReasonsAndFailingLine) {
  const std::string data16 = Rec(0, 0, std::vector<int>(16, 0x11));
  std::string longRecord = Rec(0, 0, std::vector<int>(32, 0x22));  // 75 characters
  std::string badSum = Rec(0x10, 0, {1, 2});
  badSum.back() = badSum.back() == '0' ? '1' : '0';
  const ScanCase cases[] = {
      {"empty file passes", {}, -1, ""},
      {"end line alone", {kEnd}, -1, ""},
      {"file without end record", {Rec(0, 0, {1, 2}), Rec(2, 0, {3, 4})}, -1, ""},
      {"lower-case digits", {":020000000428d2", kEnd}, -1, ""},
      {"first line of type 01 with a data byte", {":01000001FFFF", kEnd}, 0, "Invalid file type"},
      {"first line of type 02 passes", {Rec(0, 2, {0x10, 0}), kEnd}, -1, ""},
      {"first line of type 05 passes", {Rec(0, 5, {0, 0, 0, 0}), kEnd}, -1, ""},
      {"first line of an unknown type", {Rec(0, 6, {1, 2}), kEnd}, 0, "Invalid file type"},
      {"unknown type after the first line", {Rec(0, 0, {1, 2}), Rec(2, 6, {3, 4}), kEnd}, 1, "Unknown record type 06"},
      {"address record of three bytes", {Rec(0, 0, {1, 2}), Rec(0, 4, {0, 1, 2}), kEnd}, 1, "Invalid line length"},
      {"type 02 after the first line passes", {Rec(0, 0, {1, 2}), Rec(0, 2, {0, 0}), kEnd}, -1, ""},
      {"32 data bytes", {longRecord, kEnd}, 0, "Invalid line length"},
      {"line too short", {data16, ":0000", kEnd}, 1, "Invalid line length"},
      {"empty line", {data16, "", kEnd}, 1, "Invalid line length"},
      {"no colon", {data16, "X" + Rec(0x10, 0, {1, 2}).substr(1)}, 1, ""},
      {"blank after the checksum", {data16, Rec(0x10, 0, {1, 2}) + " "}, 1, "Invalid character found in file"},
      {"character above 127", {data16, ":0200100001\xC8" "02EB"}, 1, "Invalid character found in file"},
      {"byte count disagrees with the length", {":04000000010200F9", kEnd}, 0, "Invalid line length"},
      {"wrong checksum", {data16, badSum}, 1, "Invalid checksum"},
      {"lower address with type 1x", {Rec(0x20, 0, {1, 2}), Rec(0x00, 0x10, {1, 2})}, 1, "Invalid address found"},
      {"lower address with type 0x passes", {Rec(0x20, 0, {1, 2}), Rec(0x00, 0, {1, 2}), kEnd}, -1, ""},
      {"lower address with type x4 is an unknown type", {Rec(0x20, 0, {1, 2}), Rec(0x00, 0x14, {1, 2}), kEnd}, 1,
       "Unknown record type 14"},
      {"lines after the end line are not checked", {data16, kEnd, "garbage", ":zz"}, -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ChipDefinition chip = Chip628A();
    HexReader reader(chip);
    EXPECT_EQ(reader.ScanHexFile(c.lines), c.failAt);
    EXPECT_EQ(reader.HexErrorText(), c.reason);
  }
}

// The message counts lines from 1, as editors do: the second line is "line 2".
TEST(HexScan, ErrorMessageShowsLineFromOneAndReason) {
  const ChipDefinition chip = Chip628A();
  HexReader reader(chip);
  const Lines lines = {Rec(0, 0, {1, 2}), Rec(2, 0, {3, 4}) + " "};
  EXPECT_FALSE(reader.Read(lines));
  EXPECT_EQ(reader.FailedLine(), 1);  // the index stays an index
  EXPECT_EQ(reader.ErrorMessage(), "Error in HEX file - line 2\r\r" + lines[1] + "\r\rInvalid character found in file");
  EXPECT_FALSE(reader.NotHexAtAll());
}

TEST(HexScan, TellsAFileThatIsNotHexAtAll) {
  const ChipDefinition chip = Chip628A();
  const struct {
    const char* name;
    Lines lines;
    bool notHex;
  } cases[] = {
      {"text", {"Hello, this is a letter.", ":00000001FF"}, true},
      {"empty first line", {"", ":00000001FF"}, true},
      {"a HEX line with a bad checksum", {":0400000001020304F1", ":00000001FF"}, false},
      {"bad second line", {":00000001FF"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HexReader reader(chip);
    const bool read = reader.Read(c.lines);
    EXPECT_EQ(!read && reader.NotHexAtAll(), c.notHex);
  }
}

TEST(HexScan, HostileInputFailsCleanly) {
  const ChipDefinition chip = Chip628A();
  std::string garbage;
  for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 73 + 11) & 0xFF);
  const Lines hostile[] = {
      {std::string(1 << 20, 'A')},                        // a 1 MB line
      {garbage},                                          // binary
      {Rec(0, 0, {1, 2}).substr(0, 9)},                   // cut inside a record
      {":10000000", kEnd},                                // header without data
      {std::string(43, ':')},                             // right length, nothing else
  };
  for (const auto& lines : hostile) {
    HexReader reader(chip);
    EXPECT_FALSE(reader.Read(lines));
    EXPECT_EQ(reader.FailedLine(), 0);
    EXPECT_EQ(reader.Failure(), HexFailure::Syntax);
    for (uint16_t w : reader.Data().romWords) ASSERT_EQ(w, 0x3FFF);
  }
}

// ---- Passes -------------------------------------------------------------------

struct PassCase {
  const char* name;
  ChipDefinition chip;
  bool eepromOverride;
  Lines lines;
  std::map<size_t, int> rom;     // words that differ from blank (before masking)
  std::map<size_t, int> eeprom;  // bytes that differ from 0xFF
  std::string id;                // "" = blank
  std::map<int, int> fuses;      // fuse words that differ from FUSEblank
};

void CheckPassCase(const PassCase& c) {
  SCOPED_TRACE(c.name);
  HexReader reader(c.chip, HexReadOptions{c.eepromOverride});
  ASSERT_TRUE(reader.Read(c.lines)) << reader.ErrorMessage();
  const HexFileData& d = reader.Data();
  ASSERT_EQ(d.romWords.size(), static_cast<size_t>(c.chip.ROMsize));
  ASSERT_EQ(d.eepromBytes.size(), static_cast<size_t>(c.chip.EEPROMsize));
  for (size_t w = 0; w < d.romWords.size(); ++w) {
    const auto it = c.rom.find(w);
    ASSERT_EQ(d.romWords[w], it == c.rom.end() ? c.chip.ROMblank : it->second) << "word " << w;
  }
  for (size_t e = 0; e < d.eepromBytes.size(); ++e) {
    const auto it = c.eeprom.find(e);
    ASSERT_EQ(d.eepromBytes[e], it == c.eeprom.end() ? 0xFF : it->second) << "byte " << e;
  }
  const std::string blankId(c.chip.is16Bit() ? 8 : 4, 'F');
  EXPECT_EQ(d.idDigits, c.id.empty() ? blankId : c.id);
  for (int i = 1; i <= 7; ++i) {
    const auto it = c.fuses.find(i);
    EXPECT_EQ(d.fuseWords[static_cast<size_t>(i)], it == c.fuses.end() ? c.chip.FUSEblank[static_cast<size_t>(i)] : it->second)
        << "fuse " << i;
  }
}

TEST(HexPasses, ProgramMemory) {
  const PassCase cases[] = {
      {"words low byte first", Chip628A(), false, {Rec(0, 0, {0x04, 0x28, 0x34, 0x30}), kEnd}, {{0, 0x2804}, {1, 0x3034}}, {}, "", {}},
      {"odd byte count: last byte low, high byte blank",
       Chip628A(), false, {Rec(0x10, 0, {0x01, 0x02, 0x41}), kEnd}, {{8, 0x0201}, {9, 0x3F41}}, {}, "", {}},
      {"record at the last word stops at the end of memory",
       Chip628A(), false, {Rec(0xFFE, 0, {0x11, 0x22, 0x33, 0x44}), kEnd}, {{0x7FF, 0x2211}}, {}, "", {}},
      {"configuration before the program records: both load",
       Chip628A(), false, {Rec(0x400E, 0, {0x72, 0x3F}), Rec(0, 0, {0x04, 0x28}), kEnd}, {{0, 0x2804}}, {}, "", {{1, 0x3F72}}},
      {"EEPROM among program records does not stop the program",
       Chip628A(), false,
       {Rec(0, 0, {0x01, 0x00}), Rec(0x4200, 0, {0x41, 0x00}), Rec(0x2, 0, {0x02, 0x00}), kEnd},
       {{0, 1}, {1, 2}}, {{0, 0x41}}, "", {}},
      {"16-bit words beyond 64 KB through the extended address",
       Chip18Big(), false, {Ext(0x0001), Rec(0x0010, 0, {0xAA, 0xBB}), kEnd}, {{0x8008, 0xBBAA}}, {}, "", {}},
      {"lines after the end line are ignored", Chip628A(), false, {Rec(0, 0, {1, 0}), kEnd, Rec(2, 0, {2, 0})}, {{0, 1}}, {}, "", {}},
  };
  for (const auto& c : cases) CheckPassCase(c);
}

TEST(HexPasses, Eeprom) {
  ChipDefinition otp = Chip628A();
  otp.FlashChip = false;
  const PassCase cases[] = {
      {"14-bit layout", Chip628A(), false, {Rec(0x4200, 0, {0x41, 0, 0x42, 0, 0x43, 0, 0x44, 0}), kEnd},
       {}, {{0, 0x41}, {1, 0x42}, {2, 0x43}, {3, 0x44}}, "", {}},
      {"14-bit layout with override", Chip628A(), true,
       {Rec(0x4200, 0, {0x41, 0, 0x42, 0, 0x43, 0, 0x44, 0}), Rec(0x4210, 0, {0x45, 0})},
       {}, {{0, 0x41}, {1, 0x42}, {2, 0x43}, {3, 0x44}, {4, 0x45}}, "", {}},
      {"16-bit layout, packed", Chip18F452(), false, {Ext(0xF0), Rec(0, 0, {0x41, 0x42, 0x43, 0x44}), kEnd},
       {}, {{0, 0x41}, {1, 0x42}, {2, 0x43}, {3, 0x44}}, "", {}},
      {"16-bit layout with override takes every other byte", Chip18F452(), true,
       {Ext(0xF0), Rec(0, 0, {0x41, 0x42, 0x43, 0x44}), kEnd}, {}, {{0, 0x41}, {1, 0x43}}, "", {}},
      {"each record by its own layout", Chip628A(), false,
       {Ext(0xF0), Rec(0, 0, {0x10}), Ext(0), Rec(0x4204, 0, {0x41, 0x00, 0x42, 0x00})},
       {}, {{0, 0x10}, {2, 0x41}, {3, 0x42}}, "", {}},
      {"bytes beyond EEPROMsize are left out, later records still load", Chip628A(), false,
       {Rec(0x42FC, 0, {1, 0, 2, 0, 3, 0, 4, 0}), Rec(0x4200, 0, {9, 0})}, {}, {{0, 9}, {0x7E, 1}, {0x7F, 2}}, "", {}},
      {"no EEPROM pass for a chip that is not flash", otp, false, {Rec(0x4200, 0, {0x41, 0}), kEnd}, {}, {}, "", {}},
      {"a file that begins with the extended address of EEPROM", Chip18F452(), false,
       {Ext(0xF0), Rec(0x10, 0, {0x55}), kEnd}, {}, {{0x10, 0x55}}, "", {}},
      {"program code at byte 0x4200 of a large 16-bit chip is no EEPROM", Chip18F452(), false,
       {Ext(0), Rec(0x4200, 0, {0x77, 0x0E})}, {{0x2100, 0x0E77}}, {}, "", {}},
      {"the 14-bit window still applies beyond a small 16-bit chip's memory", Chip18Small(), false,
       {Rec(0x4200, 0, {0x77, 0x00})}, {}, {{0, 0x77}}, "", {}},
  };
  for (const auto& c : cases) CheckPassCase(c);
}

TEST(HexPasses, IdDigits) {
  const PassCase cases[] = {
      {"14-bit ID words", Chip628A(), false, {Rec(0x4000, 0, {1, 0, 2, 0, 0x0A, 0, 0x1B, 0}), kEnd}, {}, {}, "12AB", {}},
      {"lower-case digits are kept upper case", Chip628A(), false, {":08400000010002000a000b00A0", kEnd}, {}, {}, "12AB", {}},
      {"ID record from the second word on", Chip628A(), false, {Rec(0x4002, 0, {7, 0}), kEnd}, {}, {}, "F7FF", {}},
      {"16-bit ID bytes", Chip18F452(), false, {Ext(0x20), Rec(0, 0, {1, 2, 3, 4, 5, 6, 0x0A, 0xFC}), kEnd},
       {}, {}, "123456AC", {}},
      {"ID after program memory (16F54)", Chip16F54(), false, {Rec(0x400, 0, {5, 0, 0x0A, 0, 3, 0, 0x0C, 0}), kEnd},
       {}, {}, "5A3C", {}},
      {"ID after program memory (BIT14_H)", Chip12F508(), false, {Rec(0x400, 0, {0, 0, 0x0E, 0, 0, 0, 0x0D, 0}), kEnd},
       {}, {}, "0E0D", {}},
      {"BIT12_A reads its ID at word 0x2000", Chip12A(), false, {Rec(0x4000, 0, {4, 0, 3, 0, 2, 0, 1, 0}), kEnd},
       {}, {}, "4321", {}},
      {"each ID record by its own layout", Chip18Small(), false,
       {Ext(0x20), Rec(0, 0, {1, 2}), Ext(0), Rec(0x4000, 0, {3, 4})}, {}, {}, "32FFFFFF", {}},
      {"program code at byte 0x4000 of a large 16-bit chip is no ID", Chip18F452(), false,
       {Rec(0x4000, 0, {0x33, 0x0E}), kEnd}, {{0x2000, 0x0E33}}, {}, "", {}},
      {"a small 16-bit chip still takes the 14-bit ID window", Chip18Small(), false,
       {Rec(0x4000, 0, {1, 0, 2, 0}), kEnd}, {}, {}, "12FFFFFF", {}},
      {"a file that begins with the extended address of the ID", Chip18F452(), false,
       {Ext(0x20), Rec(0, 0, {9, 8}), kEnd}, {}, {}, "98FFFFFF", {}},
  };
  for (const auto& c : cases) CheckPassCase(c);
}

TEST(HexPasses, FuseWords) {
  const PassCase cases[] = {
      {"14-bit fuse word is ANDed with the blank", Chip628A(), false, {Rec(0x400E, 0, {0x72, 0x3F}), kEnd}, {}, {}, "", {{1, 0x3F72}}},
      {"12-bit fuse word at 0x1FFE", Chip16F54(), false, {Rec(0x1FFE, 0, {0xEA, 0xFF}), kEnd}, {}, {}, "", {{1, 0x0FEA}}},
      {"two words at 0x400E and 0x4010", Chip88(), false, {Rec(0x400E, 0, {0x72, 0x3F}), Rec(0x4010, 0, {0xFC, 0x3F}), kEnd},
       {}, {}, "", {{1, 0x3F72}, {2, 0x3FFC}}},
      {"words after the first are stored up to word 7", Chip628A(), false,
       {Rec(0x400E, 0, {0x72, 0x3F, 0x12, 0x34}), kEnd}, {}, {}, "", {{1, 0x3F72}, {2, 0x3412}}},
      {"a record beyond FuseCount is skipped", Chip628A(), false, {Rec(0x4010, 0, {0x12, 0x34}), kEnd}, {}, {}, "", {}},
      {"16-bit words in one record", Chip18F452(), false,
       {Ext(0x30), Rec(0, 0, {0xFF, 0x22, 0x0C, 0x0E, 0x00, 0x01, 0x80, 0x00}), kEnd}, {}, {}, "",
       {{1, 0x22FF}, {2, 0x0E0C}, {3, 0x0100}, {4, 0x0080}}},
      {"16-bit bytes at odd addresses and odd lengths", Chip18F452(), false,
       {Ext(0x30), Rec(1, 0, {0x22, 0x0C, 0x0E}), Rec(5, 0, {0x01, 0x81}), Rec(8, 0, {0x0E, 0xC0, 0x0D, 0xE0, 0x0F, 0x00}), kEnd},
       {}, {}, "",
       {{1, 0x22FF}, {2, 0x0E0C}, {3, 0x0100}, {4, 0x0081}, {5, 0xC00E}, {6, 0xE00D}, {7, 0x000F}}},
      {"16-bit record of sixteen bytes ends the pass at word 7", Chip18F452(), false,
       {Ext(0x30), Rec(0, 0, std::vector<int>(16, 0)), Rec(0, 0, {0xFF, 0xFF}), kEnd}, {}, {}, "",
       {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}}},
  };
  for (const auto& c : cases) CheckPassCase(c);
}

TEST(HexPasses, OddFuseRecordFailsWithItsLine) {
  const ChipDefinition chip = Chip628A();
  HexReader reader(chip);
  const Lines lines = {Rec(0, 0, {1, 0}), Rec(0x400E, 0, {0x72, 0x3F, 0x01}), kEnd};
  EXPECT_FALSE(reader.Read(lines));
  EXPECT_EQ(reader.Failure(), HexFailure::Fuse);
  EXPECT_EQ(reader.ErrorMessage(), "Error in HEX file - FUSE\r\rLine: 2\r\r" + lines[1]);
}

TEST(HexPasses, WiderWordsAreReportedAndMasked) {
  const ChipDefinition chip = Chip16F54();
  HexReader reader(chip);
  ASSERT_TRUE(reader.Read({Rec(0, 0, {0x34, 0x28, 0x41, 0x0C}), kEnd}));
  EXPECT_TRUE(reader.HasWiderWords());
  reader.MaskWords();
  EXPECT_EQ(reader.Data().romWords[0], 0x0834);
  EXPECT_EQ(reader.Data().romWords[1], 0x0C41);
  EXPECT_FALSE(reader.HasWiderWords());

  HexReader narrow(chip);
  ASSERT_TRUE(narrow.Read({Rec(0, 0, {0x41, 0x0C}), kEnd}));
  EXPECT_FALSE(narrow.HasWiderWords());
}

}  // namespace
}  // namespace burnwell

// The HEX reader puts every byte of a file where its address says, and tells
// what it cannot put anywhere: byte-exact placement at odd and even
// addresses, the record types, the data beyond the chip and the warnings of
// a file that loads but is not whole or not consistent.
#include <gtest/gtest.h>

#include <map>

#include "image/hex_reader.h"
#include "image/hex_writer.h"
#include "image/image_document.h"
#include "tests/image/test_chips.h"

namespace burnwell {
namespace {

using namespace burnwell::testing;
using Lines = std::vector<std::string>;

HexFileData ReadOk(const ChipDefinition& chip, const Lines& lines) {
  HexReader reader(chip);
  EXPECT_TRUE(reader.Read(lines)) << reader.ErrorMessage();
  return reader.Data();
}

// ---- Byte-exact placement -------------------------------------------------------

struct PlaceCase {
  const char* name;
  ChipDefinition chip;
  Lines lines;
  std::map<size_t, int> rom;     // words that differ from blank
  std::map<size_t, int> eeprom;  // bytes that differ from 0xFF
  std::string id;                // "" = blank
  std::map<int, int> fuses;      // fuse words that differ from their blank
};

TEST(HexPlacement, OddAndEvenAddressesInEveryArea) {
  const PlaceCase cases[] = {
      // Program memory.
      {"14-bit: even address", Chip628A(), {Rec(0x20, 0, {0x34, 0x12, 0x78, 0x06}), kEnd}, {{0x10, 0x1234}, {0x11, 0x0678}}, {}, "", {}},
      {"14-bit: odd address starts in a word's high byte", Chip628A(), {Rec(0x21, 0, {0x12, 0x78, 0x06}), kEnd},
       {{0x10, 0x12FF & 0x3FFF}, {0x11, 0x0678}}, {}, "", {}},
      {"14-bit: two records meet inside a word", Chip628A(), {Rec(0x20, 0, {0x34}), Rec(0x21, 0, {0x12}), kEnd},
       {{0x10, 0x1234}}, {}, "", {}},
      {"18F: even address", Chip18F2550(), {Rec(0x0ABA, 0, {0x00, 0x01, 0x00, 0x01}), kEnd},
       {{0x55D, 0x0100}, {0x55E, 0x0100}}, {}, "", {}},
      {"18F: odd address", Chip18F2550(), {Rec(0x0ABB, 0, {0x01, 0x00}), kEnd}, {{0x55D, 0x01FF}, {0x55E, 0xFF00}}, {}, "", {}},
      {"18F: one byte at an odd address keeps the byte before it", Chip18F2550(),
       {Rec(0x3E08, 0, {0x11, 0x22, 0x33}), Rec(0x3E0B, 0, {0x48, 0x69, 0x00}), kEnd},
       {{0x1F04, 0x2211}, {0x1F05, 0x4833}, {0x1F06, 0x0069}}, {}, "", {}},
      // ID locations.
      {"14-bit ID: odd address is a word's high byte", Chip628A(), {Rec(0x4001, 0, {0x07, 0x02, 0x00, 0x03}), kEnd},
       {}, {}, "F23F", {}},
      {"18F ID: odd address", Chip18F2550(), {Ext(0x20), Rec(0x0003, 0, {0x0A, 0x0B}), kEnd}, {}, {}, "FFFABFFF", {}},
      // Configuration words.
      {"14-bit config: even address", Chip88(), {Rec(0x400E, 0, {0x72, 0x3F, 0x3C, 0x3F}), kEnd}, {}, {}, "",
       {{1, 0x3F72}, {2, 0x3F3C}}},
      {"14-bit config: odd address", Chip88(), {Rec(0x400F, 0, {0x3F, 0x3C, 0x3F, 0x00}), kEnd}, {}, {}, "",
       {{1, 0x3FFF}, {2, 0x3F3C}}},
      {"18F config: odd address", Chip18F2550(), {Ext(0x30), Rec(0x0001, 0, {0x0E, 0x3F}), kEnd}, {}, {}, "",
       {{1, 0x0E3F}}},
      // EEPROM.
      {"14-bit EEPROM: odd address is a word's high byte", Chip628A(), {Rec(0x4201, 0, {0x00, 0x41, 0x00, 0x42}), kEnd},
       {}, {{1, 0x41}, {2, 0x42}}, "", {}},
      {"18F EEPROM: odd address", Chip18F2550(), {Ext(0xF0), Rec(0x0003, 0, {0x41, 0x42}), kEnd}, {}, {{3, 0x41}, {4, 0x42}}, "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HexFileData d = ReadOk(c.chip, c.lines);
    for (size_t w = 0; w < d.romWords.size(); ++w) {
      const auto it = c.rom.find(w);
      ASSERT_EQ(d.romWords[w] & c.chip.ROMblank, it == c.rom.end() ? c.chip.ROMblank : it->second) << "word " << w;
    }
    for (size_t e = 0; e < d.eepromBytes.size(); ++e) {
      const auto it = c.eeprom.find(e);
      ASSERT_EQ(d.eepromBytes[e], it == c.eeprom.end() ? 0xFF : it->second) << "byte " << e;
    }
    EXPECT_EQ(d.idDigits, c.id.empty() ? std::string(c.chip.is16Bit() ? 8 : 4, 'F') : c.id);
    for (int i = 1; i <= c.chip.FuseCount; ++i) {
      const auto it = c.fuses.find(i);
      EXPECT_EQ(d.fuseWords[static_cast<size_t>(i)],
                it == c.fuses.end() ? c.chip.FUSEblank[static_cast<size_t>(i)] : it->second)
          << "fuse " << i;
    }
  }
}

// What a file holds comes back the same through the image and the writer:
// the two shapes compilers write for 18F data at odd addresses.
TEST(HexPlacement, OddAddressShapesRoundTrip) {
  const ChipDefinition chip = Chip18F2550();
  const Lines shapes[] = {
      // Single bytes and a two-byte record at odd and even addresses.
      {Rec(0x0ABA, 0, {0x00}), Rec(0x0ABB, 0, {0x01, 0x00}), Rec(0x0ABD, 0, {0x01}), kEnd},
      // Code up to an odd end, then a string from the next (odd) byte on.
      {Rec(0x3E00, 0, {0x12, 0x0E, 0x34, 0x6E, 0x56, 0xEC, 0x00, 0xF0, 0x12, 0x00, 0x77}),
       Rec(0x3E0B, 0, {'H', 'e', 'l', 'l', 'o', 0}), kEnd},
  };
  for (const auto& lines : shapes) {
    // The bytes as the file gives them, by address.
    std::map<uint32_t, int> bytes;
    for (const auto& line : lines) {
      if (line == kEnd) continue;
      const unsigned count = std::stoul(line.substr(1, 2), nullptr, 16);
      const unsigned address = std::stoul(line.substr(3, 4), nullptr, 16);
      for (unsigned i = 0; i < count; ++i) bytes[address + i] = std::stoi(line.substr(9 + 2 * i, 2), nullptr, 16);
    }
    const HexFileData d = ReadOk(chip, lines);
    for (const auto& [a, b] : bytes) {
      const uint16_t w = d.romWords[a / 2];
      EXPECT_EQ(a % 2 == 0 ? (w & 0xFF) : (w >> 8), b) << "byte 0x" << std::hex << a;
    }
    MemoryImage image;
    ResetImageData(image, chip, true, true);
    ApplyLoaded(image, d);
    const ImageExtents ext = ComputeProgrammingExtents(image, chip);
    image.RomExtent = ext.rom;
    image.EepromExtent = ext.eeprom;
    Lines written;
    ASSERT_TRUE(BuildHexLines(image, chip, written));
    EXPECT_EQ(ReadOk(chip, written).romWords, d.romWords);
  }
}

// ---- Record types ---------------------------------------------------------------

TEST(HexRecordTypes, SegmentAndStartAddresses) {
  const ChipDefinition chip = Chip18F2550();
  // Segment 0x0100: base 0x1000.
  HexFileData d = ReadOk(chip, {Rec(0, 2, {0x01, 0x00}), Rec(0x0010, 0, {0xAA, 0xBB}), kEnd});
  EXPECT_EQ(d.romWords[0x808], 0xBBAA);
  // A linear address after a segment address replaces the base, and back.
  d = ReadOk(chip, {Rec(0, 2, {0x01, 0x00}), Ext(0x0030), Rec(0, 0, {0x00, 0x0E}), Rec(0, 2, {0, 0}),
                    Rec(2, 0, {0x11, 0x22}), kEnd});
  EXPECT_EQ(d.fuseWords[1], 0x0E00 & chip.FUSEblank[1]);
  EXPECT_EQ(d.romWords[1], 0x2211);
  // Start addresses (types 03 and 05) hold no memory content.
  d = ReadOk(chip, {Rec(0, 0, {0x12, 0xEF}), Rec(0, 5, {0x00, 0x00, 0x01, 0x23}), Rec(0, 3, {0x00, 0x00, 0x01, 0x23}), kEnd});
  EXPECT_EQ(d.romWords[0], 0xEF12);
  EXPECT_EQ(d.romWords[1], 0xFFFF);
  EXPECT_TRUE(d.warnings.empty());
}

TEST(HexRecordTypes, UnknownTypeIsRefusedWithItsLine) {
  HexReader reader(Chip628A());
  const Lines lines = {Rec(0, 0, {1, 0}), Rec(2, 0, {2, 0}), Rec(0, 0x06, {1, 2}), kEnd};
  EXPECT_FALSE(reader.Read(lines));
  EXPECT_EQ(reader.ErrorMessage(), "Error in HEX file - line 3\r\r" + lines[2] + "\r\rUnknown record type 06");
}

// ---- Data beyond the chip -------------------------------------------------------

TEST(HexBeyondChip, ProgramAndEepromRanges) {
  struct Case {
    const char* name;
    ChipDefinition chip;
    Lines lines;
    std::optional<HexSpan> program, eeprom;
  } cases[] = {
      {"a 4K-word file on a 2K-word 14-bit chip", Chip628A(),
       {Rec(0, 0, {1, 0}), Rec(0x1000, 0, {2, 0}), Rec(0x1FFE, 0, {3, 0}), kEnd}, HexSpan{0x800, 0xFFF}, std::nullopt},
      {"14-bit EEPROM beyond the chip's", Chip628A(), {Rec(0x4300, 0, {1, 0, 2, 0}), kEnd}, std::nullopt, HexSpan{0x80, 0x81}},
      {"ID, configuration and EEPROM are no data beyond", Chip628A(),
       {Rec(0x4000, 0, {1, 0}), Rec(0x400E, 0, {0x72, 0x3F}), Rec(0x4010, 0, {0x3F, 0x3F}), Rec(0x4200, 0, {1, 0}), kEnd},
       std::nullopt, std::nullopt},
      {"18F program bytes beyond a small chip", Chip18Small(), {Rec(0x2000, 0, {1, 2, 3}), kEnd}, HexSpan{0x2000, 0x2002},
       std::nullopt},
      {"18F EEPROM beyond", Chip18Small(), {Ext(0xF0), Rec(0x00FF, 0, {1, 2}), kEnd}, std::nullopt, HexSpan{0x100, 0x100}},
      {"12-bit configuration area after program memory is no data beyond", Chip16F54(),
       {Rec(0x400, 0, {1, 0, 2, 0, 3, 0, 4, 0}), Rec(0x1FFE, 0, {0xEA, 0x0F}), kEnd}, std::nullopt, std::nullopt},
      {"12-bit data far beyond", Chip16F54(), {Rec(0x0800, 0, {1, 0}), kEnd}, HexSpan{0x400, 0x400}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HexFileData d = ReadOk(c.chip, c.lines);
    EXPECT_EQ(d.beyond.program, c.program);
    EXPECT_EQ(d.beyond.eeprom, c.eeprom);
  }
}

TEST(HexBeyondChip, Texts) {
  HexBeyond b;
  b.program = HexSpan{0x800, 0xFFF};
  b.eeprom = HexSpan{0x80, 0xFF};
  EXPECT_EQ(BeyondText(b, Chip628A()),
            "The file holds data beyond the 16F628A:\rprogram memory 0x0800-0x0FFF (the chip's ends at 0x07FF)\r"
            "EEPROM 0x0080-0x00FF (the chip's ends at 0x007F)");
  EXPECT_EQ(BeyondRanges(b), "program memory 0x0800-0x0FFF, EEPROM 0x0080-0x00FF");
  HexBeyond wide;
  wide.program = HexSpan{0x2000, 0x12345};
  EXPECT_EQ(BeyondText(wide, Chip18Small()),
            "The file holds data beyond the 18F1220:\rprogram memory 0x2000-0x012345 (the chip's ends at 0x1FFF)");
  EXPECT_EQ(BeyondText(HexBeyond{}, Chip628A()), "");
}

// ---- Warnings -------------------------------------------------------------------

TEST(HexWarnings, EndRecordOverlapsAndNoData) {
  struct Case {
    const char* name;
    Lines lines;
    std::vector<HexWarning> warnings;
  } cases[] = {
      {"a whole file", {Rec(0, 0, {1, 0}), kEnd}, {}},
      {"cut off at a line boundary", {Rec(0, 0, {1, 0}), Rec(0x10, 0, {2, 0, 3, 0})}, {{HexWarningKind::NoEndRecord, 0x14}}},
      {"overlap with different data", {Rec(0, 0, {1, 0, 2, 0}), Rec(0x10, 0, {5, 0}), Rec(0x2, 0, {2, 9}), kEnd},
       {{HexWarningKind::Overlap, 0x3}}},
      {"overlap with the same data is silent", {Rec(0, 0, {1, 0, 2, 0}), Rec(0x2, 0, {2, 0}), kEnd}, {}},
      {"an empty file", {}, {{HexWarningKind::NoData, 0}}},
      {"only an end record", {kEnd}, {{HexWarningKind::NoData, 0}}},
      {"only a start address", {Rec(0, 5, {0, 0, 0, 0}), kEnd}, {{HexWarningKind::NoData, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HexFileData d = ReadOk(Chip628A(), c.lines);
    EXPECT_EQ(d.warnings, c.warnings);
    EXPECT_EQ(d.hasData, c.warnings.empty() || c.warnings[0].kind != HexWarningKind::NoData);
  }
  EXPECT_EQ(WarningText({HexWarningKind::NoEndRecord, 0x14}, "fw.hex"),
            "fw.hex has no end record: it may be cut off at address 0x0014");
  EXPECT_EQ(WarningText({HexWarningKind::Overlap, 0x300001}, "fw.hex"),
            "fw.hex has records that overlap with different data at address 0x300001 (the later record is kept)");
  EXPECT_EQ(WarningText({HexWarningKind::NoData, 0}, "fw.hex"), "fw.hex holds no data");
}

// A file set without a single data byte leaves the image empty: there is
// nothing to program, and the document says why.
TEST(HexWarnings, NoDataLeavesTheImageEmpty) {
  const ChipDefinition chip = Chip628A();
  ImageDocument doc;
  doc.Reset(chip, true, true);
  HexFileData none = ReadOk(chip, {kEnd});
  none.source = "empty.hex";
  doc.Take(chip, none, false);
  EXPECT_TRUE(doc.Image.empty());
  EXPECT_EQ(doc.WarningTexts(), std::vector<std::string>{"empty.hex holds no data"});
  EXPECT_EQ(doc.LoadStatusText(chip), "empty.hex holds no data");

  HexFileData some = ReadOk(chip, {Rec(0, 0, {1, 0}), Rec(0x1000, 0, {2, 0})});
  some.source = "some.hex";
  doc.Reset(chip, true, false);
  doc.Take(chip, some, false);
  doc.Take(chip, none, true);
  EXPECT_FALSE(doc.Image.empty());
  EXPECT_EQ(doc.Image.RomWords[0], 1);
  EXPECT_EQ(doc.LoadStatusText(chip),
            "Data beyond the 16F628A: program memory 0x0800-0x0800; some.hex has no end record: it may be cut off at "
            "address 0x1002; empty.hex holds no data");
  doc.Reset(chip, false, true);
  EXPECT_TRUE(doc.Notes.empty());
}

}  // namespace
}  // namespace burnwell

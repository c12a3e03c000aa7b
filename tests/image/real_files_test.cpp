// HEX files made by a real PIC assembler (tests/data/hex, rebuilt by its
// regenerate.sh): what the reader takes from them is compared with the bytes an
// independent HEX tool (srec_cat) lists for the same files, committed beside
// them as *.vmem, and with values worked out by hand from the sources.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "base/file_io.h"
#include "image/hex_reader.h"
#include "tests/image/test_chips.h"

namespace burnwell {
namespace {

using namespace burnwell::testing;

std::string DataDir() {
  const char* d = std::getenv("BURNWELL_TEST_DATA");
  return std::string(d ? d : "tests/data") + "/hex/";
}

// "@ADDR b b b ..." lines of srec_cat's byte listing.
std::map<uint64_t, int> ParseVmem(const std::string& text) {
  std::map<uint64_t, int> bytes;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] != '@') continue;
    std::istringstream fields(line.substr(1));
    std::string word;
    fields >> word;
    uint64_t a = std::stoull(word, nullptr, 16);
    while (fields >> word) bytes[a++] = std::stoi(word, nullptr, 16);
  }
  return bytes;
}

struct RealFile {
  const char* file;
  ChipDefinition chip;
  std::map<size_t, int> words;  // program words worked out from the source
  std::map<size_t, int> eeprom;
  const char* id;
  std::map<int, int> fuses;
};

std::vector<RealFile> Files() {
  const std::map<size_t, int> eeprom628 = {{0, 0x48}, {1, 0x65}, {2, 0x6C}, {3, 0x6C}, {4, 0x6F}, {5, 0x00}, {6, 0x7E}, {7, 0xA5}, {8, 0xFF}};
  return {
      {"p16f628a_inhx8m", Chip628A(), {{0, 0x2804}, {4, 0x1683}, {0x7FF, 0x3480}, {0x7FE, 0x3FFF}}, eeprom628, "12AB", {{1, 0x3F62}}},
      {"p16f628a_inhx32", Chip628A(), {{0, 0x2804}, {4, 0x1683}, {0x7FF, 0x3480}}, eeprom628, "12AB", {{1, 0x3F62}}},
      {"p16f54_inhx8m", Chip16F54(), {{0, 0x0C41}, {4, 0x0A00}, {0x1FF, 0x0A00}}, {}, "5A3C", {{1, 0x0FF9}}},
      {"p12f508_inhx8m", Chip12F508(), {{0, 0x0025}, {0x1FF, 0x0C5C}}, {}, "0E0D", {{1, 0x0FEA}}},
      {"p18f452_inhx32", Chip18F452(),
       {{0, 0xEF10}, {0x10, 0x0E41}, {0x2000, 0x0E33}, {0x2100, 0x0E77}, {0x3FFF, 0x0000}},
       {{0, 0x41}, {1, 0x42}, {2, 0x43}, {3, 0x44}, {4, 0x10}, {5, 0x20}, {6, 0xFE}, {7, 0x00}, {8, 0xFF}},
       "123456AF",
       {{1, 0x22FF}, {2, 0x0E0C}, {3, 0x0100}, {4, 0x0081}, {5, 0xC00E}, {6, 0xE00D}, {7, 0x000F}}},
      {"p18f2550_inhx32", Chip18F2550(), {{0, 0xEF80}, {0x80, 0x0E5A}}, {{0, 0x11}, {1, 0x22}, {2, 0x33}, {3, 0xFF}},
       "CAFE1234",
       {{1, 0x0E24}, {2, 0x1E18}, {3, 0x8100}, {4, 0x0081}, {5, 0x800E}, {6, 0xE00E}, {7, 0x400E}}},
  };
}

int ByteOr(const std::map<uint64_t, int>& bytes, uint64_t a, int blank) {
  const auto it = bytes.find(a);
  return it == bytes.end() ? blank : it->second;
}

TEST(RealFiles, ReaderAgreesWithTheIndependentListing) {
  for (const RealFile& f : Files()) {
    SCOPED_TRACE(f.file);
    const ChipDefinition& chip = f.chip;
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadTextLines(DataDir() + f.file + ".hex", lines));
    std::string vmem;
    ASSERT_TRUE(ReadWholeFile(DataDir() + f.file + ".vmem", vmem));
    const auto bytes = ParseVmem(vmem);
    ASSERT_FALSE(bytes.empty());

    HexReader reader(chip);
    ASSERT_TRUE(reader.Read(lines)) << reader.ErrorMessage();
    EXPECT_FALSE(reader.HasWiderWords());
    const HexFileData& d = reader.Data();

    for (size_t w = 0; w < d.romWords.size(); ++w) {
      const bool any = bytes.count(2 * w) || bytes.count(2 * w + 1);
      const int expected = any ? (ByteOr(bytes, 2 * w + 1, 0xFF) << 8 | ByteOr(bytes, 2 * w, 0xFF)) & chip.ROMblank : chip.ROMblank;
      ASSERT_EQ(d.romWords[w], expected) << "word " << w;
    }
    for (size_t e = 0; e < d.eepromBytes.size(); ++e) {
      const uint64_t a = chip.is16Bit() ? kEepromBase16 + e : kEepromBase14 + 2 * e;
      ASSERT_EQ(d.eepromBytes[e], ByteOr(bytes, a, 0xFF)) << "EEPROM byte " << e;
    }
    std::string id;
    const bool after = chip.IDafterROM || chip.CoreType == BIT14_H;
    for (uint64_t k = 0; k < (chip.is16Bit() ? 8u : 4u); ++k) {
      const uint64_t a = chip.is16Bit() ? kIdBase16 + k : (after ? 2 * static_cast<uint64_t>(chip.ROMsize) : kIdBase14) + 2 * k;
      id += HexN(static_cast<unsigned>(ByteOr(bytes, a, 0xFF)) & 0xF, 1);
    }
    EXPECT_EQ(d.idDigits, id);
    const uint64_t s = FuseBaseAddress(chip);
    for (int i = 1; i <= chip.FuseCount; ++i) {
      const uint64_t a = s + 2 * static_cast<uint64_t>(i - 1);
      const int v = ByteOr(bytes, a + 1, 0xFF) << 8 | ByteOr(bytes, a, 0xFF);
      EXPECT_EQ(d.fuseWords[static_cast<size_t>(i)], v & chip.FUSEblank[static_cast<size_t>(i)]) << "fuse " << i;
    }

    // And what the sources say.
    for (const auto& [w, v] : f.words) EXPECT_EQ(d.romWords[w], v) << "word " << w;
    for (const auto& [e, v] : f.eeprom) EXPECT_EQ(d.eepromBytes[e], v) << "EEPROM byte " << e;
    EXPECT_EQ(d.idDigits, f.id);
    for (const auto& [i, v] : f.fuses) EXPECT_EQ(d.fuseWords[static_cast<size_t>(i)], v) << "fuse " << i;
  }
}

TEST(RealFiles, SavedAndReadBackGiveTheSameImage) {
  for (const RealFile& f : Files()) {
    SCOPED_TRACE(f.file);
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadTextLines(DataDir() + f.file + ".hex", lines));
    HexReader reader(f.chip);
    ASSERT_TRUE(reader.Read(lines));
    MemoryImage image;
    ResetImageData(image, f.chip, true, true);
    ApplyLoaded(image, reader.Data());
    const ImageExtents ext = ComputeProgrammingExtents(image, f.chip);
    image.RomExtent = ext.rom;
    image.EepromExtent = ext.eeprom;
    std::vector<std::string> saved;
    ASSERT_TRUE(BuildHexLines(image, f.chip, saved));
    HexReader again(f.chip);
    ASSERT_TRUE(again.Read(saved)) << again.ErrorMessage();
    EXPECT_EQ(again.Data().romWords, reader.Data().romWords);
    EXPECT_EQ(again.Data().eepromBytes, reader.Data().eepromBytes);
    // A 12-bit chip other than 16F54/16F57 has no ID record in the files we write.
    const bool idWritten = !f.chip.is12Bit() || f.chip.IDafterROM;
    EXPECT_EQ(again.Data().idDigits, idWritten ? reader.Data().idDigits : "FFFF");
    EXPECT_EQ(again.Data().fuseWords, reader.Data().fuseWords);
  }
}

// The committed listings are what srec_cat says today (run when it is installed).
TEST(RealFiles, CommittedListingsMatchSrecCat) {
  if (std::system("command -v srec_cat >/dev/null 2>&1") != 0) GTEST_SKIP() << "srec_cat is not installed";
  for (const RealFile& f : Files()) {
    SCOPED_TRACE(f.file);
    const std::string cmd = "srec_cat '" + DataDir() + f.file + ".hex' -intel -o - -vmem 8";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string live;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) live.append(buf, n);
    ASSERT_EQ(::pclose(p), 0);
    std::string committed;
    ASSERT_TRUE(ReadWholeFile(DataDir() + f.file + ".vmem", committed));
    EXPECT_EQ(ParseVmem(live), ParseVmem(committed));
  }
}

}  // namespace
}  // namespace burnwell

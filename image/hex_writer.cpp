#include "image/hex_writer.h"

#include <algorithm>

#include "chips/chip_definition.h"
#include "image/hex_text.h"

namespace burnwell {

namespace {

std::string Hex2(int v) { return MyIntToHex(v, 2); }
std::string Hex4(int v) { return MyIntToHex(v, 4); }
std::string WordLowFirst(int w) { return Hex2(w % 256) + Hex2(w / 256); }

// Data records at byte addresses that may pass 64 KB: an extended linear
// address record goes before the first record of every further 64 KB segment.
class SegmentedRecords {
 public:
  SegmentedRecords(std::vector<std::string>& lines, uint32_t segment) : m_lines(lines), m_segment(segment) {}
  void Add(uint32_t byteAddress, const std::string& data, int byteCount) {
    const uint32_t segment = byteAddress >> 16;
    if (segment != m_segment) {
      m_segment = segment;
      m_lines.push_back(HexRecord("02000004" + HexN(segment, 4)));
    }
    m_lines.push_back(HexRecord(Hex2(byteCount) + Hex4(static_cast<int>(byteAddress & 0xFFFF)) + "00" + data));
  }

 private:
  std::vector<std::string>& m_lines;
  uint32_t m_segment;
};

// Program records of eight words from word 0 up to RomExtent; a word the
// image lacks is written as `blankHigh`:FF.
void AddProgramRecords(const MemoryImage& image, SegmentedRecords& records, int blankHigh) {
  std::string data;
  for (int p = 0; p < image.RomExtent; p += 8) {
    data.clear();
    for (int i = 0; i < 8; ++i) {
      const size_t w = static_cast<size_t>(p + i);
      data += w < image.RomWords.size() ? WordLowFirst(image.RomWords[w]) : "FF" + Hex2(blankHigh);
    }
    records.Add(static_cast<uint32_t>(2 * p), data, 16);
  }
}

}  // namespace

std::string HexRecord(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 3);
  line += ':';
  line += text;
  line += CheckSum(text);
  return line;
}

std::string PadIdDigits(const std::string& digits, size_t length) {
  if (digits.size() >= length) return digits;
  return std::string(length - digits.size(), 'F') + digits;
}

bool BuildINHX8MLines(const MemoryImage& image, const ChipDefinition& chip, std::vector<std::string>& lines) {
  lines.clear();
  const bool withIdAndEeprom = chip.is14Bit() || chip.IDafterROM;
  if (withIdAndEeprom && image.IdDigits.size() < 4) return false;
  lines.reserve(static_cast<size_t>(image.RomExtent / 8 + image.EepromExtent / 8 + 8));
  SegmentedRecords records(lines, 0);
  AddProgramRecords(image, records, chip.is12Bit() ? 0x0F : 0x3F);
  if (withIdAndEeprom) {
    const uint32_t romBytes = 2 * static_cast<uint32_t>(std::max(chip.ROMsize, 0));
    uint32_t a = chip.IDafterROM ? romBytes : kEepromBase14;
    std::string data;
    for (int p = 0; p < image.EepromExtent; p += 8) {
      data.clear();
      // One byte per file word, high byte 00; a byte the image lacks is blank.
      for (int i = 0; i < 8; ++i) data += Hex2(EepromByteOrBlank(image, static_cast<size_t>(p + i))) + "00";
      records.Add(a, data, 16);
      a += 16;
    }
    data.clear();
    for (size_t k = 0; k < 4; ++k) data += std::string("0") + image.IdDigits[k] + "00";
    records.Add(chip.IDafterROM ? romBytes : kIdBase14, data, 8);
  }
  records.Add(chip.is14Bit() ? kFuseBase14 : kFuseBase12, WordLowFirst(image.FuseWords[1] & 0xFFFF), 2);
  if (chip.FuseCount == 2) records.Add(kFuseBase14 + 2, WordLowFirst(image.FuseWords[2] & 0xFFFF), 2);
  lines.push_back(":00000001FF");
  return true;
}

bool BuildINHX32Lines(const MemoryImage& image, const ChipDefinition& chip, std::vector<std::string>& lines) {
  lines.clear();
  lines.reserve(static_cast<size_t>(image.RomExtent / 8 + image.EepromExtent / 16 + 16));
  lines.push_back(":020000040000FA");
  SegmentedRecords program(lines, 0);
  AddProgramRecords(image, program, 0xFF);
  lines.push_back(":020000040020DA");
  const std::string id = PadIdDigits(image.IdDigits, 8);
  std::string data;
  for (size_t k = 0; k < 8; ++k) data += std::string("0") + id[k];
  lines.push_back(HexRecord("08000000" + data));
  lines.push_back(":020000040030CA");
  // Every configuration word the chip has (at least the four of the classic
  // layout), so that saving what was read from a chip keeps its protection words.
  const int fuseWords = std::clamp(chip.FuseCount, 4, kMaxFuseWords);
  data.clear();
  for (int i = 1; i <= fuseWords; ++i) data += WordLowFirst(image.FuseWords[static_cast<size_t>(i)] & 0xFFFF);
  lines.push_back(HexRecord(Hex2(2 * fuseWords) + "000000" + data));
  if (image.EepromExtent != 0) {
    lines.push_back(":0200000400F00A");
    SegmentedRecords records(lines, 0xF0);
    for (int a = 0; a < image.EepromExtent; a += 16) {
      data.clear();
      for (int i = 0; i < 16; ++i) data += Hex2(EepromByteOrBlank(image, static_cast<size_t>(a + i)));
      records.Add(kEepromBase16 + static_cast<uint32_t>(a), data, 16);
    }
  }
  lines.push_back(":00000001FF");
  return true;
}

bool BuildHexLines(const MemoryImage& image, const ChipDefinition& chip, std::vector<std::string>& lines) {
  return chip.is16Bit() ? BuildINHX32Lines(image, chip, lines) : BuildINHX8MLines(image, chip, lines);
}

}  // namespace burnwell

#include "image/hex_reader.h"

#include <algorithm>
#include <array>

#include "chips/chip_definition.h"
#include "base/hex_text.h"

namespace burnwell {

const char* const kCoreTypeQuestion =
    "This data appears to be for a different core type\r"
    "and may not function with the selected device.\r\r"
    "Data will be truncated. Continue loading?";

namespace {

// Hex digit values of every character, either case; -1 for anything else.
// The same rule as CheckASCII/HexToDec, as a table: the scan and the passes
// look at every character of files with thousands of records.
constexpr std::array<int8_t, 256> kDigitValue = [] {
  std::array<int8_t, 256> t{};
  for (auto& v : t) v = -1;
  for (int c = '0'; c <= '9'; ++c) t[static_cast<size_t>(c)] = static_cast<int8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) t[static_cast<size_t>(c)] = static_cast<int8_t>(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) t[static_cast<size_t>(c)] = static_cast<int8_t>(c - 'a' + 10);
  return t;
}();

inline int DigitValue(char c) { return kDigitValue[static_cast<unsigned char>(c)]; }

// Value of the hex digit pair at `pos`. Lines reach the passes only after a
// clean scan, but a stray character must still not misbehave: it counts as 0.
inline int HexByteAt(std::string_view s, size_t pos) {
  if (pos + 1 >= s.size()) return 0;
  const int hi = DigitValue(s[pos]);
  const int lo = DigitValue(s[pos + 1]);
  return (hi < 0 ? 0 : hi) * 16 + (lo < 0 ? 0 : lo);
}

inline int HexWordAt(std::string_view s, size_t pos) { return HexByteAt(s, pos) * 256 + HexByteAt(s, pos + 2); }

char UpperDigit(char c) {
  const char u = CheckASCII(c);
  return u == '-' ? c : u;
}

// How a pass sees one line.
enum class RecordClass { End, Extended, Data, Unreadable };

struct Record {
  RecordClass cls = RecordClass::Unreadable;
  uint64_t address = 0;   // L: E * 0x10000 + AAAA for data records
  std::string_view data;  // the characters between TT and CC
};

// Walks the lines of a file in order as one pass sees them, keeping the upper
// address E of the extended linear address records.
class RecordWalker {
 public:
  explicit RecordWalker(const std::vector<std::string>& lines) : m_lines(lines) {}

  bool Next(Record& r, size_t& index) {
    while (m_next < m_lines.size()) {
      index = m_next++;
      const std::string_view line = m_lines[index];
      if (line.size() == 11) {
        r.cls = RecordClass::End;
        return true;
      }
      if (line.size() < 11) continue;  // never after a clean scan
      if (line.size() == 15 && line[7] == '0' && line[8] == '4') {
        m_upper = static_cast<uint64_t>(HexWordAt(line, 9));
        r.cls = RecordClass::Extended;
        return true;
      }
      r.cls = RecordClass::Data;
      r.address = m_upper * 0x10000 + static_cast<uint64_t>(HexWordAt(line, 3));
      r.data = line.substr(9, line.size() - 11);
      return true;
    }
    return false;
  }

 private:
  const std::vector<std::string>& m_lines;
  size_t m_next = 0;
  uint64_t m_upper = 0;
};

// True when byte address `a` is not program memory: the 12/14-bit layout's ID
// and EEPROM windows lie inside the program memory of larger 16-bit chips.
bool OutsideProgramMemory(const ChipDefinition& chip, uint64_t a) {
  return a >= 2 * static_cast<uint64_t>(std::max(chip.ROMsize, 0));
}

}  // namespace

HexReader::HexReader(const ChipDefinition& chip, HexReadOptions options) : m_chip(chip), m_options(options) {
  ResetBuffers();
}

void HexReader::ResetBuffers() {
  m_data.romWords.assign(static_cast<size_t>(std::max(m_chip.ROMsize, 0)), static_cast<uint16_t>(m_chip.ROMblank));
  m_data.eepromBytes.assign(static_cast<size_t>(std::max(m_chip.EEPROMsize, 0)), static_cast<uint8_t>(kEepromBlank));
  m_data.idDigits = "FFFFFFFF";
  for (size_t i = 1; i <= kMaxFuseWords; ++i) m_data.fuseWords[i] = m_chip.FUSEblank[i];
  m_failure = HexFailure::None;
  m_failedLine = -1;
  m_failedText.clear();
}

int HexReader::Fail(HexFailure kind, int line, const std::vector<std::string>& lines) {
  m_failure = kind;
  m_failedLine = line;
  m_failedText = lines[static_cast<size_t>(line)];
  return line;
}

bool HexReader::Read(const std::vector<std::string>& lines) {
  ResetBuffers();
  if (ScanHexFile(lines) != -1) return false;
  if (NewExtractROMData(lines) != -1) return false;
  if (NewExtractEEPROMData(lines) != -1) return false;
  if (NewExtractIDData(lines) != -1) return false;
  if (!m_chip.is16Bit()) m_data.idDigits.resize(4);
  if (NewExtractFuseData(lines) != -1) return false;
  return true;
}

int HexReader::ScanHexFile(const std::vector<std::string>& lines) {
  m_errorText.clear();
  int r = 0;  // the next expected word address
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const int index = static_cast<int>(i);
    auto fail = [&](const char* reason) {
      m_errorText = reason;
      return Fail(HexFailure::Syntax, index, lines);
    };
    if (line.size() < 11 || line.size() > 43) return fail("Invalid line length");
    if (line.size() == 11) {
      m_errorText.clear();
      return -1;
    }
    if (i == 0 && !(line[7] == '0' && (line[8] == '0' || line[8] == '4'))) return fail("Invalid file type");
    if (line[0] != ':') return fail("");
    for (size_t k = 1; k < line.size(); ++k)
      if (DigitValue(line[k]) < 0) return fail("Invalid character found in file");
    const int count = HexByteAt(line, 1);
    const int a = HexWordAt(line, 3) / 2;
    if (i == 0) r = a;
    if (a < r) {
      const char t0 = line[7], t1 = line[8];
      if (t0 == '0' || t1 == '4')
        r = a;
      else
        return fail("Invalid address found");
    }
    r += count / 2;
    if (line.size() - 2 * static_cast<size_t>(count) != 11) return fail("Invalid line length");
    unsigned sum = 0;
    for (size_t k = 1; k + 1 < line.size(); k += 2) sum += static_cast<unsigned>(HexByteAt(line, k));
    if (sum % 256 != 0) return fail("Invalid checksum");
  }
  return -1;
}

int HexReader::NewExtractROMData(const std::vector<std::string>& lines) {
  const uint64_t romSize = static_cast<uint64_t>(std::max(m_chip.ROMsize, 0));
  RecordWalker walk(lines);
  Record rec;
  size_t index = 0;
  while (walk.Next(rec, index)) {
    if (rec.cls == RecordClass::End) break;
    if (rec.cls != RecordClass::Data) continue;
    uint64_t w = rec.address / 2;
    // A record beyond program memory (configuration, ID, EEPROM) is passed
    // over: files need not hold their program records first.
    if (w > romSize) continue;
    const std::string_view d = rec.data;
    for (size_t pos = 0; pos + 2 <= d.size(); pos += 4) {
      if (w >= romSize) break;
      const int low = HexByteAt(d, pos);
      const int high = pos + 4 <= d.size() ? HexByteAt(d, pos + 2) : 0xFF;
      m_data.romWords[w] = static_cast<uint16_t>(high * 256 + low);
      ++w;
    }
  }
  return -1;
}

int HexReader::NewExtractEEPROMData(const std::vector<std::string>& lines) {
  if (!m_chip.FlashChip || m_chip.EEPROMsize <= 0) return -1;
  const uint64_t size = static_cast<uint64_t>(m_chip.EEPROMsize);
  bool packed = false;
  RecordWalker walk(lines);
  Record rec;
  size_t index = 0;
  while (walk.Next(rec, index)) {
    if (rec.cls == RecordClass::End) break;
    if (rec.cls != RecordClass::Data) continue;
    const uint64_t l = rec.address;
    uint64_t e = 0;
    if (l >= kEepromBase14 && l < kEepromBase14 + 2 * size && OutsideProgramMemory(m_chip, l)) {
      e = l / 2 - kEepromBase14 / 2;
    } else if (l >= kEepromBase16 && l < kEepromBase16 + size) {
      e = l - kEepromBase16;
      if (!m_options.eepromOverride) packed = true;
    } else {
      continue;
    }
    if (m_options.eepromOverride) e /= 2;
    const std::string_view d = rec.data;
    for (size_t pos = 0; pos + 2 <= d.size(); pos += packed ? 2 : 4) {
      if (e > size - 1) return -1;
      m_data.eepromBytes[e] = static_cast<uint8_t>(HexByteAt(d, pos));
      ++e;
    }
  }
  return -1;
}

int HexReader::NewExtractIDData(const std::vector<std::string>& lines) {
  m_data.idDigits = "FFFFFFFF";
  const uint64_t max = static_cast<uint64_t>(IdDigitMax(m_chip));
  const uint64_t romBytes = 2 * static_cast<uint64_t>(std::max(m_chip.ROMsize, 0));
  const bool idAfterRom = m_chip.CoreType == BIT14_H || m_chip.IDafterROM;
  size_t step = 4;
  RecordWalker walk(lines);
  Record rec;
  size_t index = 0;
  while (walk.Next(rec, index)) {
    if (rec.cls == RecordClass::End) break;
    if (rec.cls != RecordClass::Data) continue;
    const uint64_t l = rec.address;
    uint64_t k = 0;
    if (idAfterRom && l >= romBytes && l < romBytes + 4) {
      k = (l - romBytes) / 2 + 1;
    } else if (l >= kIdBase14 && l < kIdBase14 + 4 && OutsideProgramMemory(m_chip, l)) {
      k = l / 2 - 0x1FFF;
    } else if (l >= kIdBase16 && l < kIdBase16 + 8) {
      k = l - kIdBase16 + 1;
      step = 2;
    } else {
      continue;
    }
    const std::string_view d = rec.data;
    for (size_t pos = 0; pos + 2 <= d.size(); pos += step) {
      if (k > max) return -1;
      // The low nibble of the byte; kept upper case like every digit we show.
      m_data.idDigits[k - 1] = UpperDigit(d[pos + 1]);
      ++k;
    }
  }
  return -1;
}

int HexReader::NewExtractFuseData(const std::vector<std::string>& lines) {
  for (size_t i = 1; i <= kMaxFuseWords; ++i) m_data.fuseWords[i] = m_chip.FUSEblank[i];
  const uint64_t s = FuseBaseAddress(m_chip);
  const uint64_t count = static_cast<uint64_t>(std::max(m_chip.FuseCount, 0));
  RecordWalker walk(lines);
  Record rec;
  size_t index = 0;
  while (walk.Next(rec, index)) {
    if (rec.cls == RecordClass::End) break;
    if (rec.cls != RecordClass::Data) continue;
    const uint64_t l = rec.address;
    if (count == 0 || l < s || l > s + 2 * count - 1) continue;
    const std::string_view d = rec.data;
    if (m_chip.is16Bit()) {
      // 16-bit configuration is byte-addressed: assemblers write it in records
      // of any length at any address, so each byte goes to its own half-word.
      uint64_t offset = l - s;
      for (size_t pos = 0; pos + 2 <= d.size(); pos += 2, ++offset) {
        const size_t word = static_cast<size_t>(offset / 2 + 1);
        if (word > kMaxFuseWords) return -1;
        const int blank = m_chip.FUSEblank[word];
        const int b = HexByteAt(d, pos);
        int& v = m_data.fuseWords[word];
        if (offset % 2 == 0)
          v = (v & 0xFF00) | (b & blank & 0x00FF);
        else
          v = (v & 0x00FF) | ((b << 8) & blank & 0xFF00);
        if (offset == 2 * kMaxFuseWords - 1) return -1;
      }
      continue;
    }
    if ((d.size() / 2) % 2 != 0) return Fail(HexFailure::Fuse, static_cast<int>(index), lines);
    size_t j = static_cast<size_t>((l - s) / 2);
    for (size_t pos = 0; pos + 4 <= d.size(); pos += 4) {
      const int v = HexByteAt(d, pos + 2) * 256 + HexByteAt(d, pos);
      m_data.fuseWords[j + 1] = m_chip.FUSEblank[j + 1] & v;
      ++j;
      if (j + 1 > kMaxFuseWords) return -1;
    }
  }
  return -1;
}

bool HexReader::HasWiderWords() const {
  return std::any_of(m_data.romWords.begin(), m_data.romWords.end(),
                     [&](uint16_t w) { return w > m_chip.ROMblank; });
}

void HexReader::MaskWords() {
  for (auto& w : m_data.romWords) w = static_cast<uint16_t>(w & m_chip.ROMblank);
}

std::string HexReader::ErrorMessage() const {
  // Lines count from 1, as editors number them.
  const std::string n = std::to_string(m_failedLine + 1);
  switch (m_failure) {
    case HexFailure::None:
      return {};
    case HexFailure::Syntax:
      return "Error in HEX file - line " + n + "\r\r" + m_failedText + "\r\r" + m_errorText;
    case HexFailure::Rom:
      return "Error in HEX file - ROM\r\rLine: " + n + "\r\r" + m_failedText;
    case HexFailure::Eeprom:
      return "Error in HEX file - EEPROM\r\rLine: " + n + "\r\r" + m_failedText;
    case HexFailure::Id:
      return "Error in HEX file - ID\r\rLine: " + n + "\r\r" + m_failedText;
    case HexFailure::Fuse:
      return "Error in HEX file - FUSE\r\rLine: " + n + "\r\r" + m_failedText;
  }
  return {};
}

bool HexReader::NotHexAtAll() const {
  return m_failure == HexFailure::Syntax && m_failedLine == 0 && (m_failedText.empty() || m_failedText[0] != ':');
}

}  // namespace burnwell

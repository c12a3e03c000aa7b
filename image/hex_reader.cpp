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

// The scan and the passes look at every character: the table lookup of
// HexDigitValue, inlined.
inline int DigitValue(char c) { return HexDigitValue(c); }

// Value of the hex digit pair at `pos`. Lines reach the passes only after a
// clean scan, but a stray character must still not misbehave: it counts as 0.
inline int HexByteAt(std::string_view s, size_t pos) {
  if (pos + 1 >= s.size()) return 0;
  const int hi = DigitValue(s[pos]);
  const int lo = DigitValue(s[pos + 1]);
  return (hi < 0 ? 0 : hi) * 16 + (lo < 0 ? 0 : lo);
}

inline int HexWordAt(std::string_view s, size_t pos) { return HexByteAt(s, pos) * 256 + HexByteAt(s, pos + 2); }

// How a pass sees one line.
enum class RecordClass { End, Address, Data, Skipped, Unreadable };

constexpr int kTypeData = 0x00;
constexpr int kTypeEnd = 0x01;
constexpr int kTypeSegment = 0x02;     // extended segment address: base = segment * 16
constexpr int kTypeStartSeg = 0x03;    // start address (CS:IP): no memory content
constexpr int kTypeLinear = 0x04;      // extended linear address: base = upper * 0x10000
constexpr int kTypeStartLinear = 0x05; // start address (EIP): no memory content

struct Record {
  RecordClass cls = RecordClass::Unreadable;
  uint64_t address = 0;   // base + AAAA for data records
  std::string_view data;  // the characters between TT and CC
};

// Walks the lines of a file in order as one pass sees them, keeping the base
// address set by the extended linear and extended segment address records.
class RecordWalker {
 public:
  explicit RecordWalker(const std::vector<std::string>& lines) : m_lines(lines) {}

  bool Next(Record& r, size_t& index) {
    while (m_next < m_lines.size()) {
      index = m_next++;
      const std::string_view line = m_lines[index];
      if (line.size() < 11) continue;  // never after a clean scan
      const int type = HexByteAt(line, 7);
      r.data = line.substr(9, line.size() - 11);
      switch (type) {
        case kTypeEnd:
          r.cls = RecordClass::End;
          return true;
        case kTypeLinear:
          m_base = static_cast<uint64_t>(HexWordAt(line, 9)) << 16;
          r.cls = RecordClass::Address;
          return true;
        case kTypeSegment:
          m_base = static_cast<uint64_t>(HexWordAt(line, 9)) << 4;
          r.cls = RecordClass::Address;
          return true;
        case kTypeData:
          r.cls = RecordClass::Data;
          r.address = m_base + static_cast<uint64_t>(HexWordAt(line, 3));
          return true;
        default:
          r.cls = RecordClass::Skipped;  // start addresses hold no memory content
          return true;
      }
    }
    return false;
  }

 private:
  const std::vector<std::string>& m_lines;
  size_t m_next = 0;
  uint64_t m_base = 0;
};

// Calls `take(address, byte)` for every data byte of the file, in file order,
// up to the end record.
template <typename Take>
void ForEachDataByte(const std::vector<std::string>& lines, Take&& take) {
  RecordWalker walk(lines);
  Record rec;
  size_t index = 0;
  while (walk.Next(rec, index)) {
    if (rec.cls == RecordClass::End) return;
    if (rec.cls != RecordClass::Data) continue;
    uint64_t a = rec.address;
    for (size_t pos = 0; pos + 2 <= rec.data.size(); pos += 2, ++a) take(a, HexByteAt(rec.data, pos));
  }
}

// True when byte address `a` is not program memory: the 12/14-bit layout's ID
// and EEPROM windows lie inside the program memory of larger 16-bit chips.
bool OutsideProgramMemory(const ChipDefinition& chip, uint64_t a) {
  return a >= 2 * static_cast<uint64_t>(std::max(chip.ROMsize, 0));
}

bool KnownRecordType(int type) { return type >= kTypeData && type <= kTypeStartLinear; }

}  // namespace

HexReader::HexReader(const ChipDefinition& chip, HexReadOptions options) : m_chip(chip), m_options(options) {
  ResetBuffers();
}

void HexReader::ResetBuffers() {
  m_data.romWords.assign(static_cast<size_t>(std::max(m_chip.ROMsize, 0)), static_cast<uint16_t>(m_chip.ROMblank));
  m_data.eepromBytes.assign(static_cast<size_t>(std::max(m_chip.EEPROMsize, 0)), static_cast<uint8_t>(kEepromBlank));
  m_data.idDigits = "FFFFFFFF";
  for (size_t i = 1; i <= kMaxFuseWords; ++i) m_data.fuseWords[i] = m_chip.FUSEblank[i];
  m_data.hasData = false;
  m_data.beyond = {};
  m_data.warnings.clear();
  m_sawEnd = false;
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
  LookAtTheWhole(lines);
  return true;
}

int HexReader::ScanHexFile(const std::vector<std::string>& lines) {
  m_errorText.clear();
  m_sawEnd = false;
  int r = 0;  // the next expected word address
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const int index = static_cast<int>(i);
    auto fail = [&](const std::string& reason) {
      m_errorText = reason;
      return Fail(HexFailure::Syntax, index, lines);
    };
    if (line.size() < 11 || line.size() > 43) return fail("Invalid line length");
    const int type = HexByteAt(line, 7);
    const bool typeDigits = DigitValue(line[7]) >= 0 && DigitValue(line[8]) >= 0;
    // The first line tells whether this is a HEX file at all: a record of
    // data, an address or a start address, or an end record without data.
    if (i == 0 && (!typeDigits || !KnownRecordType(type) || (type == kTypeEnd && line.size() != 11)))
      return fail("Invalid file type");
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
    if (!KnownRecordType(type)) return fail("Unknown record type " + std::string(line.substr(7, 2)));
    // An address record holds exactly the two bytes of its address.
    if ((type == kTypeLinear || type == kTypeSegment) && count != 2) return fail("Invalid line length");
    if (type == kTypeEnd) {
      m_sawEnd = true;
      m_errorText.clear();
      return -1;
    }
  }
  return -1;
}

int HexReader::NewExtractROMData(const std::vector<std::string>& lines) {
  // Every byte lands at its own byte address: word w is made of bytes 2w
  // (low) and 2w + 1 (high), whatever the parity of the record's address. A
  // byte the file does not give keeps the blank word's byte.
  const uint64_t romBytes = 2 * static_cast<uint64_t>(std::max(m_chip.ROMsize, 0));
  ForEachDataByte(lines, [&](uint64_t a, int b) {
    if (a >= romBytes) return;
    uint16_t& w = m_data.romWords[static_cast<size_t>(a / 2)];
    if (a % 2 == 0)
      w = static_cast<uint16_t>((w & 0xFF00) | b);
    else
      w = static_cast<uint16_t>((w & 0x00FF) | (b << 8));
  });
  return -1;
}

int HexReader::NewExtractEEPROMData(const std::vector<std::string>& lines) {
  if (!m_chip.FlashChip || m_chip.EEPROMsize <= 0) return -1;
  const uint64_t size = static_cast<uint64_t>(m_chip.EEPROMsize);
  if (!m_options.eepromOverride) {
    // Byte by byte: the 12/14-bit layout keeps one EEPROM byte in the low
    // byte of each file word (the high byte is padding), the 16-bit layout
    // one per file byte.
    ForEachDataByte(lines, [&](uint64_t a, int b) {
      if (a >= kEepromBase14 && a < kEepromBase14 + 2 * size && OutsideProgramMemory(m_chip, a)) {
        if (a % 2 == 0) m_data.eepromBytes[static_cast<size_t>((a - kEepromBase14) / 2)] = static_cast<uint8_t>(b);
      } else if (a >= kEepromBase16 && a < kEepromBase16 + size) {
        m_data.eepromBytes[static_cast<size_t>(a - kEepromBase16)] = static_cast<uint8_t>(b);
      }
    });
    return -1;
  }
  // EEPROM Override: the record's start address is halved and its data is
  // read as one byte per file word, record by record.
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
    } else {
      continue;
    }
    e /= 2;
    const std::string_view d = rec.data;
    for (size_t pos = 0; pos + 2 <= d.size(); pos += 4) {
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
  // Each ID location is one digit: the low nibble of its byte (the 16-bit
  // layout) or of its word's low byte (the others).
  ForEachDataByte(lines, [&](uint64_t a, int b) {
    uint64_t k = 0;
    if (idAfterRom && a >= romBytes && a < romBytes + 2 * max) {
      if (a % 2 != 0) return;
      k = (a - romBytes) / 2 + 1;
    } else if (a >= kIdBase14 && a < kIdBase14 + 2 * max && OutsideProgramMemory(m_chip, a)) {
      if (a % 2 != 0) return;
      k = (a - kIdBase14) / 2 + 1;
    } else if (a >= kIdBase16 && a < kIdBase16 + 8) {
      k = a - kIdBase16 + 1;
    } else {
      return;
    }
    if (k > max) return;
    m_data.idDigits[k - 1] = "0123456789ABCDEF"[b & 0x0F];
  });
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
    // Word-addressed cores keep whole configuration words in their files.
    if (!m_chip.is16Bit() && (d.size() / 2) % 2 != 0) return Fail(HexFailure::Fuse, static_cast<int>(index), lines);
    // Each byte goes to its own half of its word, whatever the record's
    // address; only the record's first word must be one of the chip's, the
    // following ones are stored up to word 7.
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
      // Once word 7 is complete the pass ends.
      if (offset == 2 * kMaxFuseWords - 1) return -1;
    }
  }
  return -1;
}

void HexReader::LookAtTheWhole(const std::vector<std::string>& lines) {
  const uint64_t romBytes = 2 * static_cast<uint64_t>(std::max(m_chip.ROMsize, 0));
  const uint64_t eeSize = m_chip.FlashChip ? static_cast<uint64_t>(std::max(m_chip.EEPROMsize, 0)) : 0;
  const bool wide = m_chip.is16Bit();
  const bool narrow12 = !wide && !m_chip.is14Bit();
  // Program data beyond the chip lies between the end of its program memory
  // and the configuration space of the file's layout: 12-bit: the fuse word
  // at 0x1FFE, and the 128 words right after program memory (ID, backup
  // calibration and flash data words of some chips) are no program data
  // either; 14-bit: the ID words at 0x4000; 16-bit: the ID bytes at 0x200000.
  // EEPROM data beyond the chip lies in the EEPROM window of either layout.
  const uint64_t programLimit = wide ? kIdBase16 : narrow12 ? kFuseBase12 : kIdBase14;
  const uint64_t programFrom = narrow12 ? romBytes + 0x100 : romBytes;
  const uint64_t eeprom14Limit = kEepromBase14 + 0x200;  // EEPROM words 0x2100..0x21FF
  const uint64_t eeprom16Limit = kEepromBase16 + 0x10000;

  struct Byte {
    uint64_t address;
    int value;
  };
  std::vector<Byte> bytes;
  uint64_t end = 0;
  const auto widen = [](std::optional<HexSpan>& span, uint64_t at) {
    const uint32_t a = static_cast<uint32_t>(std::min<uint64_t>(at, UINT32_MAX));
    if (!span) span = HexSpan{a, a};
    span->first = std::min(span->first, a);
    span->last = std::max(span->last, a);
  };
  ForEachDataByte(lines, [&](uint64_t a, int b) {
    bytes.push_back({a, b});
    end = a + 1;
    if (a < romBytes) return;
    if (!wide && a >= kEepromBase14 && a < eeprom14Limit) {
      if (a >= kEepromBase14 + 2 * eeSize && a % 2 == 0) widen(m_data.beyond.eeprom, (a - kEepromBase14) / 2);
    } else if (a >= kEepromBase16 && a < eeprom16Limit) {
      if (a >= kEepromBase16 + eeSize) widen(m_data.beyond.eeprom, a - kEepromBase16);
    } else if (a >= programFrom && a < programLimit) {
      // The 12/14-bit layout's ID and EEPROM windows, which a small 16-bit
      // chip also takes, are not program data.
      if (wide && a >= kIdBase14 && a < kIdBase14 + 8) return;
      if (wide && a >= kEepromBase14 && a < kEepromBase14 + 2 * eeSize) return;
      widen(m_data.beyond.program, wide ? a : a / 2);
    }
  });
  m_data.hasData = !bytes.empty();
  if (!m_data.hasData) {
    m_data.warnings.push_back({HexWarningKind::NoData, 0});
    return;
  }
  if (!m_sawEnd) m_data.warnings.push_back({HexWarningKind::NoEndRecord, end});
  // Records that give one address two different values: the first such address.
  std::stable_sort(bytes.begin(), bytes.end(), [](const Byte& x, const Byte& y) { return x.address < y.address; });
  for (size_t i = 1; i < bytes.size(); ++i) {
    if (bytes[i].address == bytes[i - 1].address && bytes[i].value != bytes[i - 1].value) {
      m_data.warnings.push_back({HexWarningKind::Overlap, bytes[i].address});
      break;
    }
  }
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

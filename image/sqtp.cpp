#include "image/sqtp.h"

#include <algorithm>

#include "base/hex_text.h"

namespace burnwell {

namespace {

// How an area sits in the HEX file's byte addresses: unit i at base + i * stride.
struct HexWindow {
  uint64_t base = 0;
  int stride = 2;
  uint64_t size = 0;  // units in the area
};

bool IdAfterRom(const ChipDefinition& chip) { return chip.CoreType == BIT14_H || chip.IDafterROM; }
uint64_t RomBytes(const ChipDefinition& chip) { return 2 * static_cast<uint64_t>(std::max(chip.ROMsize, 0)); }

HexWindow WindowOf(SerialArea area, const ChipDefinition& chip) {
  switch (area) {
    case SerialArea::Rom:
      return {0, 2, static_cast<uint64_t>(std::max(chip.ROMsize, 0))};
    case SerialArea::Eeprom:
      if (chip.is16Bit()) return {kEepromBase16, 1, static_cast<uint64_t>(std::max(chip.EEPROMsize, 0))};
      return {kEepromBase14, 2, static_cast<uint64_t>(std::max(chip.EEPROMsize, 0))};
    case SerialArea::Id:
      if (chip.is16Bit()) return {kIdBase16, 1, static_cast<uint64_t>(IdDigitMax(chip))};
      if (IdAfterRom(chip)) return {RomBytes(chip), 2, static_cast<uint64_t>(IdDigitMax(chip))};
      return {kIdBase14, 2, static_cast<uint64_t>(IdDigitMax(chip))};
  }
  return {};
}

// The area a HEX byte address falls in, in the order the HEX reader's passes
// take them (program memory first: the 12/14-bit windows lie inside the
// program memory of large 16-bit chips).
std::optional<SerialArea> AreaOfHexAddress(uint64_t address, const ChipDefinition& chip) {
  if (address < RomBytes(chip)) return SerialArea::Rom;
  for (SerialArea a : {SerialArea::Eeprom, SerialArea::Id}) {
    const HexWindow w = WindowOf(a, chip);
    if (w.size > 0 && address >= w.base && address < w.base + w.size * static_cast<uint64_t>(w.stride)) return a;
  }
  return std::nullopt;
}

std::string Hex(uint64_t v, int digits) { return HexN(static_cast<unsigned>(v), digits); }

std::string RecordLine(uint64_t address, int type, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> bytes;
  bytes.push_back(static_cast<uint8_t>(data.size()));
  bytes.push_back(static_cast<uint8_t>((address >> 8) & 0xFF));
  bytes.push_back(static_cast<uint8_t>(address & 0xFF));
  bytes.push_back(static_cast<uint8_t>(type));
  bytes.insert(bytes.end(), data.begin(), data.end());
  unsigned sum = 0;
  std::string line = ":";
  for (uint8_t b : bytes) {
    sum += b;
    line += Hex(b, 2);
  }
  return line + Hex((0x100 - (sum & 0xFF)) & 0xFF, 2);
}

std::string Trimmed(const std::string& line) {
  size_t end = line.size();
  while (end > 0 && (line[end - 1] == '\r' || line[end - 1] == '\n' || line[end - 1] == ' ' || line[end - 1] == '\t'))
    --end;
  size_t start = 0;
  while (start < end && (line[start] == ' ' || line[start] == '\t')) ++start;
  return line.substr(start, end - start);
}

bool Fail(SqtpError& error, int line, std::string message) {
  error.line = line;
  error.message = std::move(message);
  return false;
}

}  // namespace

const char* SerialAreaName(SerialArea area) {
  switch (area) {
    case SerialArea::Rom: return "rom";
    case SerialArea::Eeprom: return "eeprom";
    case SerialArea::Id: return "id";
  }
  return "?";
}

std::optional<SerialArea> SerialAreaFromName(std::string_view name) {
  if (name == "rom") return SerialArea::Rom;
  if (name == "eeprom") return SerialArea::Eeprom;
  if (name == "id") return SerialArea::Id;
  return std::nullopt;
}

uint16_t RetlwOpcode(const ChipDefinition& chip) {
  if (chip.is12Bit()) return 0x0800;
  if (chip.is16Bit()) return 0x0C00;
  return 0x3400;
}

SerialUnits EncodeSerial(uint64_t number, int bytes, SerialArea area, bool retlw, const ChipDefinition& chip,
                         std::string& error) {
  if (bytes < 1 || bytes > 8) {
    error = "--bytes must be 1 to 8";
    return {};
  }
  if (bytes < 8 && (number >> (8 * bytes)) != 0) {
    error = "the number " + std::to_string(number) + " does not fit in " + std::to_string(bytes) + " byte(s)";
    return {};
  }
  if (retlw && area != SerialArea::Rom) {
    error = "--retlw needs --area rom";
    return {};
  }
  SerialUnits units;
  for (int i = 0; i < bytes; ++i) {
    const uint16_t b = static_cast<uint16_t>((number >> (8 * i)) & 0xFF);
    if (area == SerialArea::Id) {
      units.push_back(b & 0x0F);
      units.push_back(b >> 4);
    } else {
      units.push_back(retlw ? static_cast<uint16_t>(RetlwOpcode(chip) | b) : b);
    }
  }
  return units;
}

uint64_t DecodeSerial(const SerialUnits& units, SerialArea area) {
  uint64_t n = 0;
  if (area == SerialArea::Id) {
    for (size_t i = 0; i < units.size() && i < 16; ++i) n |= static_cast<uint64_t>(units[i] & 0x0F) << (4 * i);
    return n;
  }
  for (size_t i = 0; i < units.size() && i < 8; ++i) n |= static_cast<uint64_t>(units[i] & 0xFF) << (8 * i);
  return n;
}

bool PlaceFitsChip(const SerialPlace& place, const ChipDefinition& chip, std::string& error) {
  const HexWindow w = WindowOf(place.area, chip);
  if (place.units <= 0) {
    error = "a number needs at least one unit";
    return false;
  }
  if (w.size == 0) {
    error = chip.ChipName + " has no " + SerialAreaName(place.area) + " area";
    return false;
  }
  if (static_cast<uint64_t>(place.address) + static_cast<uint64_t>(place.units) > w.size) {
    error = std::string(SerialAreaName(place.area)) + " address 0x" + Hex(place.address, 4) + " + " +
            std::to_string(place.units) + " lies outside " + chip.ChipName + " (size " + std::to_string(w.size) + ")";
    return false;
  }
  return true;
}

std::optional<uint32_t> SerialOverlapsImage(const MemoryImage& image, const ChipDefinition& chip,
                                            const SerialPlace& place) {
  for (int i = 0; i < place.units; ++i) {
    const uint32_t a = place.address + static_cast<uint32_t>(i);
    switch (place.area) {
      case SerialArea::Rom:
        if ((RomWordOrBlank(image, chip, a) & chip.ROMblank) != chip.ROMblank) return a;
        break;
      case SerialArea::Eeprom:
        if (EepromByteOrBlank(image, a) != kEepromBlank) return a;
        break;
      case SerialArea::Id: {
        const char c = a < image.IdDigits.size() ? image.IdDigits[a] : 'F';
        if (c != 'F' && c != 'f') return a;
        break;
      }
    }
  }
  return std::nullopt;
}

void OverlaySerial(MemoryImage& image, const ChipDefinition& chip, const SerialPlace& place,
                   const SerialUnits& units) {
  if (image.RomWords.size() < static_cast<size_t>(std::max(chip.ROMsize, 0)))
    image.RomWords.resize(static_cast<size_t>(chip.ROMsize), static_cast<uint16_t>(chip.ROMblank));
  if (image.EepromBytes.size() < static_cast<size_t>(std::max(chip.EEPROMsize, 0)))
    image.EepromBytes.resize(static_cast<size_t>(chip.EEPROMsize), static_cast<uint8_t>(kEepromBlank));
  for (size_t i = 0; i < units.size(); ++i) {
    const size_t a = place.address + i;
    switch (place.area) {
      case SerialArea::Rom:
        if (a < image.RomWords.size()) image.RomWords[a] = static_cast<uint16_t>(units[i] & chip.ROMblank);
        break;
      case SerialArea::Eeprom:
        if (a < image.EepromBytes.size()) image.EepromBytes[a] = static_cast<uint8_t>(units[i] & 0xFF);
        break;
      case SerialArea::Id:
        if (image.IdDigits.size() < static_cast<size_t>(IdDigitMax(chip)))
          image.IdDigits.resize(static_cast<size_t>(IdDigitMax(chip)), 'F');
        if (a < image.IdDigits.size()) image.IdDigits[a] = ToHex(units[i] & 0x0F);
        break;
    }
  }
  const ImageExtents e = ComputeProgrammingExtents(image, chip);
  image.RomExtent = std::max(image.RomExtent, e.rom);
  image.EepromExtent = std::max(image.EepromExtent, e.eeprom);
}

SerialUnits UnitsAt(const MemoryImage& image, const ChipDefinition& chip, const SerialPlace& place) {
  SerialUnits units;
  for (int i = 0; i < place.units; ++i) {
    const uint32_t a = place.address + static_cast<uint32_t>(i);
    switch (place.area) {
      case SerialArea::Rom:
        units.push_back(static_cast<uint16_t>(RomWordOrBlank(image, chip, a)));
        break;
      case SerialArea::Eeprom:
        units.push_back(static_cast<uint16_t>(EepromByteOrBlank(image, a)));
        break;
      case SerialArea::Id: {
        const int d = a < image.IdDigits.size() ? HexDigitValue(image.IdDigits[a]) : 15;
        units.push_back(static_cast<uint16_t>(d < 0 ? 15 : d));
        break;
      }
    }
  }
  return units;
}

bool ReadSqtp(const std::vector<std::string>& lines, const ChipDefinition& chip, SqtpFile& file, SqtpError& error) {
  file = {};
  uint64_t upper = 0;
  int firstDataLine = 0;
  size_t recordLength = 0;
  bool ended = false;
  for (size_t i = 0; i < lines.size() && !ended; ++i) {
    const int n = static_cast<int>(i) + 1;
    const std::string line = Trimmed(lines[i]);
    if (line.empty()) continue;
    if (line[0] != ':' && line[0] != ';') return Fail(error, n, "line " + std::to_string(n) + ": not a record (it must start with ':' or ';')");
    if (line.size() < 11 || line.size() % 2 == 0)
      return Fail(error, n, "line " + std::to_string(n) + ": invalid record length");
    std::vector<uint8_t> bytes;
    for (size_t k = 1; k < line.size(); k += 2) {
      const int hi = HexDigitValue(line[k]), lo = HexDigitValue(line[k + 1]);
      if (hi < 0 || lo < 0) return Fail(error, n, "line " + std::to_string(n) + ": invalid character");
      bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    const size_t count = bytes[0];
    if (bytes.size() != count + 5) return Fail(error, n, "line " + std::to_string(n) + ": invalid record length");
    unsigned sum = 0;
    for (uint8_t b : bytes) sum += b;
    if ((sum & 0xFF) != 0) return Fail(error, n, "line " + std::to_string(n) + ": bad checksum");
    const uint64_t offset = static_cast<uint64_t>(bytes[1]) * 256 + bytes[2];
    const int type = bytes[3];
    const bool used = line[0] == ';';
    if (type == 1) {
      ended = true;
      continue;
    }
    if (type == 4) {
      if (count != 2) return Fail(error, n, "line " + std::to_string(n) + ": invalid extended address record");
      upper = static_cast<uint64_t>(bytes[4]) * 256 + bytes[5];
      continue;
    }
    if (type != 0)
      return Fail(error, n, "line " + std::to_string(n) + ": record type " + Hex(static_cast<unsigned>(type), 2) +
                                " is not used in .num files (00, 01, 04)");
    const uint64_t address = upper * 0x10000 + offset;
    const auto area = AreaOfHexAddress(address, chip);
    const HexWindow w = area ? WindowOf(*area, chip) : HexWindow{};
    const auto stride = static_cast<uint64_t>(w.stride);
    if (!area || count == 0 || (address - w.base) % stride != 0 || count % stride != 0 ||
        (address - w.base) / stride + count / stride > w.size)
      return Fail(error, n, "line " + std::to_string(n) + ": record at 0x" + Hex(address, 6) + " (" +
                                std::to_string(count) + " bytes) lies outside " + chip.ChipName);
    SerialPlace place{*area, static_cast<uint32_t>((address - w.base) / stride), static_cast<int>(count / stride)};
    if (firstDataLine == 0) {
      firstDataLine = n;
      recordLength = count;
      file.place = place;
    } else if (count != recordLength) {
      return Fail(error, n, "line " + std::to_string(n) + ": record of " + std::to_string(count) +
                                " bytes where line " + std::to_string(firstDataLine) + " has " +
                                std::to_string(recordLength));
    } else if (!(place == file.place)) {
      return Fail(error, n, "line " + std::to_string(n) + ": record at another address than line " +
                                std::to_string(firstDataLine));
    }
    SqtpRecord r;
    r.line = n;
    r.used = used;
    for (size_t u = 0; u < count / stride; ++u) {
      const uint8_t lo = bytes[4 + u * stride];
      uint16_t v = lo;
      if (*area == SerialArea::Rom) v = static_cast<uint16_t>(lo | (bytes[4 + u * stride + 1] << 8));
      if (*area == SerialArea::Id) v = lo & 0x0F;
      r.units.push_back(v);
    }
    file.records.push_back(std::move(r));
  }
  if (file.records.empty()) return Fail(error, 0, "no data records: not a .num file");
  return true;
}

namespace {

ChipDefinition AnyChipOfCore(bool wide) {
  ChipDefinition chip;
  chip.ChipName = wide ? kAnyChip16 : kAnyChip14;
  chip.CoreType = wide ? BIT16_A : BIT14_A;
  chip.ROMblank = wide ? 0xFFFF : 0x3FFF;
  // The program memory ends where the core's ID locations begin.
  chip.ROMsize = wide ? static_cast<int>(kIdBase16 / 2) : static_cast<int>(kIdBase14 / 2);
  chip.EEPROMsize = wide ? 4096 : 256;
  return chip;
}

}  // namespace

bool IsAnyChip(const std::string& chipName) { return chipName == kAnyChip14 || chipName == kAnyChip16; }

bool ReadSqtpAnyChip(const std::vector<std::string>& lines, SqtpFile& file, std::string& anyChip, SqtpError& error) {
  bool wide = false;
  for (const std::string& raw : lines) {
    const std::string line = Trimmed(raw);
    // ":02000004UUUUCC": an extended address at or above 0x200000.
    if (line.size() == 15 && (line[0] == ':' || line[0] == ';') && line.compare(1, 8, "02000004") == 0) {
      const int hi = HexDigitValue(line[9]), lo = HexDigitValue(line[10]), third = HexDigitValue(line[11]);
      if (hi >= 0 && lo >= 0 && third >= 0 && (hi * 256 + lo * 16 + third) >= 0x020) wide = true;
    }
  }
  const ChipDefinition chip = AnyChipOfCore(wide);
  anyChip = chip.ChipName;
  return ReadSqtp(lines, chip, file, error);
}

bool PlaceReadsTheSame(const SerialPlace& place, const std::string& anyChip, const ChipDefinition& chip,
                       std::string& error) {
  const HexWindow read = WindowOf(place.area, AnyChipOfCore(anyChip == kAnyChip16));
  const HexWindow here = WindowOf(place.area, chip);
  if (read.base != here.base || read.stride != here.stride) {
    error = std::string("its file was read as for ") + anyChip + " chips, and the " + chip.ChipName +
            " keeps its " + SerialAreaName(place.area) + " elsewhere in a HEX file: load it again with --chip " +
            chip.ChipName;
    return false;
  }
  return PlaceFitsChip(place, chip, error);
}

std::vector<std::string> WriteSqtp(const ChipDefinition& chip, const SerialPlace& place,
                                   const std::vector<SerialUnits>& numbers, std::string& error) {
  if (!PlaceFitsChip(place, chip, error)) return {};
  const HexWindow w = WindowOf(place.area, chip);
  const uint64_t address = w.base + static_cast<uint64_t>(place.address) * static_cast<uint64_t>(w.stride);
  if (static_cast<uint64_t>(place.units) * static_cast<uint64_t>(w.stride) > 255) {
    error = "a number of " + std::to_string(place.units) + " units does not fit in one record";
    return {};
  }
  if ((address & 0xFFFF) + static_cast<uint64_t>(place.units) * static_cast<uint64_t>(w.stride) > 0x10000) {
    error = "a number may not cross a 64 KB boundary of the file's addresses";
    return {};
  }
  std::vector<std::string> lines;
  if (address >> 16) {
    const uint64_t up = address >> 16;
    lines.push_back(RecordLine(0, 4, {static_cast<uint8_t>(up >> 8), static_cast<uint8_t>(up & 0xFF)}));
  }
  for (const SerialUnits& units : numbers) {
    std::vector<uint8_t> data;
    for (uint16_t u : units) {
      data.push_back(static_cast<uint8_t>(u & 0xFF));
      if (w.stride == 2) data.push_back(static_cast<uint8_t>(place.area == SerialArea::Rom ? u >> 8 : 0));
    }
    lines.push_back(RecordLine(address & 0xFFFF, 0, data));
  }
  lines.push_back(":00000001FF");
  return lines;
}

std::string MarkSqtpLineUsed(const std::string& line) {
  std::string out = line;
  const size_t at = out.find(':');
  if (at != std::string::npos) out[at] = ';';
  return out;
}

}  // namespace burnwell

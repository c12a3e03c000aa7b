#include <limits>

#include "store/serial_store.h"

namespace burnwell {

namespace {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

const char* SerialStateName(SerialState s) {
  switch (s) {
    case SerialState::Free: return "free";
    case SerialState::Reserved: return "reserved";
    case SerialState::Used: return "used";
    case SerialState::Void: return "void";
  }
  return "?";
}

std::optional<SerialState> SerialStateFromName(const std::string& name) {
  for (SerialState s : {SerialState::Free, SerialState::Reserved, SerialState::Used, SerialState::Void})
    if (name == SerialStateName(s)) return s;
  return std::nullopt;
}

std::string UnitsText(const SerialUnits& units) {
  static const char* const kDigits = "0123456789ABCDEF";
  std::string s;
  for (uint16_t u : units) {
    if (!s.empty()) s += ' ';
    for (int shift = 12; shift >= 0; shift -= 4) s += kDigits[(u >> shift) & 0xF];
  }
  return s;
}

bool ParseUnitsText(const std::string& text, SerialUnits& units) {
  units.clear();
  size_t i = 0;
  while (i < text.size()) {
    if (i + 4 > text.size()) return false;
    uint16_t v = 0;
    for (size_t k = i; k < i + 4; ++k) {
      const int d = HexDigitValue(text[k]);
      if (d < 0) return false;
      v = static_cast<uint16_t>(v * 16 + d);
    }
    units.push_back(v);
    i += 4;
    if (i < text.size()) {
      if (text[i] != ' ' || i + 1 == text.size()) return false;
      ++i;
    }
  }
  return !units.empty();
}

bool ParseUnsigned(const std::string& text, uint64_t& value) {
  if (text.empty() || text.size() > 20) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const uint64_t d = static_cast<uint64_t>(c - '0');
    if (v > (std::numeric_limits<uint64_t>::max() - d) / 10) return false;
    v = v * 10 + d;
  }
  value = v;
  return true;
}

bool ParseSigned(const std::string& text, int64_t& value) {
  uint64_t v = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!ParseUnsigned(negative ? text.substr(1) : text, v)) return false;
  if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
  value = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
  return true;
}

bool CheckSerialRow(const RawSerialRow& raw, const SerialPlace& place, SerialRow& row, std::string& error) {
  if (!ParseSigned(raw.index, row.index) || row.index < 0) {
    error = "bad index \"" + raw.index + "\"";
    return false;
  }
  if (!ParseUnsigned(raw.number, row.number)) {
    error = "bad number \"" + raw.number + "\" at index " + raw.index;
    return false;
  }
  if (!ParseUnitsText(raw.units, row.units) || static_cast<int>(row.units.size()) != place.units) {
    error = "bad units \"" + raw.units + "\" at index " + raw.index;
    return false;
  }
  for (uint16_t u : row.units) {
    if ((place.area == SerialArea::Id && u > 0x0F) || (place.area == SerialArea::Eeprom && u > 0xFF)) {
      error = "a unit out of range in \"" + raw.units + "\" at index " + raw.index;
      return false;
    }
  }
  if (row.units.size() <= 8 && DecodeSerial(row.units, place.area) != row.number) {
    error = "number " + raw.number + " does not match its units at index " + raw.index;
    return false;
  }
  const auto state = SerialStateFromName(raw.state);
  if (!state) {
    error = "bad state \"" + raw.state + "\" at index " + raw.index;
    return false;
  }
  row.state = *state;
  return true;
}

bool CheckLotInfo(const RawLotInfo& raw, LotInfo& lot, std::string& error) {
  lot.name = raw.name;
  lot.chip = raw.chip;
  lot.source = raw.source;
  const auto area = SerialAreaFromName(raw.area);
  uint64_t address = 0;
  int64_t units = 0;
  if (!area) {
    error = "lot " + raw.name + ": bad area \"" + raw.area + "\"";
    return false;
  }
  if (!ParseUnsigned(raw.address, address) || address > 0xFFFFFFFFu) {
    error = "lot " + raw.name + ": bad address \"" + raw.address + "\"";
    return false;
  }
  if (!ParseSigned(raw.units, units) || units < 1 || units > 255) {
    error = "lot " + raw.name + ": bad unit count \"" + raw.units + "\"";
    return false;
  }
  if (raw.name.empty()) {
    error = "a lot without a name";
    return false;
  }
  lot.place = {*area, static_cast<uint32_t>(address), static_cast<int>(units)};
  return true;
}

namespace {

bool HexOfLength(const std::string& text, size_t length) {
  if (text.size() != length) return false;
  for (char c : text)
    if (HexDigitValue(c) < 0) return false;
  return true;
}

// An optional small decimal field: empty (-1 / 0) or a number in range.
bool OptionalSigned(const std::string& text, int64_t low, int64_t high, int64_t none, int64_t& value) {
  if (text.empty()) {
    value = none;
    return true;
  }
  return ParseSigned(text, value) && value >= low && value <= high;
}

}  // namespace

bool CheckRecordRow(const RawRecordRow& raw, ChipRecord& r, std::string& error) {
  r = {};
  if (!ParseSigned(raw.id, r.id) || r.id < 1) {
    error = "a record with a bad key \"" + raw.id + "\"";
    return false;
  }
  const std::string where = " in record " + raw.id;
  if (!ParseSigned(raw.index, r.index) || r.index < 0) {
    error = "bad index \"" + raw.index + "\"" + where;
    return false;
  }
  if (!ParseUnsigned(raw.number, r.number)) {
    error = "bad number \"" + raw.number + "\"" + where;
    return false;
  }
  if (!raw.checksum.empty() && !HexOfLength(raw.checksum, 4)) {
    error = "bad checksum \"" + raw.checksum + "\"" + where;
    return false;
  }
  for (const std::string* hash : {&raw.imageSha256, &raw.baseSha256}) {
    if (!hash->empty() && !HexOfLength(*hash, 64)) {
      error = "bad image hash \"" + *hash + "\"" + where;
      return false;
    }
  }
  int64_t chipId = 0, revision = 0, duration = 0;
  if (!OptionalSigned(raw.chipId, -1, 0xFFFF, -1, chipId) || !OptionalSigned(raw.revision, -1, 0xFF, -1, revision) ||
      !OptionalSigned(raw.durationMs, 0, std::numeric_limits<int64_t>::max(), 0, duration)) {
    error = "bad chip id, revision or duration" + where;
    return false;
  }
  bool outcomeOk = !raw.outcome.empty() && raw.outcome.size() <= 32;
  for (char c : raw.outcome) outcomeOk = outcomeOk && ((c >= 'a' && c <= 'z') || c == '_');
  if (!outcomeOk) {
    error = "bad outcome \"" + raw.outcome + "\"" + where;
    return false;
  }
  r.chipId = static_cast<int>(chipId);
  r.revision = static_cast<int>(revision);
  r.durationMs = duration;
  r.job = raw.job;
  r.jobHash = raw.jobHash;
  r.imageSha256 = raw.imageSha256;
  r.baseSha256 = raw.baseSha256;
  r.checksum = raw.checksum;
  r.checksumSource = raw.checksumSource;
  r.calibrationBefore = raw.calibrationBefore;
  r.calibrationAfter = raw.calibrationAfter;
  r.board = raw.board;
  r.host = raw.host;
  r.time = raw.time;
  r.outcome = raw.outcome;
  return true;
}

bool ParseStoreAddress(const std::string& text, StoreAddress& a, std::string& error) {
  a = {};
  const std::string pg = "postgresql://";
  if (text.rfind("sqlite:", 0) == 0) {
    a.kind = StoreAddress::Kind::Sqlite;
    a.path = text.substr(7);
    if (a.path.empty()) {
      error = "--serials sqlite: needs a file name";
      return false;
    }
    return true;
  }
  if (text.rfind(pg, 0) == 0) {
    a.kind = StoreAddress::Kind::Postgres;
    std::string rest = text.substr(pg.size());
    const size_t at = rest.find('@');
    const size_t slash = rest.find('/');
    if (at == std::string::npos || slash == std::string::npos || at > slash || at == 0) {
      error = "--serials " + text + ": expected postgresql://USER@HOST[:PORT]/DB";
      return false;
    }
    a.user = rest.substr(0, at);
    std::string hostPort = rest.substr(at + 1, slash - at - 1);
    a.database = rest.substr(slash + 1);
    const size_t colon = hostPort.rfind(':');
    if (colon != std::string::npos) {
      int64_t port = 0;
      if (!ParseSigned(hostPort.substr(colon + 1), port) || port < 1 || port > 65535) {
        error = "--serials " + text + ": bad port";
        return false;
      }
      a.port = static_cast<int>(port);
      hostPort = hostPort.substr(0, colon);
    }
    a.host = hostPort;
    if (a.host.empty() || a.database.empty()) {
      error = "--serials " + text + ": expected postgresql://USER@HOST[:PORT]/DB";
      return false;
    }
    return true;
  }
  if (text.size() > 4 && text.substr(text.size() - 4) == ".num") {
    a.kind = StoreAddress::Kind::NumFile;
    a.path = text;
    return true;
  }
  error = "--serials " + text + ": expected sqlite:PATH, postgresql://USER@HOST[:PORT]/DB or a .num file";
  return false;
}

std::string StoreAddressText(const StoreAddress& a) {
  switch (a.kind) {
    case StoreAddress::Kind::Postgres:
      return "postgresql://" + a.user + "@" + a.host + ":" + std::to_string(a.port) + "/" + a.database;
    case StoreAddress::Kind::Sqlite: return "sqlite:" + a.path;
    case StoreAddress::Kind::NumFile: break;
  }
  return a.path;
}

}  // namespace burnwell

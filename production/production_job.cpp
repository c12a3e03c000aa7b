#include "production/production_job.h"

#include "production/job_serials.h"

#include <cmath>
#include <cstdio>

#include "base/json_reader.h"
#include "base/sha256.h"

namespace burnwell {

namespace {

// A JSON string that keeps every byte: names and HEX content come back
// exactly as written (their hashes depend on it), UTF-8 or not. Only the
// quote, the backslash and control characters are escaped.
std::string Str(const std::string& text) {
  static const char* const kDigits = "0123456789abcdef";
  std::string out = "\"";
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kDigits[c >> 4];
          out += kDigits[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

// A value read back as JSON text (the "serials" object is kept as written).
std::string ToJson(const JsonValue& v) {
  switch (v.kind()) {
    case JsonValue::Kind::Null: return "null";
    case JsonValue::Kind::Bool: return v.asBool() ? "true" : "false";
    case JsonValue::Kind::Number: {
      const double n = v.asNumber();
      char buf[40];
      if (n == std::floor(n) && std::fabs(n) < 9.007199254740992e15) std::snprintf(buf, sizeof buf, "%.0f", n);
      else std::snprintf(buf, sizeof buf, "%.17g", n);
      return buf;
    }
    case JsonValue::Kind::String: return Str(v.asString());
    case JsonValue::Kind::Array: {
      std::string out = "[";
      for (size_t i = 0; i < v.items().size(); ++i) out += (i ? ", " : "") + ToJson(v.items()[i]);
      return out + "]";
    }
    case JsonValue::Kind::Object: {
      std::string out = "{";
      for (size_t i = 0; i < v.items().size(); ++i)
        out += (i ? ", " : "") + Str(v.keys()[i]) + ": " + ToJson(v.items()[i]);
      return out + "}";
    }
  }
  return "null";
}

struct Reader {
  const JsonValue& root;
  JobReadResult& result;

  bool fail(const std::string& field, const std::string& error) {
    result.field = field;
    result.error = error;
    return false;
  }
  const JsonValue* member(const JsonValue& obj, const std::string& key, const std::string& field) {
    const JsonValue* v = obj.find(key);
    if (!v) fail(field, "missing");
    return v;
  }
  bool text(const JsonValue& obj, const std::string& key, const std::string& field, std::string& out,
            bool mayBeEmpty = false) {
    const JsonValue* v = member(obj, key, field);
    if (!v) return false;
    if (!v->isString()) return fail(field, "must be a string");
    if (!mayBeEmpty && v->asString().empty()) return fail(field, "must not be empty");
    out = v->asString();
    return true;
  }
  bool oneOf(const JsonValue& obj, const std::string& key, std::string& out, std::initializer_list<const char*> allowed) {
    if (!text(obj, key, key, out)) return false;
    std::string list;
    for (const char* a : allowed) {
      if (out == a) return true;
      list += (list.empty() ? "" : ", ") + std::string(a);
    }
    return fail(key, "\"" + out + "\" is not one of " + list);
  }
};

bool IsHex(const std::string& s, size_t length) {
  if (s.size() != length) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

}  // namespace

std::string JobReadResult::message(const std::string& path) const {
  return path + ": " + (field.empty() ? "" : field + ": ") + error;
}

std::string Sha256Hex(std::string_view text) {
  Sha256 h;
  h.update(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  return h.finishHex();
}

std::string JobContentSha256(const ProductionJob& job) {
  if (job.hex.size() == 1) return Sha256Hex(job.hex[0].content);
  Sha256 h;
  for (const JobHexFile& f : job.hex) h.update(f.content);
  return h.finishHex();
}

JobReadResult ReadProductionJob(std::string_view text) {
  JobReadResult result;
  JsonValue root;
  std::string error;
  if (!ReadJson(text, root, error)) {
    result.error = "not a job file (not JSON: " + error + ")";
    return result;
  }
  if (!root.isObject()) {
    result.error = "not a job file (not a JSON object)";
    return result;
  }
  Reader r{root, result};
  ProductionJob job;

  std::string format;
  if (!r.text(root, "format", "format", format)) return result;
  if (format != kJobFormatName) {
    r.fail("format", "\"" + format + "\" is not " + kJobFormatName);
    return result;
  }
  const JsonValue* version = r.member(root, "version", "version");
  if (!version) return result;
  if (!version->isNumber() || version->asNumber() != kJobFormatVersion) {
    r.fail("version", "this program reads version " + std::to_string(kJobFormatVersion));
    return result;
  }
  if (!r.text(root, "name", "name", job.name) || !r.text(root, "board_model", "board_model", job.boardModel) ||
      !r.text(root, "chip", "chip", job.chip))
    return result;

  const JsonValue* hex = r.member(root, "hex", "hex");
  if (!hex) return result;
  if (!hex->isArray() || hex->items().empty()) {
    r.fail("hex", "must be a list of at least one file");
    return result;
  }
  for (size_t i = 0; i < hex->items().size(); ++i) {
    const std::string at = "hex[" + std::to_string(i) + "]";
    const JsonValue& f = hex->items()[i];
    if (!f.isObject()) {
      r.fail(at, "must be an object");
      return result;
    }
    JobHexFile file;
    if (!r.text(f, "name", at + ".name", file.name) || !r.text(f, "content", at + ".content", file.content) ||
        !r.text(f, "sha256", at + ".sha256", file.sha256))
      return result;
    if (!IsHex(file.sha256, 64)) {
      r.fail(at + ".sha256", "must be 64 hex digits");
      return result;
    }
    const std::string actual = Sha256Hex(file.content);
    std::string recorded = file.sha256;
    for (char& c : recorded) c = static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
    if (actual != recorded) {
      r.fail(at + ".sha256", "does not match the content of " + file.name + " (recorded " + recorded + ", content " +
                                 actual + ")");
      return result;
    }
    job.hex.push_back(std::move(file));
  }

  const JsonValue* fuses = r.member(root, "fuses", "fuses");
  if (!fuses) return result;
  if (!fuses->isObject()) {
    r.fail("fuses", "must be an object of \"List name\": \"Option\"");
    return result;
  }
  for (size_t i = 0; i < fuses->items().size(); ++i) {
    const JsonValue& option = fuses->items()[i];
    if (!option.isString() || option.asString().empty()) {
      r.fail("fuses." + fuses->keys()[i], "must be an option name");
      return result;
    }
    job.fuses.emplace_back(fuses->keys()[i], option.asString());
  }

  const JsonValue* id = r.member(root, "id", "id");
  if (!id) return result;
  if (id->isString()) job.id = id->asString();
  else if (!id->isNull()) {
    r.fail("id", "must be a string of digits or null");
    return result;
  }

  if (!r.oneOf(root, "calibration_style", job.calibrationStyle, {"prompt", "insert", "file"}) ||
      !r.oneOf(root, "blank_check", job.blankCheck, {"ask", "ignore"}) ||
      !r.oneOf(root, "verify", job.verify, {"programmed", "full", "none"}))
    return result;

  const JsonValue* keep = r.member(root, "keep_eeprom", "keep_eeprom");
  if (!keep) return result;
  if (!keep->isBool()) {
    r.fail("keep_eeprom", "must be true or false");
    return result;
  }
  job.keepEeprom = keep->asBool();

  const JsonValue* expected = r.member(root, "expected_checksum", "expected_checksum");
  if (!expected) return result;
  if (expected->isString()) {
    if (!IsHex(expected->asString(), 4)) {
      r.fail("expected_checksum", "must be four hex digits or null");
      return result;
    }
    std::string upper = expected->asString();
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
    job.expectedChecksum = upper;
  } else if (!expected->isNull()) {
    r.fail("expected_checksum", "must be four hex digits or null");
    return result;
  }

  const JsonValue* serials = r.member(root, "serials", "serials");
  if (!serials) return result;
  if (!serials->isNull() && !serials->isObject()) {
    r.fail("serials", "must be an object or null");
    return result;
  }
  job.serialsJson = ToJson(*serials);
  // The serial settings are read as a run takes them: a store that cannot be
  // named or a policy that does not exist stops the job here.
  std::optional<JobSerials> settings;
  std::string field, why;
  if (!ReadJobSerials(job.serialsJson, settings, field, why)) {
    r.fail(field.c_str(), why);
    return result;
  }

  result.job = std::move(job);
  return result;
}

std::string WriteProductionJob(const ProductionJob& job) {
  std::string o = "{\n";
  o += "  \"format\": " + Str(kJobFormatName) + ",\n";
  o += "  \"version\": " + std::to_string(kJobFormatVersion) + ",\n";
  o += "  \"name\": " + Str(job.name) + ",\n";
  o += "  \"board_model\": " + Str(job.boardModel) + ",\n";
  o += "  \"chip\": " + Str(job.chip) + ",\n";
  o += "  \"hex\": [";
  for (size_t i = 0; i < job.hex.size(); ++i) {
    const JobHexFile& f = job.hex[i];
    o += std::string(i ? "," : "") + "\n    {\"name\": " + Str(f.name) + ",\n     \"sha256\": " +
         Str(f.sha256) + ",\n     \"content\": " + Str(f.content) + "}";
  }
  o += "\n  ],\n";
  o += "  \"fuses\": {";
  for (size_t i = 0; i < job.fuses.size(); ++i)
    o += std::string(i ? "," : "") + "\n    " + Str(job.fuses[i].first) + ": " + Str(job.fuses[i].second);
  o += job.fuses.empty() ? "},\n" : "\n  },\n";
  o += "  \"id\": " + (job.id ? Str(*job.id) : std::string("null")) + ",\n";
  o += "  \"calibration_style\": " + Str(job.calibrationStyle) + ",\n";
  o += "  \"blank_check\": " + Str(job.blankCheck) + ",\n";
  o += "  \"verify\": " + Str(job.verify) + ",\n";
  o += "  \"keep_eeprom\": " + std::string(job.keepEeprom ? "true" : "false") + ",\n";
  o += "  \"expected_checksum\": " + (job.expectedChecksum ? Str(*job.expectedChecksum) : std::string("null")) +
       ",\n";
  o += "  \"serials\": " + job.serialsJson + "\n";
  return o + "}\n";
}

}  // namespace burnwell

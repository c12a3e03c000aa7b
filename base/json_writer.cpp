#include "base/json_writer.h"

namespace burnwell {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void EscapeByte(std::string& out, unsigned char c) {
  out += "\\u00";
  out += kHex[c >> 4];
  out += kHex[c & 0x0F];
}

// The length of the well-formed UTF-8 sequence of two or more bytes starting
// at text[i], or 0 when there is none.
size_t Utf8Sequence(std::string_view text, size_t i) {
  const auto at = [&text](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = at(i);
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  if (at(i + 1) < low || at(i + 1) > high) return 0;
  for (size_t k = 2; k < length; ++k)
    if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
  return length;
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      default: break;
    }
    if (c < 0x20 || c == 0x7F) {
      EscapeByte(out, c);
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (const size_t n = Utf8Sequence(text, i)) {
      out.append(text.substr(i, n));
      i += n - 1;
    } else {
      EscapeByte(out, c);
    }
  }
  out += '"';
  return out;
}

std::string MessageText(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\r') c = '\n';
  return out;
}

std::string JsonStringArray(const std::vector<std::string>& texts) {
  JsonArray a;
  for (const auto& t : texts) a.str(t);
  return a.text();
}

JsonObject& JsonObject::raw(std::string_view key, const std::string& value) {
  if (!m_text.empty()) m_text += m_compact ? "," : ", ";
  m_text += JsonString(key);
  m_text += m_compact ? ":" : ": ";
  m_text += value;
  return *this;
}

JsonArray& JsonArray::raw(const std::string& value) {
  if (!m_text.empty()) m_text += m_compact ? "," : ", ";
  m_text += value;
  return *this;
}

}  // namespace burnwell

#include "base/json_reader.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <system_error>
#include <utility>

#include "base/hex_text.h"

namespace burnwell {

namespace {

const JsonValue& NullValue() {
  static const JsonValue null;
  return null;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The power of ten of a number's first nonzero digit ("123" 3, "0.05" -1,
// "1e400" 401), for telling an overflow from an underflow. `token` follows
// the JSON grammar and is not zero.
long Magnitude(std::string_view token) {
  size_t i = token[0] == '-' ? 1 : 0;
  long m = 0;
  bool nonZero = false;
  for (; i < token.size() && IsDigit(token[i]); ++i)
    if (nonZero || token[i] != '0') {
      nonZero = true;
      ++m;
    }
  if (i < token.size() && token[i] == '.')
    for (++i; i < token.size() && IsDigit(token[i]); ++i) {
      if (token[i] != '0') nonZero = true;
      if (!nonZero) --m;
    }
  long exponent = 0;
  if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    const bool negative = token[i] == '-';
    if (token[i] == '+' || token[i] == '-') ++i;
    for (; i < token.size(); ++i) exponent = std::min(exponent * 10 + (token[i] - '0'), LONG_MAX / 20);
    if (negative) exponent = -exponent;
  }
  return m + exponent;
}

}  // namespace

const JsonValue* JsonValue::find(std::string_view key) const {
  for (size_t i = 0; i < m_keys.size(); ++i)
    if (m_keys[i] == key) return &m_items[i];
  return nullptr;
}

const JsonValue& JsonValue::operator[](std::string_view key) const {
  const JsonValue* v = find(key);
  return v ? *v : NullValue();
}

const JsonValue& JsonValue::operator[](size_t index) const {
  return m_kind == Kind::Array && index < m_items.size() ? m_items[index] : NullValue();
}

// Recursive descent over the text; the first fault ends the reading with its
// offset and reason.
class JsonParser {
 public:
  JsonParser(std::string_view text, int maxDepth) : m_s(text), m_maxDepth(maxDepth) {}

  bool parse(JsonValue& out) {
    if (!value(out, 0)) return false;
    space();
    if (m_i < m_s.size()) return fail("unexpected " + found() + " after the value");
    return true;
  }

  // "line L, column C: reason", both counted from 1 (columns in bytes).
  std::string error() const {
    int line = 1;
    size_t lineStart = 0;
    for (size_t k = 0; k < m_errorAt && k < m_s.size(); ++k)
      if (m_s[k] == '\n') {
        ++line;
        lineStart = k + 1;
      }
    return "line " + std::to_string(line) + ", column " + std::to_string(m_errorAt - lineStart + 1) + ": " +
           m_error;
  }

 private:
  bool fail(std::string reason) { return failAt(m_i, std::move(reason)); }
  bool failAt(size_t at, std::string reason) {
    m_errorAt = at;
    m_error = std::move(reason);
    return false;
  }

  bool atEnd() const { return m_i >= m_s.size(); }
  char peek() const { return atEnd() ? '\0' : m_s[m_i]; }

  // What stands at the current place, for a message.
  std::string found() const {
    if (atEnd()) return "end of text";
    const unsigned char c = static_cast<unsigned char>(m_s[m_i]);
    if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "0x%02X", c);
      return std::string("byte ") + buf;
    }
    return std::string("'") + static_cast<char>(c) + "'";
  }

  void space() {
    while (!atEnd() && (m_s[m_i] == ' ' || m_s[m_i] == '\t' || m_s[m_i] == '\r' || m_s[m_i] == '\n')) ++m_i;
  }

  bool value(JsonValue& out, int depth) {
    space();
    if (depth > m_maxDepth) return fail("more than " + std::to_string(m_maxDepth) + " nested arrays and objects");
    const char c = peek();
    if (c == '{') return object(out, depth);
    if (c == '[') return array(out, depth);
    if (c == '"') {
      out.m_kind = JsonValue::Kind::String;
      return string(out.m_text);
    }
    if (c == '-' || IsDigit(c)) return number(out);
    if (c >= 'a' && c <= 'z') return word(out);
    return fail("expected a value, found " + found());
  }

  bool word(JsonValue& out) {
    const size_t start = m_i;
    while (!atEnd() && ((m_s[m_i] >= 'a' && m_s[m_i] <= 'z') || (m_s[m_i] >= 'A' && m_s[m_i] <= 'Z'))) ++m_i;
    const std::string_view w = m_s.substr(start, m_i - start);
    if (w == "null") return true;
    if (w == "true" || w == "false") {
      out.m_kind = JsonValue::Kind::Bool;
      out.m_bool = w == "true";
      return true;
    }
    return failAt(start, "unknown word '" + std::string(w) + "' (expected a value)");
  }

  bool object(JsonValue& out, int depth) {
    out.m_kind = JsonValue::Kind::Object;
    ++m_i;  // '{'
    space();
    if (peek() == '}') return ++m_i, true;
    while (true) {
      space();
      if (peek() != '"') return fail("expected a member name (a string), found " + found());
      std::string key;
      if (!string(key)) return false;
      space();
      if (peek() != ':') return fail("expected ':' after the member name, found " + found());
      ++m_i;
      JsonValue v;
      if (!value(v, depth + 1)) return false;
      out.m_keys.push_back(std::move(key));
      out.m_items.push_back(std::move(v));
      space();
      if (peek() == ',') {
        ++m_i;
        continue;
      }
      if (peek() == '}') return ++m_i, true;
      return fail("expected ',' or '}' after a member, found " + found());
    }
  }

  bool array(JsonValue& out, int depth) {
    out.m_kind = JsonValue::Kind::Array;
    ++m_i;  // '['
    space();
    if (peek() == ']') return ++m_i, true;
    while (true) {
      JsonValue v;
      if (!value(v, depth + 1)) return false;
      out.m_items.push_back(std::move(v));
      space();
      if (peek() == ',') {
        ++m_i;
        continue;
      }
      if (peek() == ']') return ++m_i, true;
      return fail("expected ',' or ']' after an item, found " + found());
    }
  }

  // Four hex digits after "\u" at m_i; -1 when they are not there.
  long hex4() {
    if (m_s.size() - m_i < 4) return -1;
    long code = 0;
    for (size_t k = 0; k < 4; ++k) {
      const int d = HexDigitValue(m_s[m_i + k]);
      if (d < 0) return -1;
      code = code * 16 + d;
    }
    m_i += 4;
    return code;
  }

  // The escape after a backslash at m_i - 1.
  bool escape(std::string& out) {
    const size_t at = m_i - 1;
    if (atEnd()) return failAt(at, "the string is not closed");
    const char e = m_s[m_i++];
    switch (e) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      default:
        --m_i;
        return failAt(at, "unknown escape: a backslash before " + found());
    }
    const long code = hex4();
    if (code < 0) return failAt(at, "\\u needs four hex digits");
    if (code >= 0xDC00 && code <= 0xDFFF) return failAt(at, "a low surrogate without a high one before it");
    if (code < 0xD800 || code > 0xDBFF) {
      AppendUtf8(out, static_cast<uint32_t>(code));
      return true;
    }
    // A high surrogate: the low one must follow at once.
    long low = -1;
    if (m_s.substr(m_i, 2) == "\\u") {
      m_i += 2;
      low = hex4();
    }
    if (low < 0xDC00 || low > 0xDFFF) return failAt(at, "a high surrogate without a low one after it");
    AppendUtf8(out, 0x10000 + ((static_cast<uint32_t>(code) - 0xD800) << 10) + (static_cast<uint32_t>(low) - 0xDC00));
    return true;
  }

  bool string(std::string& out) {
    const size_t start = m_i;
    ++m_i;  // '"'
    while (true) {
      if (atEnd()) return failAt(start, "the string is not closed");
      const char c = m_s[m_i];
      if (c == '"') return ++m_i, true;
      if (static_cast<unsigned char>(c) < 0x20) return fail(found() + " in a string must be written as an escape");
      ++m_i;
      if (c != '\\') {
        out += c;
      } else if (!escape(out)) {
        return false;
      }
    }
  }

  bool digits() {
    const size_t start = m_i;
    while (!atEnd() && IsDigit(m_s[m_i])) ++m_i;
    return m_i > start;
  }

  bool number(JsonValue& out) {
    const size_t start = m_i;
    if (peek() == '-') ++m_i;
    if (peek() == '0') {
      ++m_i;
      if (IsDigit(peek())) return fail("a number has no leading zeros");
    } else if (!digits()) {
      return fail("expected a digit after '-', found " + found());
    }
    if (peek() == '.') {
      ++m_i;
      if (!digits()) return fail("expected a digit after '.', found " + found());
    }
    if (peek() == 'e' || peek() == 'E') {
      ++m_i;
      if (peek() == '+' || peek() == '-') ++m_i;
      if (!digits()) return fail("expected a digit in the exponent, found " + found());
    }
    const std::string_view token = m_s.substr(start, m_i - start);
    out.m_kind = JsonValue::Kind::Number;
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), out.m_number);
    if (ec == std::errc::result_out_of_range) {
      if (Magnitude(token) > 0) return failAt(start, "the number " + std::string(token) + " is too large");
      out.m_number = token[0] == '-' ? -0.0 : 0.0;
    } else if (ec != std::errc() || end != token.data() + token.size()) {
      return failAt(start, "the number " + std::string(token) + " cannot be read");
    }
    return true;
  }

  std::string_view m_s;
  size_t m_i = 0;
  int m_maxDepth;
  size_t m_errorAt = 0;
  std::string m_error;
};

bool ReadJson(std::string_view text, JsonValue& out, std::string& error, int maxDepth) {
  JsonParser parser(text, maxDepth);
  JsonValue v;
  if (!parser.parse(v)) {
    out = JsonValue();
    error = parser.error();
    return false;
  }
  out = std::move(v);
  error.clear();
  return true;
}

bool ReadJson(std::string_view text, JsonValue& out) {
  std::string error;
  return ReadJson(text, out, error);
}

}  // namespace burnwell

#pragma once
// The one JSON writer: string literals escaped as RFC 8259 asks, and a small
// builder for objects and arrays. Every JSON text the program writes (the
// --json outputs, the production log, log-summary) goes through it.
#include <string>
#include <string_view>
#include <vector>

namespace burnwell {

// `text` as a JSON string literal, quotes included: '"' and '\' escaped,
// control characters U+0000..U+001F and DEL as \u00XX (backspace, form feed,
// line feed, carriage return and tab by their short forms \b \f \n \r \t),
// well-formed UTF-8 as it is. A byte that is not part of well-formed UTF-8
// is written as the code point of the same value (\u00XX), so the output is
// always valid JSON in UTF-8.
std::string JsonString(std::string_view text);

// A message's text as JSON and log lines carry it: its "\r" line breaks
// (the message boxes' own) as "\n".
std::string MessageText(std::string_view text);

// Strings as a JSON array of string literals.
std::string JsonStringArray(const std::vector<std::string>& texts);

// Builds `{"key": value, ...}` (or without the space after ':' and ',' when
// compact), keys in the order added.
class JsonObject {
 public:
  explicit JsonObject(bool compact = false) : m_compact(compact) {}
  // `value` is already JSON text (a number, an object, an array, null...).
  JsonObject& raw(std::string_view key, const std::string& value);
  JsonObject& str(std::string_view key, std::string_view value) { return raw(key, JsonString(value)); }
  // A string, or null when `value` is empty.
  JsonObject& strOrNull(std::string_view key, std::string_view value) {
    return raw(key, value.empty() ? std::string("null") : JsonString(value));
  }
  JsonObject& num(std::string_view key, long long value) { return raw(key, std::to_string(value)); }
  JsonObject& boolean(std::string_view key, bool value) { return raw(key, value ? "true" : "false"); }
  JsonObject& null(std::string_view key) { return raw(key, "null"); }
  bool empty() const { return m_text.empty(); }
  std::string text() const { return "{" + m_text + "}"; }

 private:
  bool m_compact;
  std::string m_text;
};

// Builds `[value, ...]` from JSON texts.
class JsonArray {
 public:
  explicit JsonArray(bool compact = false) : m_compact(compact) {}
  JsonArray& raw(const std::string& value);
  JsonArray& str(std::string_view value) { return raw(JsonString(value)); }
  std::string text() const { return "[" + m_text + "]"; }

 private:
  bool m_compact;
  std::string m_text;
};

}  // namespace burnwell

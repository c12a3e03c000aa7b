#pragma once
// A reader for JSON text (RFC 8259), plain C++: the production log reads its
// lines back with it, and the tests read burnwell-cli's --json objects.
//
// What it takes:
//   - exactly one value, with only blanks, tabs, CR and LF around it;
//   - strings with the escapes \" \\ \/ \b \f \n \r \t and \uXXXX (either
//     case); \u escapes become UTF-8, and a pair of them holding a surrogate
//     pair (\uD83D\uDE00) becomes the one character it stands for. Control
//     characters (below 0x20) must be escaped. Other bytes, UTF-8 or not,
//     are taken as they are;
//   - numbers as JSON writes them (no '+', no leading zeros, no bare '.'),
//     read as a double: one too large for a double is refused, one too small
//     reads as 0;
//   - containers nested at most `maxDepth` deep (see ReadJson).
// Anything else is refused with a message that says where and why.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace burnwell {

class JsonValue {
 public:
  enum class Kind { Null, Bool, Number, String, Array, Object };

  Kind kind() const { return m_kind; }
  bool isNull() const { return m_kind == Kind::Null; }
  bool isBool() const { return m_kind == Kind::Bool; }
  bool isNumber() const { return m_kind == Kind::Number; }
  bool isString() const { return m_kind == Kind::String; }
  bool isArray() const { return m_kind == Kind::Array; }
  bool isObject() const { return m_kind == Kind::Object; }

  // The value as its kind holds it. A value of another kind gives false, 0
  // or "", so that a missing member (a null) reads as an empty one.
  bool asBool() const { return m_bool; }
  double asNumber() const { return m_number; }
  const std::string& asString() const { return m_text; }

  // An array's items, or an object's member values, in the order written;
  // empty for every other kind.
  const std::vector<JsonValue>& items() const { return m_items; }
  // An object's member names, in the order written (a name given twice is
  // listed twice); empty for every other kind.
  const std::vector<std::string>& keys() const { return m_keys; }
  size_t size() const { return m_items.size(); }

  // The first member named `key`; nullptr when there is none or this is not
  // an object.
  const JsonValue* find(std::string_view key) const;
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  // The first member named `key`, or a null value.
  const JsonValue& operator[](std::string_view key) const;
  // Item `index` of an array, or a null value.
  const JsonValue& operator[](size_t index) const;

 private:
  friend class JsonParser;
  Kind m_kind = Kind::Null;
  bool m_bool = false;
  double m_number = 0;
  std::string m_text;
  std::vector<std::string> m_keys;  // objects: one per item
  std::vector<JsonValue> m_items;
};

// How deep containers may nest by default: no value stands inside more than
// this many arrays and objects.
inline constexpr int kJsonMaxDepth = 32;

// Reads `text` into `out`. On failure returns false, leaves `out` null and
// sets `error` to the place and the reason ("line 1, column 9: expected ','
// or '}' after a member").
[[nodiscard]] bool ReadJson(std::string_view text, JsonValue& out, std::string& error,
                            int maxDepth = kJsonMaxDepth);
// The same without the message.
[[nodiscard]] bool ReadJson(std::string_view text, JsonValue& out);

}  // namespace burnwell

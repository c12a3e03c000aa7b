// The JSON writer: every class of character escaped as RFC 8259 asks, and
// every output read back by the JSON reader as the text it was made from.
#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include "base/json_reader.h"
#include "base/json_writer.h"

namespace burnwell::testing {
namespace {

struct Case {
  const char* name;
  std::string text;
  std::string json;       // the literal expected
  std::string readBack;   // what a reader makes of it
};
// Test listings show the case by its name, not its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }


std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"Empty", "", "\"\"", ""},
      {"PrintableAscii", "Watchdog Timer=Disabled {port} ~!", "\"Watchdog Timer=Disabled {port} ~!\"",
       "Watchdog Timer=Disabled {port} ~!"},
      {"QuoteAndBackslash", "say \"C:\\x\"", "\"say \\\"C:\\\\x\\\"\"", "say \"C:\\x\""},
      {"Solidus", "a/b", "\"a/b\"", "a/b"},
      {"ShortFormControls", "\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\"", "\b\f\n\r\t"},
      {"Nul", std::string("a\0b", 3), "\"a\\u0000b\"", std::string("a\0b", 3)},
      {"OtherControls", Bytes({0x01, 0x07, 0x0B, 0x0E, 0x1B, 0x1F}),
       "\"\\u0001\\u0007\\u000B\\u000E\\u001B\\u001F\"", Bytes({0x01, 0x07, 0x0B, 0x0E, 0x1B, 0x1F})},
      {"Delete", "\x7F", "\"\\u007F\"", "\x7F"},
      {"TwoByteUtf8", "caf\xC3\xA9", "\"caf\xC3\xA9\"", "caf\xC3\xA9"},
      {"ThreeByteUtf8", "\xE2\x82\xAC 5", "\"\xE2\x82\xAC 5\"", "\xE2\x82\xAC 5"},
      {"FourByteUtf8", "\xF0\x9F\x94\x8C", "\"\xF0\x9F\x94\x8C\"", "\xF0\x9F\x94\x8C"},
      // Bytes that are not well-formed UTF-8 stand for the code points of their values.
      {"LoneContinuationByte", "\x80", "\"\\u0080\"", "\xC2\x80"},
      {"Latin1Byte", "caf\xE9", "\"caf\\u00E9\"", "caf\xC3\xA9"},
      {"OverlongNul", "\xC0\x80", "\"\\u00C0\\u0080\"", "\xC3\x80\xC2\x80"},
      {"Surrogate", "\xED\xA0\x80", "\"\\u00ED\\u00A0\\u0080\"", "\xC3\xAD\xC2\xA0\xC2\x80"},
      {"BeyondUnicode", "\xF4\x90\x80\x80", "\"\\u00F4\\u0090\\u0080\\u0080\"",
       "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},
      {"TruncatedSequence", "\xE2\x82", "\"\\u00E2\\u0082\"", "\xC3\xA2\xC2\x82"},
  };
  return cases;
}

class JsonStrings : public ::testing::TestWithParam<Case> {};

TEST_P(JsonStrings, EscapeAndReadBack) {
  const Case& c = GetParam();
  const std::string json = JsonString(c.text);
  EXPECT_EQ(json, c.json);
  JsonValue v;
  std::string error;
  ASSERT_TRUE(ReadJson(json, v, error)) << error << ": " << json;
  ASSERT_TRUE(v.isString());
  EXPECT_EQ(v.asString(), c.readBack);
}

INSTANTIATE_TEST_SUITE_P(CharacterClasses, JsonStrings, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(JsonWriter, EveryControlCharacterIsEscaped) {
  for (int c = 0; c < 0x20; ++c) {
    SCOPED_TRACE(c);
    const std::string json = JsonString(std::string(1, static_cast<char>(c)));
    for (char ch : json) EXPECT_GE(static_cast<unsigned char>(ch), 0x20);
    JsonValue v;
    ASSERT_TRUE(ReadJson(json, v));
    EXPECT_EQ(v.asString(), std::string(1, static_cast<char>(c)));
  }
}

TEST(JsonWriter, ObjectsAndArraysKeepTheirOrderAndSpacing) {
  JsonObject o;
  o.num("version", 1).str("port", "virtual").null("chip").boolean("ok", true).strOrNull("hint", "");
  o.raw("messages", JsonStringArray({"a\r", "b"}));
  EXPECT_EQ(o.text(),
            "{\"version\": 1, \"port\": \"virtual\", \"chip\": null, \"ok\": true, \"hint\": null, "
            "\"messages\": [\"a\\r\", \"b\"]}");
  JsonObject compact(true);
  compact.num("records", 2).raw("by", JsonObject(true).num("done", 2).text());
  EXPECT_EQ(compact.text(), "{\"records\":2,\"by\":{\"done\":2}}");
  EXPECT_EQ(JsonObject().text(), "{}");
  EXPECT_EQ(JsonArray().text(), "[]");
  JsonValue v;
  EXPECT_TRUE(ReadJson(o.text(), v));
}

}  // namespace
}  // namespace burnwell::testing

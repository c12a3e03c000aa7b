// The JSON reader: what it makes of good text, what it says about bad text,
// how deep it goes and how a tree is looked into.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/json_reader.h"

namespace burnwell {
namespace {

// The tree in one line: strings with every byte outside printable ASCII as
// \xNN, numbers with all their digits, members in the order read.
std::string Dump(const JsonValue& v) {
  char buf[40];
  switch (v.kind()) {
    case JsonValue::Kind::Null: return "null";
    case JsonValue::Kind::Bool: return v.asBool() ? "true" : "false";
    case JsonValue::Kind::Number: std::snprintf(buf, sizeof buf, "%.17g", v.asNumber()); return buf;
    case JsonValue::Kind::String: {
      std::string s = "\"";
      for (unsigned char c : v.asString()) {
        if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') {
          std::snprintf(buf, sizeof buf, "\\x%02X", c);
          s += buf;
        } else {
          s += static_cast<char>(c);
        }
      }
      return s + "\"";
    }
    case JsonValue::Kind::Array: {
      std::string s = "[";
      for (size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + Dump(v.items()[i]);
      return s + "]";
    }
    case JsonValue::Kind::Object: {
      std::string s = "{";
      for (size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + v.keys()[i] + ":" + Dump(v.items()[i]);
      return s + "}";
    }
  }
  return "?";
}

TEST(JsonReader, ReadsEveryKindOfValue) {
  struct Case {
    std::string text;
    const char* tree;
  } cases[] = {
      {"null", "null"},
      {" \t\r\ntrue\n", "true"},
      {"false", "false"},
      {"0", "0"},
      {"-0", "-0"},
      {"12", "12"},
      {"-12.5e+2", "-1250"},
      {"1E3", "1000"},
      {"0.25", "0.25"},
      {"2e-1", "0.20000000000000001"},
      {"9007199254740993", "9007199254740992"},  // nearest double
      {"1e-400", "0"},                           // below the smallest double
      {"-1e-400", "-0"},
      {"0." + std::string(400, '0') + "1", "0"},
      {"\"\"", "\"\""},
      {R"("a\"b\\c\/d")", R"("a\x22b\x5Cc/d")"},
      {R"("\b\f\n\r\t")", R"("\x08\x0C\x0A\x0D\x09")"},
      {R"("\u0041\u00e9\u20AC")", R"("A\xC3\xA9\xE2\x82\xAC")"},  // 1, 2 and 3 bytes of UTF-8
      {R"("\uD83D\uDE00")", R"("\xF0\x9F\x98\x80")"},              // a surrogate pair: 4 bytes
      {R"("\uDBFF\uDFFF")", R"("\xF4\x8F\xBF\xBF")"},              // the last code point
      {std::string("\"a\\u0000b\""), R"("a\x00b")"},
      {"\"\xC3\xA9\x7F\"", R"("\xC3\xA9\x7F")"},  // bytes above the controls are taken as they are
      {"[]", "[]"},
      {"[ 1 , [2,[ ]] ,{} ]", "[1,[2,[]],{}]"},
      {R"({"b":1,"a":[true,null],"":""})", R"({b:1,a:[true,null],:""})"},
      {R"({"k":1,"k":2})", "{k:1,k:2}"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text);
    JsonValue v;
    std::string error = "left over";
    ASSERT_TRUE(ReadJson(k.text, v, error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(Dump(v), k.tree);
  }
}

TEST(JsonReader, RefusesBadTextSayingWhereAndWhy) {
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {"", "line 1, column 1: expected a value, found end of text"},
      {"  \n ", "line 2, column 2: expected a value, found end of text"},
      {"nul", "line 1, column 1: unknown word 'nul' (expected a value)"},
      {"True", "line 1, column 1: expected a value, found 'T'"},
      {"[1,]", "line 1, column 4: expected a value, found ']'"},
      {"[1 2]", "line 1, column 4: expected ',' or ']' after an item, found '2'"},
      {"[1", "line 1, column 3: expected ',' or ']' after an item, found end of text"},
      {R"({"a" 1})", "line 1, column 6: expected ':' after the member name, found '1'"},
      {R"({"a":1,})", "line 1, column 8: expected a member name (a string), found '}'"},
      {"{a:1}", "line 1, column 2: expected a member name (a string), found 'a'"},
      {R"({"a":1)", "line 1, column 7: expected ',' or '}' after a member, found end of text"},
      {"1 2", "line 1, column 3: unexpected '2' after the value"},
      {"{}\x01", "line 1, column 3: unexpected byte 0x01 after the value"},
      {"[\n1,\n@]", "line 3, column 1: expected a value, found '@'"},
      // Strings.
      {R"(["abc)", "line 1, column 2: the string is not closed"},
      {"\"a\nb\"", "line 1, column 3: byte 0x0A in a string must be written as an escape"},
      {"\"a\tb\"", "line 1, column 3: byte 0x09 in a string must be written as an escape"},
      {R"("\q")", "line 1, column 2: unknown escape: a backslash before 'q'"},
      {R"("\)", "line 1, column 2: the string is not closed"},
      {R"("\u12G4")", "line 1, column 2: \\u needs four hex digits"},
      {R"("\u12")", "line 1, column 2: \\u needs four hex digits"},
      {R"("x\uDE00")", "line 1, column 3: a low surrogate without a high one before it"},
      {R"("\uD83D")", "line 1, column 2: a high surrogate without a low one after it"},
      {R"("\uD83Dx")", "line 1, column 2: a high surrogate without a low one after it"},
      {R"("\uD83D\u0041")", "line 1, column 2: a high surrogate without a low one after it"},
      {R"("\uD83D\uD83D")", "line 1, column 2: a high surrogate without a low one after it"},
      // Numbers.
      {"01", "line 1, column 2: a number has no leading zeros"},
      {"-01", "line 1, column 3: a number has no leading zeros"},
      {"+1", "line 1, column 1: expected a value, found '+'"},
      {".5", "line 1, column 1: expected a value, found '.'"},
      {"-", "line 1, column 2: expected a digit after '-', found end of text"},
      {"-a", "line 1, column 2: expected a digit after '-', found 'a'"},
      {"1.", "line 1, column 3: expected a digit after '.', found end of text"},
      {"1.e5", "line 1, column 3: expected a digit after '.', found 'e'"},
      {"1e", "line 1, column 3: expected a digit in the exponent, found end of text"},
      {"1e+", "line 1, column 4: expected a digit in the exponent, found end of text"},
      {"[1e400]", "line 1, column 2: the number 1e400 is too large"},
      {"-1" + std::string(320, '0'), nullptr},  // -10^320: too large without an exponent
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text);
    JsonValue v;
    ASSERT_TRUE(ReadJson("[\"earlier\"]", v));
    std::string error;
    EXPECT_FALSE(ReadJson(k.text, v, error));
    if (k.error) {
      EXPECT_EQ(error, k.error);
    } else {
      EXPECT_NE(error.find("is too large"), std::string::npos) << error;
    }
    EXPECT_TRUE(v.isNull()) << "a refused text leaves nothing behind";
  }
}

// n arrays inside each other, the innermost holding `inner` ("" for none).
std::string Nested(int n, const std::string& inner) { return std::string(n, '[') + inner + std::string(n, ']'); }

TEST(JsonReader, NestingStopsAtTheLimit) {
  JsonValue v;
  std::string error;
  // No value may stand inside more than 32 containers: 32 arrays around a
  // number, or 33 with the innermost empty.
  EXPECT_TRUE(ReadJson(Nested(32, "1"), v, error)) << error;
  EXPECT_TRUE(ReadJson(Nested(33, ""), v, error)) << error;
  EXPECT_FALSE(ReadJson(Nested(33, "1"), v, error));
  EXPECT_EQ(error, "line 1, column 34: more than 32 nested arrays and objects");
  EXPECT_FALSE(ReadJson(Nested(34, ""), v));
  // Objects count as arrays do.
  std::string objects = "1";
  for (int i = 0; i < 33; ++i) objects = "{\"k\":" + objects + "}";
  EXPECT_FALSE(ReadJson(objects, v, error));
  EXPECT_NE(error.find("more than 32 nested"), std::string::npos) << error;
  // Far deeper text is refused at the limit, not by running out of stack.
  EXPECT_FALSE(ReadJson(std::string(1'000'000, '['), v, error));
  EXPECT_EQ(error, "line 1, column 34: more than 32 nested arrays and objects");
  // The limit is the caller's to choose.
  EXPECT_TRUE(ReadJson("[]", v, error, 0));
  EXPECT_TRUE(ReadJson("7", v, error, 0));
  EXPECT_FALSE(ReadJson("[7]", v, error, 0));
  EXPECT_TRUE(ReadJson(Nested(100, "7"), v, error, 100));
  EXPECT_EQ(v[0][0][0].kind(), JsonValue::Kind::Array);
}

TEST(JsonReader, MembersAndItemsAreLookedUpSafely) {
  JsonValue v;
  ASSERT_TRUE(ReadJson(R"({"n":5,"s":"x","list":[10,"y"],"dup":1,"dup":2,"t":true})", v));
  EXPECT_EQ(v.size(), 6u);
  EXPECT_EQ(v.keys(), (std::vector<std::string>{"n", "s", "list", "dup", "dup", "t"}));
  EXPECT_EQ(v["n"].asNumber(), 5);
  EXPECT_EQ(v["s"].asString(), "x");
  EXPECT_TRUE(v["t"].asBool());
  EXPECT_EQ(v["list"][1].asString(), "y");
  EXPECT_EQ(v["dup"].asNumber(), 1) << "the first of two members with one name";
  ASSERT_NE(v.find("list"), nullptr);
  EXPECT_EQ(v.find("list"), &v.items()[2]);
  EXPECT_TRUE(v.contains("s"));
  EXPECT_FALSE(v.contains("S"));
  // Missing members and items, and the wrong kind, read as empty.
  EXPECT_TRUE(v["missing"].isNull());
  EXPECT_TRUE(v["missing"]["deeper"][3].isNull());
  EXPECT_TRUE(v["list"][2].isNull());
  EXPECT_TRUE(v[0].isNull()) << "an object has no numbered items";
  EXPECT_EQ(v["s"].asNumber(), 0);
  EXPECT_EQ(v["n"].asString(), "");
  EXPECT_FALSE(v["n"].asBool());
  EXPECT_TRUE(v["list"].keys().empty());
  EXPECT_EQ(v["list"].find("0"), nullptr);
}

}  // namespace
}  // namespace burnwell

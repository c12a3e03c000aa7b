// The chip sources file: its reader, and the shipped file against the
// shipped chip list (the generator writes the list from the sources file, so
// the two name the same chips with the same facts).
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "base/file_io.h"
#include "base/hex_text.h"
#include "chips/chip_definition.h"
#include "chips/chip_file.h"
#include "chips/chip_sources.h"

namespace burnwell {
namespace {

struct ParseCase {
  const char* name;
  const char* text;
  bool ok;
  const char* errorPart;  // a part of the error, when refused
};
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ChipSourcesParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ChipSourcesParse, AcceptsOrRefuses) {
  const ParseCase& c = GetParam();
  const ChipSourcesResult r = ParseChipSources(c.text);
  EXPECT_EQ(r.ok, c.ok) << r.error;
  if (c.ok) {
    EXPECT_TRUE(r.error.empty());
  } else {
    EXPECT_NE(r.error.find(c.errorPart), std::string::npos) << r.error;
    EXPECT_TRUE(r.rows.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChipSourcesParse,
    ::testing::Values(
        ParseCase{"Plain", "chip,programming_doc\n16F84A,DS30262\n", true, ""},
        ParseCase{"CrLfAndNoFinalBreak", "chip,programming_doc\r\n16F84A,DS30262", true, ""},
        ParseCase{"BlankLinesSkipped", "chip,programming_doc\n\n16F84A,DS30262\n\n", true, ""},
        ParseCase{"QuotedCommaQuoteAndBreak", "chip,why\n16F84A,\"one, \"\"two\"\"\nthree\"\n", true, ""},
        ParseCase{"Empty", "", false, "no header"},
        ParseCase{"FirstColumnNotChip", "name,programming_doc\n16F84A,DS30262\n", false, "first column"},
        ParseCase{"RepeatedColumn", "chip,a,a\n", false, "repeated column"},
        ParseCase{"EmptyColumn", "chip,,b\n", false, "empty or repeated column"},
        ParseCase{"ShortRow", "chip,a,b\n16F84A,x\n", false, "line 2: 2 fields"},
        ParseCase{"LongRow", "chip,a\n16F84A,x,y\n", false, "3 fields"},
        ParseCase{"UnterminatedQuote", "chip,a\n16F84A,\"x\n", false, "does not end"},
        ParseCase{"TextAfterQuote", "chip,a\n16F84A,\"x\"y\n", false, "after a quoted"},
        ParseCase{"StrayQuote", "chip,a\n16F84A,x\"y\n", false, "quote inside"},
        ParseCase{"RepeatedChip", "chip,a\n16F84A,x\n16F84A,y\n", false, "line 3: an empty or repeated chip"},
        ParseCase{"EmptyChip", "chip,a\n,x\n", false, "empty or repeated chip"},
        ParseCase{"LineNumbersCountQuotedBreaks", "chip,a\n16F84A,\"x\ny\"\n16F88\n", false, "line 4"}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST(ChipSources, FieldsKeepTheirColumnsAndOrder) {
  const ChipSourcesResult r = ParseChipSources("chip,datasheet,why\n16F84A,DS35007,\"a, b\"\n18F452,DS39564,c\n");
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.rows.size(), 2u);
  const ChipSourceRow* row = FindChipSources(r.rows, "16F84A");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->chip(), "16F84A");
  ASSERT_NE(row->find("why"), nullptr);
  EXPECT_EQ(*row->find("why"), "a, b");
  EXPECT_EQ(row->find("nothing"), nullptr);
  EXPECT_EQ(FindChipSources(r.rows, "16F84"), nullptr);  // exact names only
  EXPECT_EQ(r.rows[1].fields[1].first, "datasheet");
}

std::string SourcePath(const char* file) {
  const char* src = std::getenv("BURNWELL_SOURCE_DIR");
  return std::string(src && *src ? src : BURNWELL_SOURCE_DIR_DEFAULT) + "/resources/" + file;
}

// Every chip of the shipped list has its row, in the same order, with the
// same facts; every row names its documents and a known confidence.
TEST(ShippedSources, DescribeEveryChipOfTheList) {
  std::string text;
  ASSERT_TRUE(ReadWholeFile(SourcePath("chip-sources.csv"), text));
  const ChipSourcesResult sources = ParseChipSources(text);
  ASSERT_TRUE(sources.ok) << sources.error;
  std::vector<std::string> raw;
  ASSERT_TRUE(ReadTextLines(SourcePath("chipinfo.cid"), raw));
  std::string name;
  const ChipListResult list = CheckChipList(raw, 1, name);
  ASSERT_TRUE(list.ok) << list.error;
  ASSERT_EQ(list.names.size(), sources.rows.size());
  EXPECT_GE(list.names.size(), 120u);

  const std::set<std::string> confidences = {"same programming guide as a shipped chip", "new programming guide"};
  int shipped = 0;
  for (size_t i = 0; i < list.names.size(); ++i) {
    const ChipSourceRow& row = sources.rows[i];
    SCOPED_TRACE(list.names[i]);
    ASSERT_EQ(row.chip(), list.names[i]);
    auto chip = ExtractChipInfo(list.lines, static_cast<int>(i), list.names[i]);
    ASSERT_TRUE(chip.has_value());
    auto field = [&](const char* column) {
      const std::string* v = row.find(column);
      EXPECT_NE(v, nullptr) << column;
      return v ? *v : std::string();
    };
    EXPECT_EQ(VerifyHEX(field("rom")), chip->ROMsize);
    EXPECT_EQ(std::atoi(field("eeprom").c_str()), chip->EEPROMsize);
    EXPECT_EQ(std::atoi(field("fuses").c_str()), chip->FuseCount);
    EXPECT_EQ(VerifyHEX(field("id")), chip->ChipID);
    EXPECT_EQ(SocketImageFromKeyword(field("socket")), chip->SocketImage);
    EXPECT_EQ(field("cal") == "Y", chip->CALword);
    EXPECT_EQ(field("bandgap") == "Y", chip->BandGap);
    EXPECT_EQ(field("icsponly") == "Y", chip->ICSPonly);
    if (chip->SocketImage == 0) {
      EXPECT_TRUE(chip->ICSPonly);
    }
    for (const char* doc : {"datasheet", "programming_doc"}) EXPECT_EQ(field(doc).rfind("DS", 0), 0u) << doc;
    EXPECT_EQ(confidences.count(field("confidence")), 1u);
    EXPECT_FALSE(field("core_reasoning").empty());
    EXPECT_FALSE(field("field_sources").empty());
    shipped += field("shipped_before") == "Y";
  }
  EXPECT_EQ(shipped, 69);
}

}  // namespace
}  // namespace burnwell

// The chip file grammar: tokenisers, header value rules, option-list lines,
// record structure, the filter and the selector names, and hostile input.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <random>
#include <string>

#include "base/file_io.h"
#include "chips/chip_file.h"
#include "tests/chips/chip_records.h"

namespace burnwell {
namespace {

using testing::File;
using testing::Named;
using testing::Record;
using testing::RecordSpec;

int Check(std::vector<std::string>& lines) {
  std::string name;
  return SyntaxCheckChipList(lines, name);
}

// ---- Tokenisers ------------------------------------------------------------------

TEST(ExtractNextWord, SkipsBlanksAndControlsThenStopsAtABlank) {
  std::string text = " \t LIST1 FUSE1", word;
  ExtractNextWord(text, word);
  EXPECT_EQ(word, "LIST1");
  EXPECT_EQ(text, " FUSE1");  // the blank after the word stays
  ExtractNextWord(text, word);
  EXPECT_EQ(word, "FUSE1");
  EXPECT_EQ(text, "");
  ExtractNextWord(text, word);
  EXPECT_EQ(word, "");
}

TEST(ExtractNextWord, ControlCharacterInsideVoidsTheWordAndKeepsTheText) {
  std::string text = "  3FFF\t\"B\"=1", word = "old";
  ExtractNextWord(text, word);
  EXPECT_EQ(word, "");
  EXPECT_EQ(text, "  3FFF\t\"B\"=1");
}

TEST(ExtractNextWord, HighBytesArePartOfAWord) {
  std::string text = "\xE9t\xE9 x", word;
  ExtractNextWord(text, word);
  EXPECT_EQ(word, "\xE9t\xE9");
}

TEST(ExtractItemName, TakesTheQuotedNameAndTheBlanksAroundIt) {
  std::string text = " \xA0\"Code Protect\"  \"On\"=1", name;
  ExtractItemName(text, name);
  EXPECT_EQ(name, "Code Protect");
  EXPECT_EQ(text, "\"On\"=1");
}

TEST(ExtractItemName, RefusesWhatIsNoName) {
  struct Case {
    const char* text;
  } cases[] = {{""}, {"   "}, {"WDT\""}, {"\"\"=3FFF"}, {"\"unterminated"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text, name = "old";
    ExtractItemName(text, name);
    EXPECT_EQ(name, "");
  }
}

TEST(TrimSpaces, RemovesBlanksControlsAndHighBytes) {
  EXPECT_EQ(TrimSpaces(" Chip\tName =\x80\xFF 16F84A\r"), "ChipName=16F84A");
}

// ---- Header lines ---------------------------------------------------------------------

struct HeaderCase {
  int offset;        // line of the record to replace
  const char* line;  // its new text
  bool good;
};

class HeaderRule : public ::testing::TestWithParam<HeaderCase> {};

// A case's name from its text: letters and digits, each run of anything else
// one '_', at most 40 characters; the position keeps equal texts apart.
std::string CaseName(bool good, const std::string& text, size_t index) {
  std::string name = good ? "Accepts_" : "Rejects_";
  const size_t start = name.size();
  for (unsigned char ch : text) {
    if (name.size() - start >= 40) break;
    if (std::isalnum(ch)) name += static_cast<char>(ch);
    else if (name.back() != '_') name += '_';
  }
  if (name.size() == start) name += "Empty_";
  if (name.back() != '_') name += '_';
  return name + std::to_string(index);
}

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << "line " << c.offset << " \"" << c.line << "\""; }

TEST_P(HeaderRule, AcceptsOrRejectsAtThatLine) {
  const HeaderCase& c = GetParam();
  auto lines = Record(RecordSpec{});
  lines[static_cast<size_t>(c.offset)] = c.line;
  EXPECT_EQ(Check(lines), c.good ? -1 : c.offset);
}

INSTANTIATE_TEST_SUITE_P(
    Values, HeaderRule,
    ::testing::Values(
        HeaderCase{0, "chipName = 16f84a", true}, HeaderCase{0, "CHIPNAME=", false}, HeaderCase{0, "", false},
        HeaderCase{0, "CHIP\xE9NAME=16F84A", true}, HeaderCase{0, "\xEF\xBB\xBF" "CHIPNAME=16F84A", true},
        HeaderCase{0, "INCLUDE=Y", false},
        HeaderCase{0, "CHIPNAME16F84A", false}, HeaderCase{1, "include = y", true}, HeaderCase{1, "INCLUDE=X", false},
        HeaderCase{1, "INCLUDE=YN", false}, HeaderCase{2, "SOCKETIMAGE=28npin", true},
        HeaderCase{2, "SOCKETIMAGE=20PIN", false}, HeaderCase{2, "SOCKETIMAGE=0PIN", true},
        HeaderCase{3, "ERASEMODE=7", true}, HeaderCase{3, "ERASEMODE=8", false}, HeaderCase{3, "ERASEMODE=-1", false},
        HeaderCase{3, "ERASEMODE=1a", false}, HeaderCase{3, "ERASEMODE=", false},
        HeaderCase{4, "FLASHCHIP=N", true}, HeaderCase{4, "FLASHCHIP=NO", false},
        HeaderCase{5, "POWERSEQUENCE=VPP2FASTVCC", true}, HeaderCase{5, "POWERSEQUENCE=VCCFAST", false},
        HeaderCase{6, "PROGRAMDELAY=-1", false}, HeaderCase{6, "PROGRAMDELAY=-2", true},
        HeaderCase{6, "PROGRAMDELAY=+5", true}, HeaderCase{6, "PROGRAMDELAY=1 0", true},
        HeaderCase{6, "PROGRAMDELAY=99999999999", false}, HeaderCase{7, "PROGRAMTRIES=-1", false},
        HeaderCase{8, "OVERPROGRAM=x", false}, HeaderCase{9, "CORETYPE=bit16_c", true},
        HeaderCase{9, "CORETYPE=BIT14_I", false}, HeaderCase{10, "ROMSIZE=0401", false},
        HeaderCase{10, "ROMSIZE=8100", false}, HeaderCase{10, "ROMSIZE=0", true}, HeaderCase{10, "ROMSIZE=8000", true},
        HeaderCase{10, "ROMSIZE=0000100", false}, HeaderCase{10, "ROMSIZE=G000", false},
        HeaderCase{11, "EEPROMSIZE=00100", true}, HeaderCase{11, "EEPROMSIZE=00", true},
        HeaderCase{11, "EEPROMSIZE=0", false}, HeaderCase{11, "EEPROMSIZE=0010000", true},
        HeaderCase{11, "EEPROMSIZE=0010001", false}, HeaderCase{11, "EEPROMSIZE=ZZ40", false},
        HeaderCase{11, "EEPROMSIZE=00ZZ", false}, HeaderCase{12, "FUSEBLANK=3FF", false},
        HeaderCase{12, "FUSEBLANK=3FFF3FFF3FFF", false}, HeaderCase{12, "FUSEBLANK=3fff3FFF", true},
        HeaderCase{12, "FUSEBLANK=FFFFFFFFFFFFFFFFFFFFFFFFFFFF", true},
        HeaderCase{12, "FUSEBLANK=FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", false}, HeaderCase{12, "FUSEBLANK=3FFFG000", false},
        HeaderCase{13, "CPWARN=Y", true}, HeaderCase{16, "ICSPONLY=y", true}, HeaderCase{17, "CHIPID=FFFF", true},
        HeaderCase{17, "CHIPID=1234567", false}, HeaderCase{17, "CHIPID=", false}, HeaderCase{17, "CHIPID=XYZ", false},
        HeaderCase{17, "CALWORD=N", false}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) {
      return CaseName(info.param.good, "Line" + std::to_string(info.param.offset) + " " + info.param.line, info.index);
    });

TEST(SyntaxCheck, NormalisesHeaderLinesInPlaceAndKeepsOptionLinesAsWritten) {
  auto lines = Record(RecordSpec{});
  lines[0] = " chipName = 16f84a";
  lines[18] = "list1  fuse1 \"Wdt  On\" \"Yes\"=3fff \"No\"=3FFB";
  std::string name;
  EXPECT_EQ(SyntaxCheckChipList(lines, name), -1);
  EXPECT_EQ(lines[0], "CHIPNAME=16F84A");
  EXPECT_EQ(name, "16F84A");
  EXPECT_EQ(lines[18], "list1  fuse1 \"Wdt  On\" \"Yes\"=3fff \"No\"=3FFB");
}

TEST(SyntaxCheck, ChipNameOfAFailedCheckIsTheLastAcceptedOne) {
  auto lines = File({Named("AAA"), Named("BBB")});
  lines[21 + 3] = "ERASEMODE=9";  // record 2 starts after 18 + 2 lines and a separator
  std::string name = "from before";
  EXPECT_EQ(SyntaxCheckChipList(lines, name), 24);
  EXPECT_EQ(name, "BBB");
  auto bad = Record(RecordSpec{});
  bad[0] = "";
  EXPECT_EQ(SyntaxCheckChipList(bad, name), 0);
  EXPECT_EQ(name, "BBB");  // not cleared by a new check
}

// ---- Option-list lines ----------------------------------------------------------------

struct ListCase {
  const char* fuseBlank;
  std::vector<std::string> lists;
  int bad;  // index among the list lines of the first bad one, -1 none
};

class OptionListRule : public ::testing::TestWithParam<ListCase> {};

void PrintTo(const ListCase& c, std::ostream* os) {
  *os << "FUSEBLANK=" << c.fuseBlank << ", " << c.lists.size() << " list line(s)";
}

TEST_P(OptionListRule, Checks) {
  const ListCase& c = GetParam();
  RecordSpec r;
  r.fuseBlank = c.fuseBlank;
  r.lists = c.lists;
  auto lines = Record(r);
  EXPECT_EQ(Check(lines), c.bad == -1 ? -1 : 18 + c.bad);
}

const std::string kWdt = "LIST1 FUSE1 \"WDT\" \"On\"=3FFF \"Off\"=3FFB";

std::vector<std::string> Numbered(int count) {
  std::vector<std::string> v;
  for (int n = 1; n <= count; ++n) v.push_back("LIST" + std::to_string(n) + " FUSE1 \"L\" \"A\"=3FFF");
  return v;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, OptionListRule,
    ::testing::Values(
        ListCase{"3FFF", {kWdt}, -1}, ListCase{"3FFF", {"list1 fuse1 \"WDT\" \"On\"=3fff"}, -1},
        ListCase{"3FFF", {kWdt + " "}, 0},                                   // ends with a blank
        ListCase{"3FFF", {"LIST2 FUSE1 \"WDT\" \"On\"=3FFF"}, 0},            // does not start at 1
        ListCase{"3FFF", {kWdt, "LIST3 FUSE1 \"X\" \"A\"=3FFF"}, 1},         // gap
        ListCase{"3FFF", Numbered(34), -1}, ListCase{"3FFF", Numbered(35), 34},
        ListCase{"3FFF", {"LIST1 FUSE2 \"WDT\" \"On\"=3FFF"}, 0},            // one fuse word only
        ListCase{"3FFF3FFF", {"LIST1 FUSE2 \"WDT\" \"On\"=3FFF"}, -1},
        ListCase{"3FFF", {"LIST1 FUSE0 \"WDT\" \"On\"=3FFF"}, 0}, ListCase{"3FFF", {"LIST1 FUSE \"WDT\" \"On\"=3FFF"}, 0},
        ListCase{"3FFF", {"LIST1 WORD1 \"WDT\" \"On\"=3FFF"}, 0}, ListCase{"3FFF", {"LIST1"}, 0},
        ListCase{"3FFF3FFF", {"LIST1 FUSE1 \"Both\" \"A\"=3FFF&3FFB"}, -1},
        ListCase{"3FFF", {"LIST1 FUSE1 \"Both\" \"A\"=3FFF&3FFB"}, 0},
        ListCase{"FFFFFFFFFFFFFFFFFFFFFFFFFFFF", {"LIST1 FUSE1 \"Both\" \"A\"=3FFF&3FFB"}, 0},
        ListCase{"3FFF3FFF", {"LIST1 FUSE1 \"Both\" \"A\"=3FFF+3FFB"}, 0},
        ListCase{"3FFF3FFF", {"LIST1 FUSE1 \"Both\" \"A\"=3FFF&3FXB"}, 0},
        ListCase{"3FFF", {"LIST1 FUSE1 \"WDT\" \"A&B\"=3FFF"}, 0},        // '&' in an option name
        ListCase{"3FFF", {"LIST1 FUSE1 \"\" \"On\"=3FFF"}, 0},             // empty list name
        ListCase{"3FFF", {"LIST1 FUSE1 \"WDT\""}, 0},                       // no option
        ListCase{"3FFF", {"LIST1 FUSE1 \"WDT\" \"On\"=3FF"}, 0},            // short text and value
        ListCase{"3FFF", {"LIST1 FUSE1 \"WDT\" \"On\"=03FFF"}, 0},          // five digits
        ListCase{"3FFF", {"LIST1 FUSE1 \"WDT\" \"On\"=3FFG"}, 0},
        ListCase{"3FFF", {"LIST1 FUSE1 \"WDT\" \"On\" 3FFF"}, 0},           // no '='
        ListCase{"3FFF", {"LIST1 FUSE1 \"WDT\" \"On\"  =  3FFF \"Off\"=3FFB"}, -1},
        ListCase{"3FFF", {"LIST1 FUSE1 \"WDT\" \"On\"=3FFF\t\"Off\"=3FFB"}, 0},  // tab is no separator
        ListCase{"3FFF", {"LIST1 FUSE1 \"WDT\" \"On\"=3FFF\"Off\"=3FFB"}, 0},
        ListCase{"3FFF", {"LIST1 FUSE1 \xA0\"WDT\" \xFF\"On\"=3FFF"}, -1},  // high bytes skipped like blanks
        ListCase{"3FFF", {"LIST1 FUSE1 \"WDT\" \"Unterminated=3FFF"}, 0},
        ListCase{"3FFF", {"LIST+1 FUSE1 \"WDT\" \"On\"=3FFF"}, -1}),
    [](const ::testing::TestParamInfo<ListCase>& info) {
      const ListCase& c = info.param;
      const size_t shown = c.bad >= 0 && static_cast<size_t>(c.bad) < c.lists.size() ? static_cast<size_t>(c.bad)
                                                                                      : c.lists.size() - 1;
      return CaseName(c.bad == -1, c.lists.empty() ? "" : c.lists[shown], info.index);
    });

TEST(SyntaxCheck, ALineWhoseFirstWordHoldsAControlCharacterIsASeparator) {
  RecordSpec r;
  r.lists = {kWdt, "LIST2\tFUSE1 \"X\" \"A\"=3FFF"};
  auto lines = Record(r);
  EXPECT_EQ(Check(lines), -1);  // the last line ends the record
  auto two = lines;
  const auto next = Record(Named("NEXT"));
  two.insert(two.end(), next.begin(), next.end());
  EXPECT_EQ(Check(two), -1);
}

// ---- Record structure -------------------------------------------------------------------

TEST(SyntaxCheck, RecordsNeedExactlyOneSeparator) {
  auto good = File({Named("A"), Named("B")});
  EXPECT_EQ(Check(good), -1);

  auto twoBlank = File({Named("A"), Named("B")});
  twoBlank.insert(twoBlank.begin() + 20, "");
  EXPECT_EQ(Check(twoBlank), 21);  // the second empty line is taken as a CHIPNAME= line

  auto none = File({Named("A"), Named("B")});
  none.erase(none.begin() + 20);
  EXPECT_EQ(Check(none), 21);  // CHIPNAME=B was the separator; INCLUDE= fails as CHIPNAME=
}

TEST(SyntaxCheck, FileMayEndAfterTheLastListOrOneSeparator) {
  auto lines = Record(RecordSpec{});
  EXPECT_EQ(Check(lines), -1);
  lines.emplace_back("");
  EXPECT_EQ(Check(lines), -1);
  lines.emplace_back("");
  EXPECT_EQ(Check(lines), static_cast<int>(lines.size()) - 1);
  RecordSpec noLists;
  noLists.lists.clear();
  auto bare = Record(noLists);
  EXPECT_EQ(Check(bare), -1);
}

TEST(SyntaxCheck, FileEndingInsideTheHeaderFailsAtItsLastLine) {
  for (int keep : {1, 5, 17}) {
    SCOPED_TRACE(keep);
    auto lines = File({Named("A"), Named("B")});
    lines.resize(21 + static_cast<size_t>(keep));
    std::string name;
    EXPECT_EQ(SyntaxCheckChipList(lines, name), static_cast<int>(lines.size()) - 1);
    EXPECT_EQ(name, "B");
  }
  std::vector<std::string> empty;
  EXPECT_EQ(Check(empty), -1);  // nothing to check; the loader reports an empty file
}

// ---- Filter and names ---------------------------------------------------------------------

std::vector<std::string> Loaded(std::vector<std::string> lines, int model) {
  std::string name;
  EXPECT_EQ(SyntaxCheckChipList(lines, name), -1);
  DeleteUnwantedChipData(lines, model);
  return ExtractChipNames(lines);
}

TEST(DeleteUnwantedChipData, DropsExcludedRecordsAndNonFlashChipsForTheFlashOnlyBoards) {
  RecordSpec excluded = Named("EXCL"), otp = Named("12C508A"), c16 = Named("16C84");
  excluded.include = "N";
  otp.flash = "N";
  const auto file = File({Named("16F84A"), excluded, otp, c16, Named("18F452")});
  using V = std::vector<std::string>;
  for (int model : {1, 2, 3, 4}) EXPECT_EQ(Loaded(file, model), (V{"16F84A", "12C508A", "16C84", "18F452"}));
  for (int model : {0, 5}) EXPECT_EQ(Loaded(file, model), (V{"16F84A", "18F452"}));
}

TEST(DeleteUnwantedChipData, RemovesWholeRecordsKeepingTheOthersIntact) {
  RecordSpec a = Named("A"), b = Named("B"), c = Named("C");
  b.include = "n";
  auto lines = File({a, b, c});
  std::string name;
  ASSERT_EQ(SyntaxCheckChipList(lines, name), -1);
  DeleteUnwantedChipData(lines, 1);
  EXPECT_EQ(lines, File({a, c}));
}

TEST(ExtractChipNames, ListsTheFirstEightCharactersInFileOrder) {
  EXPECT_EQ(Loaded(File({Named("PIC16F877A-LONG"), Named("b")}), 1), (std::vector<std::string>{"PIC16F87", "B"}));
}

TEST(Records, ASeparatorReadingLikeANameIsNoRecord) {
  auto lines = File({Named("A"), Named("B")});
  lines[20] = "CHIPNAME=FAKE";
  const auto rest = Record(Named("C"));
  lines.emplace_back("");
  lines.insert(lines.end(), rest.begin(), rest.end());
  std::string name;
  ASSERT_EQ(SyntaxCheckChipList(lines, name), -1);
  EXPECT_EQ(FindRecordStarts(lines), (std::vector<size_t>{0, 21, 42}));
  for (int model : {1, 5}) {
    auto filtered = lines;
    DeleteUnwantedChipData(filtered, model);
    EXPECT_EQ(ExtractChipNames(filtered), (std::vector<std::string>{"A", "B", "C"}));
  }
}

// ---- Whole loads and their messages -------------------------------------------------------

TEST(CheckChipList, GivesTheThreeMessages) {
  std::string name;
  EXPECT_EQ(CheckChipList({}, 1, name).error, "Chip configuration file is missing or contains no data");

  RecordSpec off = Named("X");
  off.include = "N";
  EXPECT_EQ(CheckChipList(File({off}), 1, name).error, "Chip configuration file contains no chip information");
  RecordSpec otp = Named("Y");
  otp.flash = "N";
  EXPECT_TRUE(CheckChipList(File({otp}), 1, name).ok);
  EXPECT_EQ(CheckChipList(File({otp}), 0, name).error, "Chip configuration file contains no chip information");

  auto bad = File({Named("GOOD"), Named("BAD")});
  bad[24] = "Erase Mode = 9";
  const ChipListResult r = CheckChipList(bad, 1, name);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.badLine, 24);
  EXPECT_EQ(r.error, "Chip configuration file contains syntax errors.\r\rBAD  Line 24  ERASEMODE=9");
}

TEST(CheckChipList, CutsAHugeLineInTheMessage) {
  RecordSpec r;
  r.lists = {kWdt + std::string(100000, 'x')};
  std::string name;
  const ChipListResult result = CheckChipList(File({r}), 1, name);
  EXPECT_EQ(result.badLine, 18);
  EXPECT_LT(result.error.size(), 600u);
  EXPECT_EQ(result.error.rfind("Chip configuration file contains syntax errors.\r\r16F84A  Line 18  LIST1", 0), 0u);
}

TEST(ReadChipList, ReadsAnyLineEndAndAMissingFinalBreak) {
  const auto lines = File({Named("A"), Named("B")});
  const std::string dir = ::testing::TempDir();
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {{"crlf", testing::Joined(lines)},
               {"lf", testing::Joined(lines, "\n")},
               {"cr", testing::Joined(lines, "\r")},
               {"no-final-break", testing::Joined(lines, "\n").substr(0, testing::Joined(lines, "\n").size() - 1)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/chips-" + c.name + ".cid";
    ASSERT_TRUE(WriteFileAtomically(path, c.text));
    std::string name;
    const ChipListResult r = ReadChipList(path, 1, name);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.names, (std::vector<std::string>{"A", "B"}));
  }
  std::string name;
  EXPECT_EQ(ReadChipList(dir + "/no-such-file.cid", 1, name).error,
            "Chip configuration file is missing or contains no data");
  EXPECT_EQ(ReadChipList(dir, 1, name).error, "Chip configuration file is missing or contains no data");
}

// ---- Hostile input ----------------------------------------------------------------------------

TEST(HostileInput, BinaryGarbageIsReportedNotCrashedOn) {
  std::mt19937 rng(7);
  for (int round = 0; round < 50; ++round) {
    std::string bytes(4096, '\0');
    for (auto& b : bytes) b = static_cast<char>(rng() & 0xFF);
    auto lines = SplitLines(bytes);
    std::string name;
    const ChipListResult r = CheckChipList(lines, round % 6, name);
    EXPECT_FALSE(r.ok);
  }
}

TEST(HostileInput, EveryByteValueInEveryPosition) {
  const auto base = File({Named("A"), Named("B")});
  for (size_t line = 0; line < 20; ++line) {
    for (int b = 0; b < 256; ++b) {
      auto lines = base;
      lines[line].insert(lines[line].size() / 2, 1, static_cast<char>(b));
      std::string name;
      const ChipListResult r = CheckChipList(lines, 5, name);
      if (r.ok) {
        EXPECT_EQ(r.names.size(), 2u);
      }
    }
  }
}

TEST(HostileInput, MegabyteLinesAreCheckedInOnePass) {
  RecordSpec r;
  r.name = std::string(1 << 20, 'N');
  std::string many = "LIST1 FUSE1 \"Big\"";
  while (many.size() < (1u << 20)) many += " \"Option\"=3FFF";
  r.lists = {many};
  auto lines = Record(r);
  std::string name;
  EXPECT_EQ(SyntaxCheckChipList(lines, name), -1);
  EXPECT_EQ(name.size(), 1u << 20);
  DeleteUnwantedChipData(lines, 1);
  EXPECT_EQ(ExtractChipNames(lines), (std::vector<std::string>{"NNNNNNNN"}));
}

}  // namespace
}  // namespace burnwell

// Fuse encode/decode, option values, ID digits, the fuse value display and
// the "List=Option" choices as pure functions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuses/edit_keys.h"
#include "fuses/fuse_model.h"

namespace burnwell {
namespace {

std::string Entry(const std::string& name, const std::string& value) { return name + std::string(40, ' ') + value; }

struct ListDef {
  int fuse;
  std::string name;
  std::vector<std::pair<std::string, std::string>> options;
};

// Slots and ListFuse as chip selection leaves them: every list visible with its
// first option selected.
struct Lists {
  FuseSlots slots;
  ListFuseTable listFuse{};
  explicit Lists(const std::vector<ListDef>& lists) {
    listFuse.fill(-1);
    int n = 1;
    for (const auto& list : lists) {
      auto& s = slots.slot[static_cast<size_t>(n)];
      s.caption = list.name;
      for (const auto& [name, value] : list.options) s.entries.push_back(Entry(name, value));
      s.visible = true;
      s.selected = 0;
      listFuse[static_cast<size_t>(n)] = list.fuse;
      ++n;
    }
  }
  int& sel(int n) { return slots.slot[static_cast<size_t>(n)].selected; }
};

// The one-word 14-bit chip of the worked example.
Lists ExampleLists() {
  return Lists({{1, "WDT", {{"Enabled", "3FFF"}, {"Disabled", "3FFB"}}},
                {1, "PWRTE", {{"Disabled", "3FFF"}, {"Enabled", "3FF7"}}},
                {1, "Oscillator", {{"RC", "3FFF"}, {"HS", "3FFE"}, {"XT", "3FFD"}, {"LP", "3FFC"}}},
                {1, "Code Protect", {{"Disabled", "3FFF"}, {"Enabled", "000F"}}}});
}

FuseWordTable Blank(int w1 = 0x3FFF, int w2 = 0xFFFF) { return {0, w1, w2, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}; }

FuseWordTable Words(int w1, int w2 = 0xFFFF) { return Blank(w1, w2); }

TEST(OptionValue, ReadFromTheEndOfTheEntry) {
  struct Case {
    std::string entry;
    bool valid, twoWords;
    int word1, word2;
  } cases[] = {
      {Entry("Enabled", "3FFB"), true, false, 0x3FFB, 0xFFFF},
      {Entry("Mixed", "3ffb"), true, false, 0x3FFB, 0xFFFF},
      {Entry("Both", "3FFF&3FFB"), true, true, 0x3FFF, 0x3FFB},
      {Entry("Bad", "3FXB"), false, false, 0xFFFF, 0xFFFF},
      {Entry("Bad pair", "3FFF&3FZB"), false, false, 0xFFFF, 0xFFFF},
      {"FB", false, false, 0xFFFF, 0xFFFF},
      {"", false, false, 0xFFFF, 0xFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    const OptionValue v = ParseOptionValue(c.entry);
    EXPECT_EQ(v.valid, c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(v.twoWords, c.twoWords);
    EXPECT_EQ(v.word1, c.word1);
    EXPECT_EQ(v.word2, c.word2);
  }
}

TEST(OptionValue, NameIsTheTextBeforeThePadding) {
  EXPECT_EQ(OptionName(Entry("Disabled", "3FFB")), "Disabled");
  EXPECT_EQ(OptionName(Entry("Both words", "3FFF&3FFB")), "Both words");
  // A blank at the end of a quoted name is part of the name.
  EXPECT_EQ(OptionName(Entry("Trailing ", "3FFB")), "Trailing ");
}

TEST(FuseEncode, WorkedExampleAndItsDecode) {
  Lists l = ExampleLists();
  l.sel(1) = 1;  // WDT Disabled
  l.sel(2) = 1;  // PWRTE Enabled
  l.sel(3) = 2;  // XT
  l.sel(4) = 0;  // Code Protect Disabled
  const FuseWordTable words = EncodeFuseWords(l.slots, l.listFuse, Blank());
  EXPECT_EQ(words[1], 0x3FF1);
  for (size_t k = 2; k <= 7; ++k) EXPECT_EQ(words[k], 0xFFFF);

  Lists fresh = ExampleLists();
  DecodeFuseWords(fresh.slots, fresh.listFuse, 0x3FFF, words);
  EXPECT_EQ(fresh.sel(1), 1);
  EXPECT_EQ(fresh.sel(2), 1);
  EXPECT_EQ(fresh.sel(3), 2);
  EXPECT_EQ(fresh.sel(4), 0);
  // Encoding the decoded selections gives the word back.
  EXPECT_EQ(EncodeFuseWords(fresh.slots, fresh.listFuse, Blank())[1], 0x3FF1);
}

TEST(FuseEncode, HiddenOrUnselectedSlotsAndBadListNumbersAddNothing) {
  Lists l = ExampleLists();
  l.sel(1) = 1;
  l.slots.slot[1].visible = false;
  l.sel(2) = -1;
  l.sel(3) = 7;  // out of range
  l.sel(4) = 1;
  l.listFuse[4] = -1;
  EXPECT_EQ(EncodeFuseWords(l.slots, l.listFuse, Blank())[1], 0x3FFF);
}

TEST(FuseEncode, PairEntriesSetBothWordsOnlyInListsOfWordOne) {
  Lists l({{1, "Debug", {{"Off", "3FFF&3FFF"}, {"On", "3FFF&3FFB"}}},
           {2, "Low power", {{"Off", "3FFF&3FFF"}, {"On", "3FFF&3FFB"}}},
           {2, "Boot", {{"Normal", "3FFF"}, {"Fast", "3FFE"}}}});
  l.sel(1) = 1;
  FuseWordTable words = EncodeFuseWords(l.slots, l.listFuse, Blank(0x3FFF, 0x3FFF));
  EXPECT_EQ(words[1], 0x3FFF);
  EXPECT_EQ(words[2], 0x3FFB);  // bit 2 of word 2 cleared

  l.sel(1) = 0;
  l.sel(2) = 1;  // the same entry in a list of FUSE2
  l.sel(3) = 1;
  words = EncodeFuseWords(l.slots, l.listFuse, Blank(0x3FFF, 0x3FFF));
  EXPECT_EQ(words[1], 0x3FFF);
  EXPECT_EQ(words[2], 0x3FFE);  // only the plain option of the FUSE2 list
}

TEST(FuseDecode, PairEntryMatchesOnBothWords) {
  Lists l({{1, "Mode", {{"A", "3FFF&3FFF"}, {"B", "3FFE&3FFF"}, {"C", "3FFE&3FFB"}}}});
  DecodeFuseWords(l.slots, l.listFuse, 0x3FFF, Words(0x3FFE, 0x3FFB));
  EXPECT_EQ(l.sel(1), 2);
  DecodeFuseWords(l.slots, l.listFuse, 0x3FFF, Words(0x3FFE, 0x3FFF));
  EXPECT_EQ(l.sel(1), 1);
  // Bits outside the list's fields do not matter.
  DecodeFuseWords(l.slots, l.listFuse, 0x3FFF, Words(0x0FF5, 0x0004));
  EXPECT_EQ(l.sel(1), 0);
}

TEST(FuseDecode, WordMatchingNoOptionKeepsTheSelection) {
  Lists l({{1, "Clock", {{"Slow", "3FFC"}, {"Fast", "3FFD"}}}});  // field 0003: 00 and 01 only
  l.sel(1) = 1;
  DecodeFuseWords(l.slots, l.listFuse, 0x3FFF, Words(0x3FFE));  // 10
  EXPECT_EQ(l.sel(1), 1);
  DecodeFuseWords(l.slots, l.listFuse, 0x3FFF, Words(0x3FFC));
  EXPECT_EQ(l.sel(1), 0);
}

TEST(FuseDecode, ListsOfOtherWordsAndTheWordMask) {
  // A 16-bit chip: the mask is FFFF, the list sets word 3.
  Lists l({{3, "Brown-out", {{"On", "FFFF"}, {"Off", "FFFD"}}}});
  DecodeFuseWords(l.slots, l.listFuse, 0xFFFF, {0, 0xFFFF, 0xFFFF, 0x00FD, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
  EXPECT_EQ(l.sel(1), 1);
  // A 12-bit chip: bits above the mask never count as a field.
  Lists t({{1, "WDT", {{"On", "FFFF"}, {"Off", "FFFB"}}}});
  DecodeFuseWords(t.slots, t.listFuse, 0x0FFF, Words(0x0FFB));
  EXPECT_EQ(t.sel(1), 1);
}

TEST(FuseDecode, FirstMatchingOptionWins) {
  Lists l({{1, "Protect", {{"All", "000F"}, {"Same", "000F"}}}});
  l.sel(1) = 1;
  DecodeFuseWords(l.slots, l.listFuse, 0x3FFF, Words(0x000F));
  EXPECT_EQ(l.sel(1), 0);
}

TEST(FuseSlotsRules, DefaultSelectsFirstAndClearEmptiesAll) {
  Lists l = ExampleLists();
  l.sel(3) = 3;
  l.slots.slot[10].selected = -1;  // an undefined slot keeps no selection
  SelectFirstOptions(l.slots);
  EXPECT_EQ(l.sel(3), 0);
  EXPECT_EQ(l.slots.slot[10].selected, -1);
  l.slots.idVisible = true;
  ClearFuseSlots(l.slots);
  for (size_t n = 1; n <= 34; ++n) {
    EXPECT_TRUE(l.slots.slot[n].caption.empty());
    EXPECT_TRUE(l.slots.slot[n].entries.empty());
    EXPECT_FALSE(l.slots.slot[n].visible);
  }
  EXPECT_FALSE(l.slots.idVisible);
}

TEST(DecToBinaryText, BitCounts) {
  struct Case {
    int value, bits;
    const char* text;
  } cases[] = {
      {3, 2, "11"}, {1, 4, "0001"}, {2, 2, "10"}, {0x15, 5, "10101"}, {0xFF, 8, "11111111"},
      {0x1FFF, 13, "1111111111111"}, {5, 3, "00000000000101"}, {0, 16, "00000000000000"}, {7, 2, "11"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + "/" + std::to_string(c.bits));
    EXPECT_EQ(DecToBinary(c.value, c.bits), c.text);
  }
}

TEST(EditKeys, Filters) {
  struct Case {
    bool (*filter)(char&);
    const char* name;
    char in;
    bool accepted;
    char out;
  } cases[] = {
      {IDeditKeyPress, "id", 'a', true, 'A'},  {IDeditKeyPress, "id", 'f', true, 'F'},
      {IDeditKeyPress, "id", '9', true, '9'},  {IDeditKeyPress, "id", 'g', false, 'G'},
      {IDeditKeyPress, "id", ' ', false, ' '}, {IDeditKeyPress, "id", 8, true, 8},
      {IDeditKeyPress, "id", 13, true, 13},    {OscEditKeyPress, "osc", 'c', true, 'C'},
      {OscEditKeyPress, "osc", 'x', false, 'X'}, {OscEditKeyPress, "osc", '-', false, '-'},
      {BGeditKeyPress, "bg", '0', true, '0'},  {BGeditKeyPress, "bg", '1', true, '1'},
      {BGeditKeyPress, "bg", '2', false, '2'}, {BGeditKeyPress, "bg", 'a', false, 'a'},
      {BGeditKeyPress, "bg", 8, true, 8},      {DbEditKeyPress, "db", 'e', true, 'E'},
      {DbEditKeyPress, "db", 'G', false, 'G'}, {DbEditKeyPress, "db", '.', false, '.'},
      {DbEditKeyPress, "db", 13, true, 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(static_cast<int>(c.in)));
    char key = c.in;
    EXPECT_EQ(c.filter(key), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(key, c.out);
    }
  }
}

TEST(IdDigits, PaddingAndTypedText) {
  EXPECT_EQ(PadIdFront("1A", 4), "FF1A");
  EXPECT_EQ(PadIdBack("1A", 4), "1AFF");
  EXPECT_EQ(PadIdFront("", 8), "FFFFFFFF");
  EXPECT_EQ(PadIdFront("12345", 4), "12345");  // never cut

  std::string id = "0000";
  EXPECT_EQ(IdDigitsFromText("1a", 4, id), "");
  EXPECT_EQ(id, "FF1A");
  EXPECT_EQ(IdDigitsFromText("", 8, id), "");
  EXPECT_EQ(id, "FFFFFFFF");
  EXPECT_NE(IdDigitsFromText("1G", 4, id), "");
  EXPECT_NE(IdDigitsFromText("12345", 4, id), "");
  EXPECT_EQ(id, "FFFFFFFF");  // refused text leaves the digits
}

TEST(FuseValueDisplay, ShowLabels) {
  FuseValueModel m;
  ShowLabels(m, 0, false);
  EXPECT_EQ(m.caption, "Fuse Value(s)");
  EXPECT_EQ(m.rowCaptions[0], "Fuse 1");
  EXPECT_TRUE(m.rowVisible[0]);
  for (size_t i = 1; i < 7; ++i) EXPECT_FALSE(m.rowVisible[i]);

  ShowLabels(m, 1, true);
  EXPECT_EQ(m.caption, "CAL Value(s)");
  EXPECT_EQ(m.rowCaptions[0], "CAL 1");
  EXPECT_EQ(m.rowCaptions[1], "CAL 2");
  EXPECT_EQ(m.rowCaptions[2], "Fuse 3");
  EXPECT_TRUE(m.rowVisible[1]);
  EXPECT_FALSE(m.rowVisible[2]);

  ShowLabels(m, 6, false);
  EXPECT_EQ(m.rowCaptions[1], "Fuse 2");
  for (size_t i = 0; i < 7; ++i) EXPECT_TRUE(m.rowVisible[i]);
}

TEST(OptionChoices, DescribeAndApply) {
  Lists l = ExampleLists();
  l.sel(2) = -1;
  EXPECT_EQ(DescribeSelections(l.slots),
            (std::vector<std::string>{"WDT = Enabled", "PWRTE = ?", "Oscillator = RC", "Code Protect = Disabled"}));

  EXPECT_EQ(ApplyOptionChoice(l.slots, "Oscillator=XT"), "");
  EXPECT_EQ(l.sel(3), 2);
  EXPECT_EQ(ApplyOptionChoice(l.slots, "Code Protect = Enabled"), "");  // blanks around the names
  EXPECT_EQ(l.sel(4), 1);

  // The message names what there is, so that a misspelt name can be put right.
  EXPECT_EQ(ApplyOptionChoice(l.slots, "Oscilator=XT"),
            "Unknown fuse list \"Oscilator\" (the chip's lists: \"WDT\", \"PWRTE\", \"Oscillator\", \"Code Protect\")");
  EXPECT_EQ(ApplyOptionChoice(l.slots, "WDT=Maybe"),
            "Unknown option \"Maybe\" in fuse list \"WDT\" (its options: \"Enabled\", \"Disabled\")");
  EXPECT_NE(ApplyOptionChoice(l.slots, "WDT"), "");
  EXPECT_EQ(l.sel(1), 0);  // failed choices change nothing
}

TEST(OptionChoices, NamesHoldingEqualsSigns) {
  Lists l({{1, "A=B", {{"x", "3FFF"}, {"y=z", "3FFE"}}}});
  EXPECT_EQ(ApplyOptionChoice(l.slots, "A=B=y=z"), "");
  EXPECT_EQ(l.sel(1), 1);
  EXPECT_EQ(ApplyOptionChoice(l.slots, "A=B=x"), "");
  EXPECT_EQ(l.sel(1), 0);
}

}  // namespace
}  // namespace burnwell

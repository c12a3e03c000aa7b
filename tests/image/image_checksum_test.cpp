// The image checksum: the worked examples of the programming guides'
// "checksum computation" tables, the rule file reader, and the shipped rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/file_io.h"
#include "chips/chip_file.h"
#include "image/image_checksum.h"
#include "tests/image/test_chips.h"

namespace burnwell {
namespace {

using namespace burnwell::testing;

std::string SourceDir() {
  const char* src = std::getenv("BURNWELL_SOURCE_DIR");
  return src != nullptr ? src : ".";
}

// Rows as the tables of public programming guides give them, for the chips
// outside the shipped list whose worked examples are checked below, in the
// seven fields of a file from before rows named their source (still read).
constexpr const char* kExampleRules = R"(# chip,document,protection,when,sum,config,sum_id
12F615,DS41396,off,CFG1&0040=0040,0000-03FF,CFG1&03FF,
12F615,DS41396,all,CFG1&0040=0000,,CFG1&03FF,nibbles
12F617,DS41396,off,CFG1&0040=0040,0000-07FF,CFG1&03FF,
12F617,DS41396,all,CFG1&0040=0000,,CFG1&03FF,nibbles
16F1459,DS41620,off,CFG1&0080=0080,0000-1FFF,CFG1&3EFF;CFG2&3FF3,
16F1459,DS41620,all,CFG1&0080=0000,,CFG1&3EFF;CFG2&3FF3,nibbles
18F25K50,DS41630,none,CFG5L&0F=0F;CFG5H&40=40,0000-7FFF,CFG1L&3B;CFG1H&EF;CFG2L&5F;CFG2H&3F;CFG3L&00;CFG3H&D3;CFG4L&E5;CFG4H&00;CFG5L&0F;CFG5H&C0;CFG6L&0F;CFG6H&E0;CFG7L&0F;CFG7H&40,
18F25K50,DS41630,protected,,0000-07FF@CFG5H&40=40;0800-1FFF@CFG5L&01=01;2000-3FFF@CFG5L&02=02;4000-5FFF@CFG5L&04=04;6000-7FFF@CFG5L&08=08,CFG1L&3B;CFG1H&EF;CFG2L&5F;CFG2H&3F;CFG3L&00;CFG3H&D3;CFG4L&E5;CFG4H&00;CFG5L&0F;CFG5H&C0;CFG6L&0F;CFG6H&E0;CFG7L&0F;CFG7H&40,digits
)";

ChecksumRulesFile ExampleRules() {
  std::string error;
  auto rules = ReadChecksumRules(kExampleRules, error);
  EXPECT_TRUE(rules) << error;
  return rules ? *rules : ChecksumRulesFile{};
}

ChipDefinition Chip12F615() { return MakeChip("12F615", BIT14_G, 0x3FFF, 0x400, 0, {0x3FFF}); }
ChipDefinition Chip16F1459() { return MakeChip("16F1459", BIT14_G, 0x3FFF, 0x2000, 0, {0x3FFF, 0x3FFF}); }
ChipDefinition Chip18F25K50() {
  // The example does not print its configuration bytes; these add up, masked,
  // to the 0x428 that its blank value (0x8428) leaves beside the program sum,
  // with every code protection bit unprogrammed.
  return MakeChip("18F25K50", BIT16_B, 0xFFFF, 0x4000, 0x100, {0xEF3B, 0x3F5F, 0x5300, 0x0000, 0xC00F, 0xE00F, 0x400F});
}

MemoryImage Blank(const ChipDefinition& chip) {
  MemoryImage image;
  ResetImageData(image, chip, true, true);
  return image;
}

// The pattern of the "at 0 and max address" columns: a 12/14-bit word, or,
// on a 16-bit chip, the byte at address 0 and at the last address (the bytes
// beside them stay 0xFF).
MemoryImage AtBothEnds(const ChipDefinition& chip, int value) {
  MemoryImage image = Blank(chip);
  if (chip.is16Bit()) {
    image.RomWords.front() = static_cast<uint16_t>(0xFF00 | value);
    image.RomWords.back() = static_cast<uint16_t>((value << 8) | 0xFF);
  } else {
    image.RomWords.front() = static_cast<uint16_t>(value);
    image.RomWords.back() = static_cast<uint16_t>(value);
  }
  return image;
}

// The shipped rules and chip definitions, and the general rule's rows for
// every chip of the tables at hand (written by tools/gen-chipinfo beside the
// rules file).

ChecksumRulesFile ReadRules(const std::string& path) {
  std::string text;
  EXPECT_TRUE(ReadWholeFile(path, text)) << path;
  std::string error;
  auto read = ReadChecksumRules(text, error);
  EXPECT_TRUE(read) << path << ": " << error;
  return read ? *read : ChecksumRulesFile{};
}

const ChecksumRulesFile& ShippedRules() {
  static const ChecksumRulesFile rules = ReadRules(SourceDir() + "/resources/checksum-rules.csv");
  return rules;
}

const ChecksumRulesFile& GeneralRuleRows() {
  static const ChecksumRulesFile rules = ReadRules(SourceDir() + "/tests/image/checksum-general-rule.csv");
  return rules;
}

std::optional<ChipDefinition> ShippedChip(const std::string& chipName) {
  static const ChipListResult list = [] {
    std::vector<std::string> lines;
    EXPECT_TRUE(ReadTextLines(SourceDir() + "/resources/chipinfo.cid", lines));
    std::string name;
    return CheckChipList(lines, 1, name);
  }();
  for (size_t i = 0; i < list.names.size(); ++i) {
    if (list.names[i] != chipName) continue;
    auto chip = ExtractChipInfo(list.lines, static_cast<int>(i), list.names[i]);
    if (chip) DeriveChipFields(*chip);
    return chip;
  }
  return std::nullopt;
}

// One worked example of a programming guide's checksum table: the image is
// erased except for the pattern word at the first and last address and the
// configuration words given; in the protected cases the ID locations hold
// the unprotected checksum of the same column, as the tables' legends say.
struct Worked {
  std::string name;
  std::string chip;
  int pattern;                            // -1 blank, else the value at both ends
  std::vector<std::pair<int, int>> fuse;  // (word, value) over the chip's blank configuration
  std::string id;
  uint16_t printed;   // the figure the document prints
  uint16_t worked;    // the figure worked as the row says (differs where the document slipped)
  std::string slip;   // the document's slip, "" when none
  int ruleFigure;     // the general rule's figure where the row is a listed exception, else -1
  std::string protection;
};

void PrintTo(const Worked& e, std::ostream* os) { *os << e.name; }

std::optional<ChipDefinition> ChipFor(const std::string& name) {
  if (name == "16F1459") return Chip16F1459();
  if (name == "18F25K50") return Chip18F25K50();
  return ShippedChip(name);
}

MemoryImage ImageOf(const Worked& e, const ChipDefinition& chip) {
  MemoryImage image = e.pattern < 0 ? Blank(chip) : AtBothEnds(chip, e.pattern);
  for (auto [word, value] : e.fuse) image.FuseWords[static_cast<size_t>(word)] = value;
  image.IdDigits = e.id;
  return image;
}

Worked Plain(std::string name, std::string chip, int pattern, std::vector<std::pair<int, int>> fuse, std::string id,
             uint16_t printed, std::string protection) {
  return Worked{std::move(name), std::move(chip), pattern, std::move(fuse), std::move(id), printed, printed, "", -1,
                std::move(protection)};
}

std::string Hex4(unsigned v) { return HexN(static_cast<int>(v), 4); }

std::vector<Worked> AllWorkedExamples() {
  std::vector<Worked> out;
  // DS41396 TABLE 6-1 (12F609/615/617, 16F610/616): CP is bit 6 (3FBF). The
  // 2K-word rows print the 1K-word chips' protected figures (03BE, CF8C), so
  // those cases use the 1K chips' IDs (FFFF, CBCD). The 12F617's mask (03FF)
  // leaves out the write-protect bits its header defines: the general rule
  // (0FFF) gives other figures there, the listed exception.
  struct Ds41396Chip {
    const char* chip;
    uint16_t blank, pattern;
    int ruleBlank, rulePattern, ruleProtBlank, ruleProtPattern;
  };
  for (const Ds41396Chip& c : {Ds41396Chip{"12F609", 0xFFFF, 0xCBCD, -1, -1, -1, -1},
                               Ds41396Chip{"12F615", 0xFFFF, 0xCBCD, -1, -1, -1, -1},
                               Ds41396Chip{"16F610", 0xFFFF, 0xCBCD, -1, -1, -1, -1},
                               Ds41396Chip{"16F616", 0xFBFF, 0xC7CD, -1, -1, -1, -1},
                               Ds41396Chip{"12F617", 0xFBFF, 0xC7CD, 0x07FF, 0xD3CD, 0x0FBE, 0xDB8C}}) {
    const std::string n = std::string("DS41396_") + c.chip;
    out.push_back({n + "_blank", c.chip, -1, {}, "FFFF", c.blank, c.blank, "", c.ruleBlank, "off"});
    out.push_back({n + "_25E6", c.chip, 0x25E6, {}, "FFFF", c.pattern, c.pattern, "", c.rulePattern, "off"});
    out.push_back({n + "_protected_blank", c.chip, -1, {{1, 0x3FBF}}, "FFFF", 0x03BE, 0x03BE, "", c.ruleProtBlank, "on"});
    out.push_back(
        {n + "_protected_25E6", c.chip, 0x25E6, {{1, 0x3FBF}}, "CBCD", 0xCF8C, 0xCF8C, "", c.ruleProtPattern, "on"});
  }
  // The 12F617's write-protect bits (11:10) stay out of its table sum; the
  // general rule counts them (write protection 03FF: 33FF & 0FFF = 03FF).
  out.push_back({"DS41396_12F617_write_protected_blank", "12F617", -1, {{1, 0x33FF}}, "FFFF", 0xFBFF, 0xFBFF, "", -1, "off"});

  // DS39025E TABLE 5-1 page 17 (16F870..877): CP1:CP0 at bits 13:12 and 5:4;
  // upper 256 words 2FEF, upper half 1FDF, all 0FCF.
  struct Level {
    const char* label;
    int config;  // -1 unprotected
    uint16_t blank, pattern;
  };
  struct Group {
    std::vector<const char*> chips;
    const char* document;
    std::vector<Level> levels;
    const char* slip;
  };
  const std::vector<Group> groups = {
      {{"16F870", "16F871", "16F872"}, "DS39025", {{"off", -1, 0x33FF, 0xFFCD}, {"all", 0x0FCF, 0x3FCE, 0x0B9C}},
       "the range printed as 0x07FFF; the figures work out for 0000-07FF"},
      {{"16F873", "16F874"},
       "DS39025",
       {{"off", -1, 0x2BFF, 0xF7CD},
        {"0F00-0FFF", 0x2FEF, 0x48EE, 0xFAA3},
        {"0800-0FFF", 0x1FDF, 0x3FDE, 0xF193},
        {"all", 0x0FCF, 0x37CE, 0x039C}},
       ""},
      {{"16F876", "16F877"},
       "DS39025",
       {{"off", -1, 0x1BFF, 0xE7CD},
        {"1F00-1FFF", 0x2FEF, 0x28EE, 0xDAA3},
        {"1000-1FFF", 0x1FDF, 0x27DE, 0xD993},
        {"all", 0x0FCF, 0x27CE, 0xF39C}},
       ""},
      {{"16F876A", "16F877A"}, "DS39589", {{"off", -1, 0x0FCF, 0xDB9D}, {"on", 0x1FFF, 0x1F9E, 0xEB6C}}, ""},
  };
  for (const Group& g : groups) {
    const Level& off = g.levels.front();
    for (const char* chip : g.chips) {
      for (const Level& l : g.levels) {
        const std::string n = std::string(g.document) + "_" + chip + "_" + l.label;
        std::vector<std::pair<int, int>> fuse;
        if (l.config >= 0) fuse.push_back({1, l.config});
        // Protected: the IDs hold the unprotected figure of the same column.
        const bool isOff = l.config < 0;
        Worked blank = Plain(n + "_blank", chip, -1, fuse, isOff ? "FFFF" : Hex4(off.blank), l.blank, l.label);
        Worked pattern = Plain(n + "_25E6", chip, 0x25E6, fuse, isOff ? "FFFF" : Hex4(off.pattern), l.pattern, l.label);
        if (isOff && *g.slip) blank.slip = pattern.slip = g.slip;
        out.push_back(blank);
        out.push_back(pattern);
      }
    }
  }
  // DS39589C TABLE 5-1 page 15: the 873A/874A code-protected figures were
  // printed with CP still set (0x2000 too high); worked as the row says.
  for (const char* chip : {"16F873A", "16F874A"}) {
    const std::string n = std::string("DS39589_") + chip;
    out.push_back(Plain(n + "_off_blank", chip, -1, {}, "FFFF", 0x1FCF, "off"));
    out.push_back(Plain(n + "_off_25E6", chip, 0x25E6, {}, "FFFF", 0xEB9D, "off"));
    const char* slip = "printed with CP still set: 4F9E / 1B6C, worked as the row says 2F9E / FB6C";
    out.push_back({n + "_on_blank", chip, -1, {{1, 0x1FFF}}, "1FCF", 0x4F9E, 0x2F9E, slip, -1, "on"});
    out.push_back({n + "_on_25E6", chip, 0x25E6, {{1, 0x1FFF}}, "EB9D", 0x1B6C, 0xFB6C, slip, -1, "on"});
  }
  // DS41620 EXAMPLES 7-1..7-4 (16F1459): 0xAA at 0 and max; CP is bit 7 of CONFIG1.
  out.push_back(Plain("DS41620_16F1459_blank", "16F1459", -1, {}, "FFFF", 0x5EF2, "off"));
  out.push_back(Plain("DS41620_16F1459_AA", "16F1459", 0x00AA, {}, "FFFF", 0xE048, "off"));
  out.push_back(Plain("DS41620_16F1459_protected", "16F1459", 0x00AA, {{1, 0x3F7F}}, "E858", 0x66CA, "all"));
  // DS41630 TABLE 5-4 (18F25K50): bytes; the boot block (CPB, CONFIG5H bit 6)
  // and blocks 0..3 (CONFIG5L bits 0..3).
  out.push_back(Plain("DS41630_18F25K50_blank", "18F25K50", -1, {}, "84280000", 0x8428, "none"));
  out.push_back(Plain("DS41630_18F25K50_AA", "18F25K50", 0xAA, {}, "837E0000", 0x837E, "none"));
  out.push_back(Plain("DS41630_18F25K50_boot_blank", "18F25K50", -1, {{5, 0x800F}}, "84280000", 0x8BFE, "protected"));
  out.push_back(Plain("DS41630_18F25K50_boot_AA", "18F25K50", 0xAA, {{5, 0x800F}}, "837E0000", 0x8BB3, "protected"));
  out.push_back(
      Plain("DS41630_18F25K50_boot_blocks01_blank", "18F25K50", -1, {{5, 0x800C}}, "84280000", 0xC3FB, "protected"));
  out.push_back(
      Plain("DS41630_18F25K50_boot_blocks01_AA", "18F25K50", 0xAA, {{5, 0x800C}}, "837E0000", 0xC3B0, "protected"));
  out.push_back(Plain("DS41630_18F25K50_all_blank", "18F25K50", -1, {{5, 0x8000}}, "84280000", 0x03EF, "protected"));
  out.push_back(Plain("DS41630_18F25K50_all_AA", "18F25K50", 0xAA, {{5, 0x8000}}, "837E0000", 0x03F9, "protected"));
  return out;
}

// The table rows: the shipped ones, and for the two chips outside the chip
// list the rows as their documents give them.
const ChipChecksumRule* TableRow(const std::string& chip) {
  static const ChecksumRulesFile examples = ExampleRules();
  if (chip == "16F1459" || chip == "18F25K50") return examples.find(chip);
  return ShippedRules().find(chip);
}

class TableExample : public ::testing::TestWithParam<Worked> {};

TEST_P(TableExample, TheRowGivesTheWorkedFigure) {
  const Worked& e = GetParam();
  const auto chip = ChipFor(e.chip);
  ASSERT_TRUE(chip) << e.chip << " is not in the shipped chip list";
  const ImageChecksum sum = ComputeImageChecksum(ImageOf(e, *chip), *chip, TableRow(e.chip));
  ASSERT_EQ(sum.status, ChecksumStatus::Ok) << ChecksumText(sum, e.chip);
  if (!e.slip.empty()) SCOPED_TRACE("the document's slip: " + e.slip);
  EXPECT_EQ(HexN(sum.value, 4), Hex4(e.worked));
  EXPECT_EQ(sum.protection, e.protection);
  EXPECT_EQ(sum.idCounted, e.protection != "off" && e.protection != "none");
  EXPECT_EQ(sum.source, ChecksumSource::Table);
}

// The general rule, written from gputils' headers alone, gives every worked
// example of every table at hand: the listed exceptions are the 12F617's
// mask and the documents' slips (where the rule gives the consistent figure).
class GeneralRuleExample : public ::testing::TestWithParam<Worked> {};

TEST_P(GeneralRuleExample, TheRuleGivesTheTablesFigure) {
  const Worked& e = GetParam();
  const auto chip = ChipFor(e.chip);
  ASSERT_TRUE(chip);
  const ChipChecksumRule* rule = GeneralRuleRows().find(e.chip);
  ASSERT_NE(rule, nullptr) << e.chip << " has no general rule row";
  EXPECT_EQ(rule->source, ChecksumSource::Rule);
  const ImageChecksum sum = ComputeImageChecksum(ImageOf(e, *chip), *chip, rule);
  ASSERT_EQ(sum.status, ChecksumStatus::Ok) << ChecksumText(sum, e.chip);
  if (e.ruleFigure >= 0) {
    // A listed exception: the table's own row differs from the rule here.
    EXPECT_EQ(HexN(sum.value, 4), Hex4(static_cast<unsigned>(e.ruleFigure)));
    EXPECT_NE(sum.value, e.worked);
  } else {
    EXPECT_EQ(HexN(sum.value, 4), Hex4(e.worked));
  }
  if (e.slip.empty() && e.ruleFigure < 0) {
    EXPECT_EQ(e.worked, e.printed);
  }
  EXPECT_EQ(sum.idCounted, e.protection != "off" && e.protection != "none");
}

std::string NameOf(const ::testing::TestParamInfo<Worked>& info) {
  std::string name = info.param.name;
  for (char& c : name)
    if (c == '-') c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Tables, TableExample, ::testing::ValuesIn(AllWorkedExamples()), NameOf);
INSTANTIATE_TEST_SUITE_P(Tables, GeneralRuleExample, ::testing::ValuesIn(AllWorkedExamples()), NameOf);

// Every chip of the shipped list has a checksum with its source: the chips
// of the tables at hand from their table, every other one from the rule.
TEST(ImageChecksum, EveryShippedChipHasAChecksumWithItsSource) {
  std::vector<std::string> lines;
  ASSERT_TRUE(ReadTextLines(SourceDir() + "/resources/chipinfo.cid", lines));
  std::string name;
  const ChipListResult list = CheckChipList(lines, 1, name);
  ASSERT_TRUE(list.ok) << list.error;
  ASSERT_EQ(list.names.size(), 126u);
  const std::set<std::string> tableChips = {"12F609", "12F615", "12F617", "16F610", "16F616", "16F870",
                                            "16F871", "16F872", "16F873", "16F874", "16F876", "16F877",
                                            "16F873A", "16F874A", "16F876A", "16F877A"};
  int tables = 0;
  for (const std::string& chipName : list.names) {
    SCOPED_TRACE(chipName);
    const auto chip = ShippedChip(chipName);
    ASSERT_TRUE(chip);
    const ImageChecksum sum = ComputeImageChecksum(Blank(*chip), *chip, ShippedRules().find(chipName));
    ASSERT_EQ(sum.status, ChecksumStatus::Ok) << ChecksumText(sum, chipName);
    const bool table = tableChips.count(chipName) > 0;
    tables += table ? 1 : 0;
    EXPECT_EQ(sum.source, table ? ChecksumSource::Table : ChecksumSource::Rule);
    EXPECT_EQ(ChecksumSourceJson(sum), table ? "\"table\"" : "\"rule\"");
    if (!table) {
      EXPECT_EQ(ChecksumSourceText(sum), "general rule");
    }
    EXPECT_FALSE(sum.idCounted);
  }
  EXPECT_EQ(tables, 16);
}

TEST(ImageChecksum, TheSourceNamesTheDocumentAndTable) {
  const auto chip = ShippedChip("16F877A");
  ASSERT_TRUE(chip);
  const ImageChecksum sum = ComputeImageChecksum(Blank(*chip), *chip, ShippedRules().find("16F877A"));
  EXPECT_EQ(ChecksumSourceText(sum), "DS39589 TABLE 5-1");
  EXPECT_EQ(ChecksumWithSource(sum, "16F877A"), "0x0FCF (DS39589 TABLE 5-1)");
  const auto f675 = ShippedChip("12F675");
  ASSERT_TRUE(f675);
  const ImageChecksum rule = ComputeImageChecksum(Blank(*f675), *f675, ShippedRules().find("12F675"));
  EXPECT_EQ(ChecksumWithSource(rule, "12F675"), "0x" + HexN(rule.value, 4) + " (general rule)");
}

// The calibration word at the last address does not count: only the sum up
// to the last user location does.
TEST(ImageChecksum, TheCalibrationWordIsNotSummed) {
  for (const char* name : {"12F675", "12F508", "10F200", "12C508A"}) {
    SCOPED_TRACE(name);
    const auto chip = ShippedChip(name);
    ASSERT_TRUE(chip);
    MemoryImage image = Blank(*chip);
    const ImageChecksum blank = ComputeImageChecksum(image, *chip, ShippedRules().find(name));
    image.RomWords.back() = 0x0034;  // a calibration value (RETLW 34h on a 14-bit chip)
    const ImageChecksum calibrated = ComputeImageChecksum(image, *chip, ShippedRules().find(name));
    ASSERT_TRUE(blank.ok() && calibrated.ok());
    EXPECT_EQ(calibrated.value, blank.value);
    image.RomWords.front() = 0x0000;
    EXPECT_NE(ComputeImageChecksum(image, *chip, ShippedRules().find(name)).value, blank.value);
  }
}

// PIC18: a protected block leaves the sum, by the chip's own blocks.
TEST(ImageChecksum, APic18ProtectedBlockLeavesTheSum) {
  const auto chip = ShippedChip("18F452");
  ASSERT_TRUE(chip);
  MemoryImage image = Blank(*chip);
  image.RomWords[0x100] = 0x1234;  // byte address 0200h: block 0 (0200-1FFF)
  const ChipChecksumRule* rule = ShippedRules().find("18F452");
  const ImageChecksum open = ComputeImageChecksum(image, *chip, rule);
  image.FuseWords[5] = (image.FuseWords[5] & ~0x0001) & 0xFFFF;  // CP0 on
  image.IdDigits = "00000000";
  const ImageChecksum protectedSum = ComputeImageChecksum(image, *chip, rule);
  ASSERT_TRUE(open.ok() && protectedSum.ok());
  EXPECT_EQ(protectedSum.protection, "protected");
  EXPECT_TRUE(protectedSum.idCounted);
  // The block's 0x1E00 bytes leave the sum, and CP0's bit leaves the masked CONFIG5L.
  uint32_t block = 0;
  for (uint32_t a = 0x200; a <= 0x1FFF; ++a) {
    const int word = image.RomWords[a / 2];
    block += static_cast<uint32_t>((a % 2 == 0 ? word : word >> 8) & 0xFF);
  }
  EXPECT_EQ(HexN(protectedSum.value, 4), Hex4((open.value - block - 1) & 0xFFFF));
}

TEST(ImageChecksum, WithoutARowSaysSoAndGivesNoNumber) {
  const ChecksumRulesFile rules = ExampleRules();
  const ChipDefinition chip = Chip628A();
  const ImageChecksum sum = ComputeImageChecksum(Blank(chip), chip, rules.find("16F628A"));
  EXPECT_EQ(sum.status, ChecksumStatus::NoTable);
  EXPECT_EQ(ChecksumText(sum, "16F628A"), "no checksum table or rule for 16F628A in checksum-rules.csv");
  EXPECT_EQ(ChecksumHex(sum), "");
  EXPECT_EQ(ChecksumJson(sum), "null");
  EXPECT_EQ(ChecksumSourceJson(sum), "null");
  EXPECT_EQ(ChecksumSourceText(sum), "");
}

TEST(ImageChecksum, WithoutARulesFileSaysSoAndNamesIt) {
  const ImageChecksum sum = NoRulesFileChecksum("/usr/share/burnwell/checksum-rules.csv");
  EXPECT_FALSE(sum.ok());
  EXPECT_EQ(ChecksumText(sum, "16F628A"),
            "no checksum: the checksum rules file /usr/share/burnwell/checksum-rules.csv could not be read");
  EXPECT_EQ(ChecksumJson(sum), "null");
}

TEST(ImageChecksum, ACaseTheTableLacksGivesNoNumber) {
  std::string error;
  auto rules = ReadChecksumRules("X,DS1,off,CFG1&2000=2000,0000-07FF,CFG1&3FFF,\n", error);
  ASSERT_TRUE(rules) << error;
  const ChipDefinition chip = Chip628A();
  MemoryImage image = Blank(chip);
  image.FuseWords[1] = 0x1FFF;
  const ImageChecksum sum = ComputeImageChecksum(image, chip, &rules->chips[0]);
  EXPECT_EQ(sum.status, ChecksumStatus::NoCaseMatches);
  EXPECT_EQ(ChecksumText(sum, chip.ChipName), "no checksum: DS1 has no case for this code protection setting");
}

TEST(ImageChecksum, ARowBeyondTheChipGivesNoNumber) {
  std::string error;
  const char* rows[] = {
      "X,DS1,off,,0000-0FFF,CFG1&3FFF,\n",  // program memory of 0x800 words
      "X,DS1,off,,0000-07FF,CFG2&3FFF,\n",  // a second configuration word
      "X,DS1,off,,0000-07FF,CFG1L&FF,\n",   // a byte selector on a 14-bit chip
  };
  for (const char* row : rows) {
    SCOPED_TRACE(row);
    auto rules = ReadChecksumRules(row, error);
    ASSERT_TRUE(rules) << error;
    const ChipDefinition chip = Chip628A();
    EXPECT_EQ(ComputeImageChecksum(Blank(chip), chip, &rules->chips[0]).status, ChecksumStatus::RuleDoesNotFit);
  }
}

TEST(ImageChecksum, MissingProgramWordsCountAsBlank) {
  const ChecksumRulesFile rules = ExampleRules();
  const ChipDefinition chip = Chip12F615();
  MemoryImage image;  // nothing loaded
  image.IdDigits = "FFFF";
  for (size_t i = 1; i <= 7; ++i) image.FuseWords[i] = chip.FUSEblank[i];
  EXPECT_EQ(ComputeImageChecksum(image, chip, rules.find("12F615")).value, 0xFFFF);
}

TEST(ChecksumRules, BadRowsNameTheLineAndField) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"X,DS1,off,,0000-07FF,CFG1&3FFF\n", "line 1: 6 fields, expected 8 (chip,document,source,protection,when,sum,config,sum_id)"},
      {"X,DS1,,off,,0000-07FF,CFG1&3FFF,\n", "line 1, source: empty: a table of the document, or rule"},
      {"X,DS1,rule,off,,,CFG1&3FFF,\nX,DS1,TABLE 5-1,on,,,CFG1&3FFF,\n", "line 2, source: X already comes from rule"},
      {"X,DS1,rule,off,,0800-07FF,CFG1&3FFF,\n", "line 1, sum: range 0800-07FF runs backwards"},
      {"# c\n\nX,,off,,0000-07FF,CFG1&3FFF,\n", "line 3, document: empty: every row names its source"},
      {"X,DS1,off,,07FF-0000,CFG1&3FFF,\n", "line 1, sum: range 07FF-0000 runs backwards"},
      {"X,DS1,off,,0000-07FG,CFG1&3FFF,\n", "line 1, sum: '0000-07FG' is not a range A-B"},
      {"X,DS1,off,CFG1&2000=3000,0000-07FF,CFG1&3FFF,\n", "line 1, when: 'CFG1&2000=3000' is not CFGn&MASK=VALUE"},
      {"X,DS1,off,,0000-07FF,CFG8&3FFF,\n", "line 1, config: 'CFG8&3FFF' is not CFGn&MASK"},
      {"X,DS1,off,,0000-07FF,CFG1L&1FF,\n", "line 1, config: 'CFG1L&1FF' is not CFGn&MASK"},
      {"X,DS1,off,,0000-07FF,CFG1&3FFF,bytes\n", "line 1, sum_id: 'bytes' is not nibbles or digits"},
      {"X,DS1,off,,,CFG1&3FFF,\nX,DS2,on,,,CFG1&3FFF,\n", "line 2, document: X already comes from DS1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_FALSE(ReadChecksumRules(c.text, error));
    EXPECT_EQ(error, c.error);
  }
}

TEST(ChecksumRules, ShippedRowsNameShippedChipsAndFitThem) {
  std::string text;
  ASSERT_TRUE(ReadWholeFile(SourceDir() + "/resources/checksum-rules.csv", text));
  std::string error;
  auto rules = ReadChecksumRules(text, error);
  ASSERT_TRUE(rules) << error;
  std::vector<std::string> lines;
  ASSERT_TRUE(ReadTextLines(SourceDir() + "/resources/chipinfo.cid", lines));
  std::string name;
  const ChipListResult list = CheckChipList(lines, 1, name);
  ASSERT_TRUE(list.ok) << list.error;
  for (const ChipChecksumRule& rule : rules->chips) {
    SCOPED_TRACE(rule.chip);
    int index = -1;
    for (size_t i = 0; i < list.names.size(); ++i)
      if (list.names[i] == rule.chip) index = static_cast<int>(i);
    ASSERT_GE(index, 0) << "not in the shipped chip list";
    auto chip = ExtractChipInfo(list.lines, index, list.names[static_cast<size_t>(index)]);
    ASSERT_TRUE(chip);
    DeriveChipFields(*chip);
    const ImageChecksum sum = ComputeImageChecksum(Blank(*chip), *chip, &rule);
    EXPECT_EQ(sum.status, ChecksumStatus::Ok);
  }
}

}  // namespace
}  // namespace burnwell

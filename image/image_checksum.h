#pragma once
// The image checksum as the chip maker's tools show it, computed from the
// per-chip rules of each programming guide's "checksum computation"
// table, or by the general rule those tables share where a chip's table is
// not at hand. The rules are data (resources/checksum-rules.csv, one row per
// protection case, written by tools/gen-chipinfo); this file reads them and
// applies them to a MemoryImage.
//
// A rule file row:
//   chip,document,source,protection,when,sum,config,sum_id
//   - chip: the chip list's name ("16F628A");
//   - document: the chip's programming guide ("DS41196");
//   - source: the table of that guide the row was read in ("TABLE 5-1"), or
//     "rule" for the general rule. All rows of a chip share document and
//     source. A row of seven fields (a file from before sources were named)
//     is a table row whose table is not named;
//   - protection: a short label of the case ("off", "boot block", "all");
//   - when: conditions on the configuration that select the row, separated by
//     ';', all of which must hold (empty: always). The first row of a chip
//     whose conditions hold is used;
//   - sum: the program memory summed, ';'-separated ranges "A-B" (hex,
//     inclusive): words for 12- and 14-bit chips, bytes for 16-bit chips.
//     A range may carry a condition after '@' ("0000-07FF@CFG5H&40=40"):
//     it counts only when the condition holds (a protected block leaves the sum);
//   - config: the masked configuration terms added, ';'-separated: "CFG1&21FF"
//     (configuration word 1 of a 12/14-bit chip), "CFG5L&0F" / "CFG5H&C0"
//     (the low or high byte of configuration word 5 of a 16-bit chip);
//   - sum_id: empty, "nibbles" (the four ID digits as one 16-bit value, ID0
//     the most significant nibble) or "digits" (the sum of the ID locations'
//     low four bits, one per location), optionally with an '@' condition.
// A condition is "CFGn&MASK=VALUE" (CFGnL / CFGnH for bytes), all hex.
// Lines that are empty or start with '#' are skipped.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/memory_image.h"

namespace burnwell {

struct ChipDefinition;

// One configuration selector: word n (1..7), or its low or high byte.
struct ConfigSelector {
  int word = 1;
  enum class Part { Word, Low, High } part = Part::Word;
};

struct ConfigCondition {
  ConfigSelector select;
  unsigned mask = 0;
  unsigned value = 0;
};

struct ChecksumRange {
  uint32_t first = 0;
  uint32_t last = 0;
  std::optional<ConfigCondition> onlyWhen;
};

struct ConfigTerm {
  ConfigSelector select;
  unsigned mask = 0;
};

enum class SumIdKind { None, Nibbles, Digits };

// One row: one protection case of one chip.
struct ChecksumCase {
  std::string protection;
  std::vector<ConfigCondition> when;
  std::vector<ChecksumRange> sums;
  std::vector<ConfigTerm> config;
  SumIdKind sumId = SumIdKind::None;
  std::optional<ConfigCondition> sumIdWhen;
};

enum class ChecksumSource { Table, Rule };

struct ChipChecksumRule {
  std::string chip;
  std::string document;
  ChecksumSource source = ChecksumSource::Table;
  std::string table;  // "TABLE 5-1"; "" for the general rule (or a table not named)
  std::vector<ChecksumCase> cases;  // in file order
};

struct ChecksumRulesFile {
  std::vector<ChipChecksumRule> chips;
  // The rule of `chipName`, or nullptr when the file has none.
  const ChipChecksumRule* find(std::string_view chipName) const;
};

// Reads a rule file. On failure returns nothing and sets `error` to the line
// and the field that is wrong ("line 4, sum: range 0800-07FF runs backwards").
std::optional<ChecksumRulesFile> ReadChecksumRules(std::string_view text, std::string& error);

enum class ChecksumStatus {
  Ok,
  NoTable,         // no row for the chip
  NoRulesFile,     // no checksum rules file could be read
  NoCaseMatches,   // the chip's rows cover no case that fits this configuration
  RuleDoesNotFit,  // a row names memory or configuration the chip does not have
};

struct ImageChecksum {
  ChecksumStatus status = ChecksumStatus::NoTable;
  uint16_t value = 0;
  std::string document;    // the programming guide of the row used
  ChecksumSource source = ChecksumSource::Table;
  std::string table;       // the guide's table ("TABLE 5-1"); "" for the general rule
  std::string protection;  // the row's case label
  bool idCounted = false;  // the SUM_ID term was added
  std::string rulesFile;   // NoRulesFile: the file that could not be read

  bool ok() const { return status == ChecksumStatus::Ok; }
};

// The checksum of `image` for `chip` by `rule` (nullptr: no table). Program
// words the image lacks count as blank, like an erased chip.
ImageChecksum ComputeImageChecksum(const MemoryImage& image, const ChipDefinition& chip,
                                   const ChipChecksumRule* rule);

// The checksum of `image` for `chip` when the rules file could not be read
// at all (`path`: the file looked for): no number, and the reason names it.
ImageChecksum NoRulesFileChecksum(const std::string& path);

// "0x19FF", or the reason there is no number ("no checksum table or rule
// for 16F84 in checksum-rules.csv").
std::string ChecksumText(const ImageChecksum& sum, const std::string& chipName);
// Where the number comes from: "DS39589 TABLE 5-1" for a row read in a
// programming guide's table, "general rule" otherwise; "" without a number.
std::string ChecksumSourceText(const ImageChecksum& sum);
// "0x19FF (DS39589 TABLE 5-1)", or the reason there is no number: the form
// every place that shows a checksum to a person uses.
std::string ChecksumWithSource(const ImageChecksum& sum, const std::string& chipName);
// "table" or "rule"; "" without a number.
std::string ChecksumSourceKind(const ImageChecksum& sum);
// The JSON value of "checksum_source": "\"table\"", "\"rule\"" or null.
std::string ChecksumSourceJson(const ImageChecksum& sum);
// "19FF", or "" when there is no number: the caption's and log's form.
std::string ChecksumHex(const ImageChecksum& sum);
// The JSON value: "19FF" (a string) or null.
std::string ChecksumJson(const ImageChecksum& sum);

}  // namespace burnwell

#include "image/image_checksum.h"

#include <charconv>

#include "base/hex_text.h"
#include "chips/chip_definition.h"

namespace burnwell {

namespace {

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

bool ParseHex(std::string_view text, uint32_t limit, uint32_t& out) {
  text = Trim(text);
  if (text.empty() || text.size() > 8) return false;
  uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (ec != std::errc() || end != text.data() + text.size() || value > limit) return false;
  out = value;
  return true;
}

// "CFG1", "CFG5L", "CFG5H".
bool ParseSelector(std::string_view text, ConfigSelector& out) {
  text = Trim(text);
  if (text.size() < 4 || text.substr(0, 3) != "CFG") return false;
  const char n = text[3];
  if (n < '1' || n > '7') return false;
  out.word = n - '0';
  if (text.size() == 4) {
    out.part = ConfigSelector::Part::Word;
    return true;
  }
  if (text.size() != 5) return false;
  if (text[4] == 'L') out.part = ConfigSelector::Part::Low;
  else if (text[4] == 'H') out.part = ConfigSelector::Part::High;
  else return false;
  return true;
}

unsigned SelectorLimit(const ConfigSelector& s) { return s.part == ConfigSelector::Part::Word ? 0xFFFF : 0xFF; }

// "CFG1&MASK" into a selector and mask.
bool ParseMasked(std::string_view text, ConfigSelector& select, unsigned& mask) {
  const size_t amp = text.find('&');
  if (amp == std::string_view::npos || !ParseSelector(text.substr(0, amp), select)) return false;
  uint32_t m = 0;
  if (!ParseHex(text.substr(amp + 1), SelectorLimit(select), m)) return false;
  mask = m;
  return true;
}

bool ParseCondition(std::string_view text, ConfigCondition& out) {
  const size_t eq = text.find('=');
  if (eq == std::string_view::npos || !ParseMasked(text.substr(0, eq), out.select, out.mask)) return false;
  uint32_t v = 0;
  if (!ParseHex(text.substr(eq + 1), SelectorLimit(out.select), v)) return false;
  out.value = v;
  return (out.value & ~out.mask) == 0;
}

struct RowError {
  std::string field;
  std::string reason;
};

// `f`: the eight fields of a row, or the seven of a row that names no source.
std::optional<RowError> ParseRow(std::vector<std::string_view> f, ChipChecksumRule& rule, ChecksumCase& c) {
  rule.chip = std::string(Trim(f[0]));
  rule.document = std::string(Trim(f[1]));
  if (rule.chip.empty()) return RowError{"chip", "empty"};
  if (rule.document.empty()) return RowError{"document", "empty: every row names its source"};
  if (f.size() == 8) {
    const std::string_view source = Trim(f[2]);
    if (source.empty()) return RowError{"source", "empty: a table of the document, or rule"};
    if (source == "rule") rule.source = ChecksumSource::Rule;
    else rule.table = std::string(source);
    f.erase(f.begin() + 2);
  }
  c.protection = std::string(Trim(f[2]));
  if (c.protection.empty()) return RowError{"protection", "empty"};
  for (std::string_view part : Split(f[3], ';')) {
    if (Trim(part).empty()) continue;
    ConfigCondition cond;
    if (!ParseCondition(part, cond)) return RowError{"when", "'" + std::string(Trim(part)) + "' is not CFGn&MASK=VALUE"};
    c.when.push_back(cond);
  }
  for (std::string_view part : Split(f[4], ';')) {
    if (Trim(part).empty()) continue;
    ChecksumRange range;
    std::string_view span = part;
    const size_t at = part.find('@');
    if (at != std::string_view::npos) {
      ConfigCondition cond;
      if (!ParseCondition(part.substr(at + 1), cond)) return RowError{"sum", "bad condition in '" + std::string(Trim(part)) + "'"};
      range.onlyWhen = cond;
      span = part.substr(0, at);
    }
    const size_t dash = span.find('-');
    if (dash == std::string_view::npos || !ParseHex(span.substr(0, dash), 0xFFFFFF, range.first) ||
        !ParseHex(span.substr(dash + 1), 0xFFFFFF, range.last))
      return RowError{"sum", "'" + std::string(Trim(part)) + "' is not a range A-B"};
    if (range.last < range.first) return RowError{"sum", "range " + std::string(Trim(span)) + " runs backwards"};
    c.sums.push_back(range);
  }
  for (std::string_view part : Split(f[5], ';')) {
    if (Trim(part).empty()) continue;
    ConfigTerm term;
    if (!ParseMasked(part, term.select, term.mask)) return RowError{"config", "'" + std::string(Trim(part)) + "' is not CFGn&MASK"};
    c.config.push_back(term);
  }
  std::string_view id = Trim(f[6]);
  const size_t at = id.find('@');
  if (at != std::string_view::npos) {
    ConfigCondition cond;
    if (!ParseCondition(id.substr(at + 1), cond)) return RowError{"sum_id", "bad condition"};
    c.sumIdWhen = cond;
    id = Trim(id.substr(0, at));
  }
  if (id.empty() && !c.sumIdWhen) c.sumId = SumIdKind::None;
  else if (id == "nibbles") c.sumId = SumIdKind::Nibbles;
  else if (id == "digits") c.sumId = SumIdKind::Digits;
  else return RowError{"sum_id", "'" + std::string(id) + "' is not nibbles or digits"};
  return std::nullopt;
}

bool SelectorFits(const ConfigSelector& s, const ChipDefinition& chip) {
  if (s.word > chip.FuseCount) return false;
  return chip.is16Bit() ? s.part != ConfigSelector::Part::Word : s.part == ConfigSelector::Part::Word;
}

unsigned Select(const MemoryImage& image, const ConfigSelector& s) {
  const unsigned word = static_cast<unsigned>(image.FuseWords[static_cast<size_t>(s.word)]) & 0xFFFF;
  switch (s.part) {
    case ConfigSelector::Part::Low: return word & 0xFF;
    case ConfigSelector::Part::High: return word >> 8;
    case ConfigSelector::Part::Word: break;
  }
  return word;
}

bool Holds(const MemoryImage& image, const ConfigCondition& c) { return (Select(image, c.select) & c.mask) == c.value; }

bool CaseFits(const ChecksumCase& c, const ChipDefinition& chip) {
  const uint32_t units = static_cast<uint32_t>(chip.ROMsize) * (chip.is16Bit() ? 2u : 1u);
  for (const ChecksumRange& r : c.sums) {
    if (r.last >= units) return false;
    if (r.onlyWhen && !SelectorFits(r.onlyWhen->select, chip)) return false;
  }
  for (const ConfigTerm& t : c.config)
    if (!SelectorFits(t.select, chip)) return false;
  for (const ConfigCondition& w : c.when)
    if (!SelectorFits(w.select, chip)) return false;
  if (c.sumIdWhen && !SelectorFits(c.sumIdWhen->select, chip)) return false;
  return true;
}

uint32_t SumId(const MemoryImage& image, SumIdKind kind) {
  uint32_t sum = 0;
  for (char ch : image.IdDigits) {
    const int d = HexToDec(CheckASCII(ch));
    const uint32_t digit = d < 0 ? 0xF : static_cast<uint32_t>(d);
    sum = kind == SumIdKind::Nibbles ? ((sum << 4) | digit) : sum + digit;
  }
  return sum;
}

}  // namespace

const ChipChecksumRule* ChecksumRulesFile::find(std::string_view chipName) const {
  for (const ChipChecksumRule& r : chips)
    if (r.chip == chipName) return &r;
  return nullptr;
}

std::optional<ChecksumRulesFile> ReadChecksumRules(std::string_view text, std::string& error) {
  ChecksumRulesFile file;
  int lineNumber = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = Trim(text.substr(start, end - start));
    ++lineNumber;
    start = end + 1;
    if (line.empty() || line.front() == '#') {
      if (end == text.size()) break;
      continue;
    }
    const std::vector<std::string_view> fields = Split(line, ',');
    if (fields.size() != 8 && fields.size() != 7) {
      error = "line " + std::to_string(lineNumber) + ": " + std::to_string(fields.size()) +
              " fields, expected 8 (chip,document,source,protection,when,sum,config,sum_id)";
      return std::nullopt;
    }
    ChipChecksumRule row;
    ChecksumCase c;
    if (auto bad = ParseRow(fields, row, c)) {
      error = "line " + std::to_string(lineNumber) + ", " + bad->field + ": " + bad->reason;
      return std::nullopt;
    }
    ChipChecksumRule* existing = nullptr;
    for (ChipChecksumRule& r : file.chips)
      if (r.chip == row.chip) existing = &r;
    if (existing == nullptr) {
      row.cases.push_back(std::move(c));
      file.chips.push_back(std::move(row));
    } else if (existing->document != row.document) {
      error = "line " + std::to_string(lineNumber) + ", document: " + row.chip + " already comes from " +
              existing->document;
      return std::nullopt;
    } else if (existing->source != row.source || existing->table != row.table) {
      error = "line " + std::to_string(lineNumber) + ", source: " + row.chip + " already comes from " +
              (existing->source == ChecksumSource::Rule ? std::string("rule") : existing->table);
      return std::nullopt;
    } else {
      existing->cases.push_back(std::move(c));
    }
    if (end == text.size()) break;
  }
  return file;
}

ImageChecksum ComputeImageChecksum(const MemoryImage& image, const ChipDefinition& chip,
                                   const ChipChecksumRule* rule) {
  ImageChecksum out;
  if (rule == nullptr) return out;
  out.document = rule->document;
  out.source = rule->source;
  out.table = rule->table;
  const ChecksumCase* use = nullptr;
  for (const ChecksumCase& c : rule->cases) {
    if (!CaseFits(c, chip)) {
      out.status = ChecksumStatus::RuleDoesNotFit;
      return out;
    }
    bool all = true;
    for (const ConfigCondition& w : c.when) all = all && Holds(image, w);
    if (all && use == nullptr) use = &c;
  }
  if (use == nullptr) {
    out.status = ChecksumStatus::NoCaseMatches;
    return out;
  }
  uint32_t sum = 0;
  for (const ChecksumRange& r : use->sums) {
    if (r.onlyWhen && !Holds(image, *r.onlyWhen)) continue;
    for (uint32_t a = r.first; a <= r.last; ++a) {
      if (chip.is16Bit()) {
        const int word = RomWordOrBlank(image, chip, a / 2);
        sum += static_cast<uint32_t>((a % 2 == 0 ? word : word >> 8) & 0xFF);
      } else {
        sum += static_cast<uint32_t>(RomWordOrBlank(image, chip, a) & chip.ROMblank);
      }
    }
  }
  for (const ConfigTerm& t : use->config) sum += Select(image, t.select) & t.mask;
  if (use->sumId != SumIdKind::None && (!use->sumIdWhen || Holds(image, *use->sumIdWhen))) {
    sum += SumId(image, use->sumId);
    out.idCounted = true;
  }
  out.status = ChecksumStatus::Ok;
  out.value = static_cast<uint16_t>(sum & 0xFFFF);
  out.protection = use->protection;
  return out;
}

ImageChecksum NoRulesFileChecksum(const std::string& path) {
  ImageChecksum out;
  out.status = ChecksumStatus::NoRulesFile;
  out.rulesFile = path;
  return out;
}

std::string ChecksumText(const ImageChecksum& sum, const std::string& chipName) {
  switch (sum.status) {
    case ChecksumStatus::Ok: return "0x" + HexN(sum.value, 4);
    case ChecksumStatus::NoTable: return "no checksum table or rule for " + chipName + " in checksum-rules.csv";
    case ChecksumStatus::NoRulesFile: return "no checksum: the checksum rules file " + sum.rulesFile + " could not be read";
    case ChecksumStatus::NoCaseMatches:
      return "no checksum: " + sum.document + " has no case for this code protection setting";
    case ChecksumStatus::RuleDoesNotFit:
      return "no checksum: the " + sum.document + " rule does not fit " + chipName + "'s memory";
  }
  return "";
}

std::string ChecksumSourceText(const ImageChecksum& sum) {
  if (!sum.ok()) return {};
  if (sum.source == ChecksumSource::Rule) return "general rule";
  return sum.table.empty() ? sum.document : sum.document + " " + sum.table;
}

std::string ChecksumWithSource(const ImageChecksum& sum, const std::string& chipName) {
  return sum.ok() ? ChecksumText(sum, chipName) + " (" + ChecksumSourceText(sum) + ")" : ChecksumText(sum, chipName);
}

std::string ChecksumSourceKind(const ImageChecksum& sum) {
  if (!sum.ok()) return {};
  return sum.source == ChecksumSource::Rule ? "rule" : "table";
}

std::string ChecksumSourceJson(const ImageChecksum& sum) {
  if (!sum.ok()) return "null";
  return sum.source == ChecksumSource::Rule ? "\"rule\"" : "\"table\"";
}

std::string ChecksumHex(const ImageChecksum& sum) { return sum.ok() ? HexN(sum.value, 4) : std::string(); }

std::string ChecksumJson(const ImageChecksum& sum) { return sum.ok() ? "\"" + HexN(sum.value, 4) + "\"" : "null"; }

}  // namespace burnwell

#include "chips/chip_file.h"

#include <cstdio>
#include <memory>

#include "base/file_io.h"
#include "base/decimal.h"
#include "base/hex_text.h"

namespace burnwell {

namespace {

// Bytes of 128 and above are plain char values below 0 on most targets; every
// test goes through the unsigned code.
unsigned Code(char c) { return static_cast<unsigned char>(c); }
bool IsControl(char c) { return Code(c) < 32; }
bool IsTrimmed(char c) { return Code(c) < 33 || Code(c) >= 128; }

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperCopy(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = Upper(c);
  return out;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// Upper-case "LIST" prefix test without copying the word.
bool StartsWithNoCase(std::string_view s, std::string_view upperPrefix) {
  if (s.size() < upperPrefix.size()) return false;
  for (size_t i = 0; i < upperPrefix.size(); ++i)
    if (Upper(s[i]) != upperPrefix[i]) return false;
  return true;
}

void DropTrimmedFront(std::string_view& text) {
  size_t i = 0;
  while (i < text.size() && IsTrimmed(text[i])) ++i;
  text.remove_prefix(i);
}

// Header normalisation, in place: upper case, without blanks, control
// characters and bytes of 128 and above.
void NormaliseHeader(std::string& line) {
  size_t out = 0;
  for (char c : line)
    if (!IsTrimmed(c)) line[out++] = Upper(c);
  line.resize(out);
}

bool IsHex(std::string_view s) { return VerifyHEX(s) != -1; }

// The value rules of the 18 header lines, by position.
enum class Rule { Text, Flag, Socket, EraseMode, Power, Decimal, Core, RomSize, EepromSize, FuseBlank, Hex };

struct HeaderKey {
  const char* key;
  Rule rule;
};

constexpr HeaderKey kHeader[kRecordHeaderLines] = {
    {"CHIPNAME=", Rule::Text},         {"INCLUDE=", Rule::Flag},        {"SOCKETIMAGE=", Rule::Socket},
    {"ERASEMODE=", Rule::EraseMode},   {"FLASHCHIP=", Rule::Flag},      {"POWERSEQUENCE=", Rule::Power},
    {"PROGRAMDELAY=", Rule::Decimal},  {"PROGRAMTRIES=", Rule::Decimal}, {"OVERPROGRAM=", Rule::Decimal},
    {"CORETYPE=", Rule::Core},         {"ROMSIZE=", Rule::RomSize},     {"EEPROMSIZE=", Rule::EepromSize},
    {"FUSEBLANK=", Rule::FuseBlank},   {"CPWARN=", Rule::Flag},         {"CALWORD=", Rule::Flag},
    {"BANDGAP=", Rule::Flag},          {"ICSPONLY=", Rule::Flag},       {"CHIPID=", Rule::Hex},
};

// Counts the four-digit groups of a FUSEBLANK= value; -1 when malformed.
int CountFuseGroups(std::string_view value) {
  int groups = 0;
  while (!value.empty()) {
    if (value.size() < 4 || !IsHex(value.substr(0, 4))) return -1;
    value.remove_prefix(4);
    ++groups;
  }
  return groups;
}

// Checks one (normalised) header line at record position p; sets
// `fuseCount` at position 12 and `chipName` at position 0.
bool CheckHeaderLine(const std::string& line, int p, int& fuseCount, std::string& chipName) {
  const HeaderKey& h = kHeader[p];
  if (!StartsWith(line, h.key)) return false;
  const std::string_view value = std::string_view(line).substr(line.find('=') + 1);
  if (value.empty()) return false;
  int n = 0;
  switch (h.rule) {
    case Rule::Text:
      chipName = std::string(value);
      return true;
    case Rule::Flag:
      return value == "Y" || value == "N";
    case Rule::Socket:
      return SocketImageFromKeyword(std::string(value)) != -1;
    case Rule::EraseMode:
      return ParseDecimal(value, n) && n >= 0 && n <= 7;
    case Rule::Power:
      return PowerSequenceFromKeyword(std::string(value)) != -1;
    case Rule::Decimal:
      // -1 stays refused: it is what a failed conversion gives elsewhere.
      return ParseDecimal(value, n) && n != -1;
    case Rule::Core:
      return CoreTypeFromKeyword(std::string(value)) != -1;
    case Rule::RomSize: {
      const int v = VerifyHEX(value);
      return v != -1 && v % 0x100 == 0 && v <= 0x8000;
    }
    case Rule::EepromSize: {
      if (value.size() < 2 || !IsHex(value.substr(0, 2))) return false;
      const int v = VerifyHEX(value.substr(2));
      return v != -1 && v <= 0x10000;
    }
    case Rule::FuseBlank: {
      const int groups = CountFuseGroups(value);
      if (groups != 1 && groups != 2 && groups != 7) return false;
      fuseCount = groups;
      return true;
    }
    case Rule::Hex:
      return IsHex(value);
  }
  return false;
}

// The number after a word's 4-letter prefix ("LIST7", "FUSE2").
bool NumberAfterPrefix(std::string_view word, int& n) { return ParseDecimal(word.substr(4), n); }

// The whole file in one read into a string of its size.
bool ReadFileBytes(const std::string& path, std::string& text) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f) return false;
  if (std::fseek(f.get(), 0, SEEK_END) != 0) return false;
  const long size = std::ftell(f.get());
  if (size < 0 || std::fseek(f.get(), 0, SEEK_SET) != 0) return false;
  text.resize(static_cast<size_t>(size));
  const size_t got = std::fread(text.data(), 1, text.size(), f.get());
  text.resize(got);
  return !std::ferror(f.get());
}

}  // namespace

std::string TrimSpaces(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (char c : line)
    if (!IsTrimmed(c)) out += c;
  return out;
}

void ExtractNextWord(std::string_view& text, std::string_view& word) {
  word = {};
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && (IsControl(text[i]) || text[i] == ' ')) ++i;
  const size_t start = i;
  for (; i < n; ++i) {
    if (IsControl(text[i])) return;  // the word is void; the text stays as it was
    if (text[i] == ' ') {
      word = text.substr(start, i - start);
      text.remove_prefix(i);
      return;
    }
  }
  word = text.substr(start);
  text = {};
}

void ExtractNextWord(std::string& text, std::string& word) {
  std::string_view t = text, w;
  ExtractNextWord(t, w);
  word = std::string(w);
  text = std::string(t);
}

void ExtractItemName(std::string_view& text, std::string_view& name) {
  name = {};
  DropTrimmedFront(text);
  if (text.empty() || text.front() != '"') return;
  text.remove_prefix(1);
  const size_t close = text.find('"');
  if (close == std::string_view::npos || close == 0) return;
  name = text.substr(0, close);
  text.remove_prefix(close + 1);
  DropTrimmedFront(text);
}

void ExtractItemName(std::string& text, std::string& name) {
  std::string_view t = text, nm;
  ExtractItemName(t, nm);
  name = std::string(nm);
  text = std::string(t);
}

OptionLineKind ParseOptionLine(std::string_view line, int expectedList, int fuseCount, OptionList* out) {
  std::string_view text = line, word;
  ExtractNextWord(text, word);
  if (!StartsWithNoCase(word, "LIST")) return OptionLineKind::Separator;

  int list = 0;
  if (!NumberAfterPrefix(word, list) || list < 1 || list > kMaxOptionLists || list != expectedList)
    return OptionLineKind::Bad;

  ExtractNextWord(text, word);
  int fuse = 0;
  if (!StartsWithNoCase(word, "FUSE") || !NumberAfterPrefix(word, fuse) || fuse < 1 || fuse > fuseCount)
    return OptionLineKind::Bad;

  std::string_view listName;
  ExtractItemName(text, listName);
  if (listName.empty() || text.empty()) return OptionLineKind::Bad;

  if (out) {
    out->number = list;
    out->fuse = fuse;
    out->name = std::string(listName);
    out->entries.clear();
  }
  while (!text.empty()) {
    if (text.size() < 8) return OptionLineKind::Bad;
    std::string_view optionName, value;
    ExtractItemName(text, optionName);
    if (optionName.empty() || optionName.find('&') != std::string_view::npos) return OptionLineKind::Bad;
    if (text.empty() || text.front() != '=') return OptionLineKind::Bad;
    text.remove_prefix(1);
    ExtractNextWord(text, value);
    if (value.size() == 4) {
      if (!IsHex(value)) return OptionLineKind::Bad;
    } else if (value.size() == 9) {
      // XXXX&YYYY sets both words of a two-word chip at once.
      if (value[4] != '&' || fuseCount != 2 || !IsHex(value.substr(0, 4)) || !IsHex(value.substr(5, 4)))
        return OptionLineKind::Bad;
    } else {
      return OptionLineKind::Bad;
    }
    if (out) {
      std::string entry(optionName);
      entry.append(static_cast<size_t>(kOptionEntryBlanks), ' ');
      entry += value;
      out->entries.push_back(std::move(entry));
    }
  }
  return OptionLineKind::Good;
}

int SyntaxCheckChipList(std::vector<std::string>& lines, std::string& checkChipName) {
  int p = 0, k = 1, f = 0;
  const int count = static_cast<int>(lines.size());
  for (int i = 0; i < count; ++i) {
    std::string& line = lines[static_cast<size_t>(i)];
    if (p >= kRecordHeaderLines) {
      switch (ParseOptionLine(line, k, f, nullptr)) {
        case OptionLineKind::Separator:
          p = 0;
          k = 1;
          f = 0;
          continue;
        case OptionLineKind::Bad:
          return i;
        case OptionLineKind::Good:
          ++k;
          ++p;
          continue;
      }
    }
    NormaliseHeader(line);
    if (!CheckHeaderLine(line, p, f, checkChipName)) return i;
    ++p;
  }
  // Every later step needs all 18 header lines of a record: a file that stops
  // inside them is reported at its last line.
  if (p > 0 && p < kRecordHeaderLines) return count - 1;
  return -1;
}

std::vector<size_t> FindRecordStarts(const std::vector<std::string>& lines) {
  std::vector<size_t> starts;
  const size_t n = lines.size();
  size_t i = 0;
  while (i + kRecordHeaderLines <= n) {
    starts.push_back(i);
    i += kRecordHeaderLines;
    while (i < n) {
      std::string_view text = lines[i], word;
      ExtractNextWord(text, word);
      if (!StartsWithNoCase(word, "LIST")) break;
      ++i;
    }
    if (i < n) ++i;  // the separator
  }
  return starts;
}

void DeleteUnwantedChipData(std::vector<std::string>& lines, int boardModel) {
  const std::vector<size_t> starts = FindRecordStarts(lines);
  if (starts.empty()) return;
  const bool flashOnlyBoard = boardModel == 0 || boardModel == 5;
  // One pass that moves the kept records forward over the removed ones, so
  // the cost does not depend on how many records go.
  size_t out = starts.front();
  for (size_t r = 0; r < starts.size(); ++r) {
    const size_t s = starts[r];
    const size_t end = r + 1 < starts.size() ? starts[r + 1] : lines.size();
    const bool remove = lines[s + 1] == "INCLUDE=N" ||
                        (flashOnlyBoard && (lines[s + 4] == "FLASHCHIP=N" || StartsWith(lines[s], "CHIPNAME=16C")));
    if (remove) continue;
    for (size_t i = s; i < end; ++i, ++out)
      if (out != i) lines[out] = std::move(lines[i]);
  }
  lines.resize(out);
}

std::vector<std::string> ExtractChipNames(const std::vector<std::string>& lines) {
  std::vector<std::string> names;
  for (size_t s : FindRecordStarts(lines)) {
    const std::string& first = lines[s];
    if (UpperCopy(first).rfind("CHIPNAME=", 0) != 0) continue;
    if (UpperCopy(lines[s + 1]) != "INCLUDE=Y") continue;
    names.push_back(first.substr(9, 8));
  }
  return names;
}

std::string ChipSyntaxErrorMessage(const std::string& checkChipName, int index, const std::string& line) {
  constexpr size_t kShown = 200;
  auto shortened = [](const std::string& s) { return s.size() > kShown ? s.substr(0, kShown) + "..." : s; };
  return std::string(kMsgChipFileSyntax) + shortened(checkChipName) + "  Line " + std::to_string(index) + "  " +
         shortened(line);
}

ChipListResult CheckChipList(std::vector<std::string> lines, int boardModel, std::string& checkChipName) {
  ChipListResult result;
  if (lines.empty()) {
    result.error = kMsgChipFileMissing;
    return result;
  }
  const int bad = SyntaxCheckChipList(lines, checkChipName);
  if (bad != -1) {
    result.badLine = bad;
    result.error = ChipSyntaxErrorMessage(checkChipName, bad, lines[static_cast<size_t>(bad)]);
    result.lines = std::move(lines);
    return result;
  }
  DeleteUnwantedChipData(lines, boardModel);
  result.names = ExtractChipNames(lines);
  result.lines = std::move(lines);
  if (result.names.empty()) {
    result.error = kMsgChipFileNoChips;
    return result;
  }
  result.ok = true;
  return result;
}

ChipListResult ReadChipList(const std::string& path, int boardModel, std::string& checkChipName) {
  std::vector<std::string> lines;
  {
    std::string text;
    if (FileExists(path) && ReadFileBytes(path, text)) lines = SplitLines(text);
  }  // the bytes are freed before the check walks the lines
  return CheckChipList(std::move(lines), boardModel, checkChipName);
}

}  // namespace burnwell

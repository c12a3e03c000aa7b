#include "fuses/fuse_model.h"

#include "chips/chip_definition.h"
#include "fuses/edit_keys.h"
#include "base/hex_text.h"

namespace burnwell {

namespace {

constexpr size_t kPlainValueLength = 4;  // "XXXX"
constexpr size_t kPairValueLength = 9;   // "XXXX&YYYY"

int FourHexDigits(std::string_view text) {
  if (text.size() != 4) return -1;
  return VerifyHEX(text);
}

bool IsPairEntry(std::string_view entry) {
  return entry.size() >= kPairValueLength && entry[entry.size() - 5] == '&';
}

bool ValidFuseNumber(int w) { return w >= 1 && w <= 7; }

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool SameName(std::string_view a, std::string_view b, bool trim) {
  return trim ? Trimmed(a) == Trimmed(b) : a == b;
}

int FindOption(const FuseSlot& slot, std::string_view optionName, bool trim) {
  for (size_t i = 0; i < slot.entries.size(); ++i)
    if (SameName(OptionName(slot.entries[i]), optionName, trim)) return static_cast<int>(i);
  return -1;
}

// The first visible slot with entries captioned `listName`, 0 when none.
int FindList(const FuseSlots& slots, std::string_view listName, bool trim) {
  for (int n = 1; n <= kMaxOptionLists; ++n) {
    const FuseSlot& s = slots.slot[static_cast<size_t>(n)];
    if (s.visible && !s.entries.empty() && SameName(s.caption, listName, trim)) return n;
  }
  return 0;
}

}  // namespace

// An option's value sits at the very end of its entry, after the 40 blanks
// that push it out of the list's visible width. A two-word value has its '&'
// fifth from the end; option names never hold '&', so that position decides.
OptionValue ParseOptionValue(std::string_view entry) {
  OptionValue v;
  if (entry.size() < kPlainValueLength) return v;
  if (IsPairEntry(entry)) {
    const int x = FourHexDigits(entry.substr(entry.size() - kPairValueLength, 4));
    const int y = FourHexDigits(entry.substr(entry.size() - 4));
    if (x < 0 || y < 0) return v;
    v.valid = true;
    v.twoWords = true;
    v.word1 = x;
    v.word2 = y;
    return v;
  }
  const int x = FourHexDigits(entry.substr(entry.size() - 4));
  if (x < 0) return v;
  v.valid = true;
  v.word1 = x;
  return v;
}

std::string OptionName(std::string_view entry) {
  const size_t valueLength = IsPairEntry(entry) ? kPairValueLength : kPlainValueLength;
  if (entry.size() < valueLength) return std::string(entry);
  std::string_view name = entry.substr(0, entry.size() - valueLength);
  size_t blanks = 0;
  while (blanks < name.size() && name[name.size() - 1 - blanks] == ' ') ++blanks;
  // The padding is exactly 40 blanks; blanks beyond it belong to the name.
  const size_t drop = blanks >= static_cast<size_t>(kOptionEntryBlanks) ? static_cast<size_t>(kOptionEntryBlanks) : blanks;
  name.remove_suffix(drop);
  return std::string(name);
}

FuseWordTable EncodeFuseWords(const FuseSlots& slots, const ListFuseTable& listFuse, const FuseWordTable& fuseBlank) {
  FuseWordTable words = fuseBlank;
  for (int n = 1; n <= kMaxOptionLists; ++n) {
    const FuseSlot& s = slots.slot[static_cast<size_t>(n)];
    if (!s.visible || s.selected < 0 || s.selected >= static_cast<int>(s.entries.size())) continue;
    const int w = listFuse[static_cast<size_t>(n)];
    if (!ValidFuseNumber(w)) continue;
    const OptionValue v = ParseOptionValue(s.entries[static_cast<size_t>(s.selected)]);
    if (!v.valid) continue;
    if (v.twoWords) {
      if (w == 1) {
        words[1] &= v.word1;
        words[2] &= v.word2;
      }
    } else {
      words[static_cast<size_t>(w)] &= v.word1;
    }
  }
  return words;
}

void DecodeFuseWords(FuseSlots& slots, const ListFuseTable& listFuse, int romBlank, const FuseWordTable& fuseWords) {
  for (int n = 1; n <= kMaxOptionLists; ++n) {
    FuseSlot& s = slots.slot[static_cast<size_t>(n)];
    if (s.entries.empty()) continue;
    const int w = listFuse[static_cast<size_t>(n)];
    if (!ValidFuseNumber(w)) continue;

    std::vector<OptionValue> values;
    values.reserve(s.entries.size());
    int mask1 = romBlank;
    int mask2 = romBlank;
    for (const auto& e : s.entries) {
      values.push_back(ParseOptionValue(e));
      const OptionValue& v = values.back();
      if (!v.valid) continue;
      mask1 &= v.word1;
      if (v.twoWords) mask2 &= v.word2;
    }
    // The list's bit field: the bits, within the word mask, that some option clears.
    const int m1 = romBlank ^ mask1;
    const int m2 = romBlank ^ mask2;
    int want1 = 0;
    int want2 = 0;
    if (w == 1) {
      want1 = fuseWords[1] & m1;
      want2 = fuseWords[2] & m2;
    } else {
      want1 = fuseWords[static_cast<size_t>(w)] & m1;
    }
    for (size_t i = 0; i < values.size(); ++i) {
      const OptionValue& v = values[i];
      if (!v.valid) continue;
      const bool match = v.twoWords ? ((v.word1 & m1) == want1 && (v.word2 & m2) == want2) : ((v.word1 & m1) == want1);
      if (match) {
        s.selected = static_cast<int>(i);
        break;
      }
    }
  }
}

void SelectFirstOptions(FuseSlots& slots) {
  for (int n = 1; n <= kMaxOptionLists; ++n) {
    FuseSlot& s = slots.slot[static_cast<size_t>(n)];
    if (!s.entries.empty()) s.selected = 0;
  }
}

void ClearFuseSlots(FuseSlots& slots) {
  for (int n = 1; n <= kMaxOptionLists; ++n) slots.slot[static_cast<size_t>(n)] = FuseSlot{};
  slots.idVisible = false;
}

std::string DecToBinary(int value, int bits) {
  switch (bits) {
    case 2: case 4: case 5: case 7: case 8: case 10: case 11: case 12: case 13:
      break;
    default:
      bits = 14;
  }
  std::string out;
  out.reserve(static_cast<size_t>(bits));
  for (int b = bits - 1; b >= 0; --b) out += ((static_cast<unsigned>(value) >> b) & 1u) ? '1' : '0';
  return out;
}

std::string PadIdFront(std::string id, int maxLength) {
  if (static_cast<int>(id.size()) < maxLength) id.insert(0, static_cast<size_t>(maxLength) - id.size(), 'F');
  return id;
}

std::string PadIdBack(std::string id, int maxLength) {
  if (static_cast<int>(id.size()) < maxLength) id.append(static_cast<size_t>(maxLength) - id.size(), 'F');
  return id;
}

std::string IdDigitsFromText(std::string_view text, int maxLength, std::string& id) {
  std::string typed;
  for (char c : text) {
    char key = c;
    if (key == 8 || key == 13 || !IDeditKeyPress(key)) return "Invalid ID digit '" + std::string(1, c) + "'";
    typed += key;
  }
  if (static_cast<int>(typed.size()) > maxLength)
    return "ID has more than " + std::to_string(maxLength) + " digits";
  id = PadIdFront(typed, maxLength);
  return {};
}

void ShowLabels(FuseValueModel& model, int lastRow, bool calibration) {
  model.caption = calibration ? "CAL Value(s)" : "Fuse Value(s)";
  model.rowCaptions[0] = calibration ? "CAL 1" : "Fuse 1";
  model.rowCaptions[1] = calibration ? "CAL 2" : "Fuse 2";
  for (size_t i = 0; i < model.rowVisible.size(); ++i) model.rowVisible[i] = static_cast<int>(i) <= lastRow;
}

std::vector<std::string> DescribeSelections(const FuseSlots& slots) {
  std::vector<std::string> lines;
  for (int n = 1; n <= kMaxOptionLists; ++n) {
    const FuseSlot& s = slots.slot[static_cast<size_t>(n)];
    if (!s.visible || s.entries.empty()) continue;
    const bool has = s.selected >= 0 && s.selected < static_cast<int>(s.entries.size());
    lines.push_back(s.caption + " = " + (has ? OptionName(s.entries[static_cast<size_t>(s.selected)]) : "?"));
  }
  return lines;
}

std::string ApplyOptionChoice(FuseSlots& slots, std::string_view choice) {
  const size_t first = choice.find('=');
  if (first == std::string_view::npos) return "Fuse choice \"" + std::string(choice) + "\" is not of the form List=Option";
  // Exact names first; only when nothing matches exactly are blanks around the
  // names ignored.
  for (bool trim : {false, true}) {
    for (size_t eq = first; eq != std::string_view::npos; eq = choice.find('=', eq + 1)) {
      const int n = FindList(slots, choice.substr(0, eq), trim);
      if (n == 0) continue;
      FuseSlot& s = slots.slot[static_cast<size_t>(n)];
      const int option = FindOption(s, choice.substr(eq + 1), trim);
      if (option >= 0) {
        s.selected = option;
        return {};
      }
    }
  }
  for (size_t eq = first; eq != std::string_view::npos; eq = choice.find('=', eq + 1)) {
    const int n = FindList(slots, choice.substr(0, eq), true);
    if (n == 0) continue;
    const FuseSlot& s = slots.slot[static_cast<size_t>(n)];
    std::string options;
    for (const std::string& entry : s.entries) options += (options.empty() ? "" : ", ") + ("\"" + OptionName(entry) + "\"");
    return "Unknown option \"" + std::string(Trimmed(choice.substr(eq + 1))) + "\" in fuse list \"" + s.caption +
           "\" (its options: " + options + ")";
  }
  // The chip's own lists follow, so that a misspelt name can be put right.
  std::string lists;
  for (int n = 1; n <= kMaxOptionLists; ++n) {
    const FuseSlot& s = slots.slot[static_cast<size_t>(n)];
    if (!s.visible || s.entries.empty()) continue;
    lists += (lists.empty() ? "" : ", ") + ("\"" + s.caption + "\"");
  }
  return "Unknown fuse list \"" + std::string(Trimmed(choice.substr(0, first))) + "\"" +
         (lists.empty() ? " (the chip has no fuse lists)" : " (the chip's lists: " + lists + ")");
}

}  // namespace burnwell

#include "fuses/fuse_diff.h"

namespace burnwell {

namespace {

FuseSlots SlotsOf(const ChipDefinition& chip) {
  FuseSlots slots;
  for (const auto& list : chip.Lists) {
    if (list.number < 1 || list.number > kMaxOptionLists) continue;
    FuseSlot& s = slots.slot[static_cast<size_t>(list.number)];
    s.caption = list.name;
    s.entries = list.entries;
    s.visible = true;
  }
  return slots;
}

std::string Selection(const FuseSlot& s) {
  if (s.selected < 0 || static_cast<size_t>(s.selected) >= s.entries.size()) return "?";
  return OptionName(s.entries[static_cast<size_t>(s.selected)]);
}

}  // namespace

std::vector<std::string> FuseDifferences(const ChipDefinition& chip, const FuseWordTable& first,
                                         const FuseWordTable& second, const std::string& firstName,
                                         const std::string& secondName) {
  FuseSlots a = SlotsOf(chip);
  FuseSlots b = a;
  DecodeFuseWords(a, chip.ListFuse, chip.ROMblank, first);
  DecodeFuseWords(b, chip.ListFuse, chip.ROMblank, second);
  std::vector<std::string> lines;
  for (int n = 1; n <= kMaxOptionLists; ++n) {
    const FuseSlot& x = a.slot[static_cast<size_t>(n)];
    const FuseSlot& y = b.slot[static_cast<size_t>(n)];
    if (x.entries.empty() || x.selected == y.selected) continue;
    lines.push_back(x.caption + ": " + firstName + " " + Selection(x) + ", " + secondName + " " + Selection(y));
  }
  return lines;
}

int FuseWordAtAddress(const ChipDefinition& chip, long address) {
  if (chip.ROMblank == 0x0FFF) return address == 0xFFF ? 1 : 0;
  if (chip.ROMblank == 0x3FFF) return address == 0x2007 ? 1 : address == 0x2008 ? 2 : 0;
  const long k = (address - 0x300000L) / 2 + 1;
  return (address >= 0x300000L && (address & 1) == 0 && k >= 1 && k <= 7) ? static_cast<int>(k) : 0;
}

std::vector<std::string> FuseMismatchNames(const ChipDefinition& chip, const FuseWordTable& fileWords, long address,
                                           long actual) {
  const int k = FuseWordAtAddress(chip, address);
  if (k == 0) return {};
  FuseWordTable chipWords = fileWords;
  chipWords[static_cast<size_t>(k)] = static_cast<int>(actual);
  return FuseDifferences(chip, fileWords, chipWords);
}

}  // namespace burnwell

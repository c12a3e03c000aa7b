#include "chips/chip_definition.h"

#include "chips/chip_file.h"
#include "base/decimal.h"
#include "base/hex_text.h"

#include <algorithm>

namespace burnwell {

namespace {
struct CoreTypeRow {
  const char* name;
  int number;
};
constexpr CoreTypeRow kCoreTypes[] = {
    {"BIT16_C", BIT16_C}, {"BIT16_A", BIT16_A}, {"BIT16_B", BIT16_B}, {"BIT12_A", BIT12_A}, {"BIT12_B", BIT12_B},
    {"BIT14_A", BIT14_A}, {"BIT14_B", BIT14_B}, {"BIT14_C", BIT14_C}, {"BIT14_D", BIT14_D}, {"BIT14_E", BIT14_E},
    {"BIT14_F", BIT14_F}, {"BIT14_G", BIT14_G}, {"BIT14_H", BIT14_H},
};

struct SocketRow {
  const char* name;
  int number;
};
constexpr SocketRow kSockets[] = {
    {"0PIN", 0}, {"8PIN", 1}, {"18PIN", 2}, {"28NPIN", 3}, {"28WPIN", 4}, {"40PIN", 5}, {"14PIN", 8},
};

struct PowerRow {
  const char* name;
  int number;
};
constexpr PowerRow kPowerSequences[] = {
    {"VCC", 0},         {"VCCVPP1", 1},     {"VCCVPP2", 2},     {"VCCFASTVPP1", 1}, {"VCCFASTVPP2", 2},
    {"VPP1VCC", 3},     {"VPP2VCC", 4},     {"VPP1FASTVCC", 3}, {"VPP2FASTVCC", 4},
};

// The value of a header line after its key (the key's length is fixed by
// its position).
std::string ValueAfter(const std::string& line, size_t keyLength) {
  return line.size() > keyLength ? line.substr(keyLength) : std::string();
}

int DecimalOr(const std::string& text, int fallback) {
  int v = 0;
  return ParseDecimal(text, v) ? v : fallback;
}

bool FlagOf(const std::string& line) { return !line.empty() && line.back() != 'N'; }
}  // namespace

int CoreTypeFromKeyword(const std::string& keyword) {
  for (const auto& row : kCoreTypes)
    if (keyword == row.name) return row.number;
  return -1;
}

const char* CoreTypeName(int coreType) {
  for (const auto& row : kCoreTypes)
    if (row.number == coreType) return row.name;
  return "?";
}

int RomBlankForCoreType(int coreType) {
  switch (coreType) {
    case BIT16_C:
    case BIT16_A:
    case BIT16_B:
      return 0xFFFF;
    case BIT12_A:
    case BIT12_B:
    case BIT14_H:
      return 0x0FFF;
    default:
      return 0x3FFF;
  }
}

int SocketImageFromKeyword(const std::string& keyword) {
  for (const auto& row : kSockets)
    if (keyword == row.name) return row.number;
  return -1;
}

const char* SocketImageKeyword(int socketImage) {
  for (const auto& row : kSockets)
    if (row.number == socketImage) return row.name;
  return "?";
}

int PowerSequenceFromKeyword(const std::string& keyword) {
  for (const auto& row : kPowerSequences)
    if (keyword == row.name) return row.number;
  return -1;
}

std::optional<ChipDefinition> ExtractChipInfo(const std::vector<std::string>& lines, int index,
                                              const std::string& entryName) {
  if (index < 0) return std::nullopt;
  const std::vector<size_t> starts = FindRecordStarts(lines);
  if (static_cast<size_t>(index) >= starts.size()) return std::nullopt;
  const size_t s = starts[static_cast<size_t>(index)];
  auto line = [&](size_t offset) -> const std::string& { return lines[s + offset]; };

  ChipDefinition c;
  c.ChipName = entryName;
  c.FlashChip = FlagOf(line(4));
  c.SocketImage = SocketImageFromKeyword(ValueAfter(line(2), 12));
  c.EraseMode = DecimalOr(ValueAfter(line(3), 10), 0);
  const std::string power = ValueAfter(line(5), 14);
  c.FastPower = power.find("FAST") != std::string::npos;
  c.PowerSequence = PowerSequenceFromKeyword(power);
  c.ProgramDelay = DecimalOr(ValueAfter(line(6), 13), 0);
  c.ProgramTries = DecimalOr(ValueAfter(line(7), 13), 0);
  c.OverProgram = DecimalOr(ValueAfter(line(8), 12), 0);
  c.CoreType = CoreTypeFromKeyword(ValueAfter(line(9), 9));
  c.ROMsize = VerifyHEX(ValueAfter(line(10), 8));
  const std::string eeprom = ValueAfter(line(11), 11);
  c.EepromPrefix = VerifyHEX(std::string_view(eeprom).substr(0, 2));
  c.EEPROMsize = eeprom.size() > 2 ? VerifyHEX(std::string_view(eeprom).substr(2)) : 0;

  c.FUSEblank.fill(0xFFFF);
  c.FUSEblank[0] = 0;
  c.FuseCount = 0;
  std::string_view groups = std::string_view(line(12)).substr(std::min<size_t>(10, line(12).size()));
  while (groups.size() >= 4 && c.FuseCount < 7) {
    c.FUSEblank[static_cast<size_t>(++c.FuseCount)] = VerifyHEX(groups.substr(0, 4));
    groups.remove_prefix(4);
  }
  c.CPwarn = FlagOf(line(13));
  c.CALword = FlagOf(line(14));
  c.BandGap = FlagOf(line(15));
  c.ICSPonly = FlagOf(line(16));
  c.ChipID = VerifyHEX(ValueAfter(line(17), 7));

  c.ListFuse.fill(-1);
  int expected = 1;
  for (size_t i = s + kRecordHeaderLines; i < lines.size(); ++i) {
    OptionList list;
    if (ParseOptionLine(lines[i], expected, c.FuseCount, &list) != OptionLineKind::Good) break;
    c.ListFuse[static_cast<size_t>(list.number)] = list.fuse;
    c.Lists.push_back(std::move(list));
    ++expected;
  }
  return c;
}

void DeriveChipFields(ChipDefinition& chip) {
  chip.ROMblank = RomBlankForCoreType(chip.CoreType);
  int flags = 0;
  if (chip.CALword) flags |= kFlagCalWord;
  if (chip.BandGap) flags |= kFlagBandGap;
  if (chip.CoreType == BIT16_A) flags |= kFlagBit16A;
  if (chip.FastPower) flags |= kFlagFastPower;
  if (chip.ChipName == "16F737" || chip.ChipName == "16F747" || chip.ChipName == "16F767") flags |= kFlag16F7x7;
  chip.ChipFlags = flags;
  chip.IDafterROM = chip.ChipName == "16F54" || chip.ChipName == "16F57";
}

bool CalButtonFollowsCalWord(int coreType) {
  switch (coreType) {
    case BIT16_C:
    case BIT16_A:
    case BIT16_B:
    case BIT12_B:
      return false;
    default:
      return true;
  }
}

bool IdEditShown(int coreType) { return coreType != BIT12_A; }

std::string SocketPictureName(bool chipSelected, int socketImage, bool icspMode, int boardModel) {
  if (!chipSelected) return "sockets";
  if (icspMode || socketImage == 0) {
    if (boardModel == 0) return "icsp128";
    if (boardModel == 5) return "icsp182";
    return "icsp";
  }
  const bool r340s = boardModel == 1;
  switch (socketImage) {
    case 1:
      return r340s ? "pin811" : "pin813";
    case 2:
      return "pin18";
    case 3:
      return "pin28n";
    case 4:
      return "pin28w";
    case 5:
      return "pin40";
    case 8:
      return r340s ? "pin1411" : "pin1413";
    default:
      return "";  // no picture: the black background stays
  }
}

}  // namespace burnwell

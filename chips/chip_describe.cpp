#include "chips/chip_describe.h"

#include "base/hex_text.h"

namespace burnwell {

namespace {

std::string Flag(bool b) { return b ? "Y" : "N"; }

// Four digits, more when the value needs them (EEPROM sizes up to 0x10000).
std::string Hex4(int v) {
  if (v < 0) return "-1";
  return HexN(static_cast<unsigned>(v), v > 0xFFFF ? 5 : 4);
}

}  // namespace

void SplitOptionEntry(const std::string& entry, std::string& name, std::string& value) {
  const size_t blank = entry.find_last_of(' ');
  value = blank == std::string::npos ? entry : entry.substr(blank + 1);
  const size_t cut = entry.size() - value.size();
  name = entry.substr(0, cut >= static_cast<size_t>(kOptionEntryBlanks) ? cut - kOptionEntryBlanks : 0);
}

std::vector<std::string> DescribeChip(const ChipDefinition& chip, int boardModel) {
  std::vector<std::string> out;
  out.push_back("ChipName=" + chip.ChipName);
  out.push_back("ROMsize=" + Hex4(chip.ROMsize));
  out.push_back("EEPROMsize=" + Hex4(chip.EEPROMsize));
  out.push_back(std::string("CoreType=") + CoreTypeName(chip.CoreType));
  out.push_back("ROMblank=" + Hex4(chip.ROMblank));
  out.push_back("ChipFlags=" + std::to_string(chip.ChipFlags));
  out.push_back("FuseCount=" + std::to_string(chip.FuseCount));
  std::string blank = "FUSEblank=";
  for (int i = 1; i <= chip.FuseCount && i <= 7; ++i) {
    if (i > 1) blank += ' ';
    blank += Hex4(chip.FUSEblank[static_cast<size_t>(i)]);
  }
  out.push_back(blank);
  out.push_back("CPwarn=" + Flag(chip.CPwarn));
  out.push_back("CALword=" + Flag(chip.CALword));
  out.push_back("BandGap=" + Flag(chip.BandGap));
  out.push_back("FlashChip=" + Flag(chip.FlashChip));
  out.push_back("ICSPonly=" + Flag(chip.ICSPonly));
  out.push_back("ChipID=" + Hex4(chip.ChipID));
  out.push_back("IDafterROM=" + Flag(chip.IDafterROM));
  out.push_back("SocketImage=" + std::to_string(chip.SocketImage));
  out.push_back("Picture=" + SocketPictureName(true, chip.SocketImage, chip.ICSPonly, boardModel));
  for (const auto& list : chip.Lists) {
    std::string line = "LIST" + std::to_string(list.number) + "=FUSE" + std::to_string(list.fuse) + " \"" + list.name +
                       "\":";
    bool first = true;
    for (const auto& entry : list.entries) {
      std::string name, value;
      SplitOptionEntry(entry, name, value);
      line += first ? " " : ", ";
      line += "\"" + name + "\"=" + value;
      first = false;
    }
    out.push_back(std::move(line));
  }
  return out;
}

}  // namespace burnwell

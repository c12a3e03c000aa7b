#include "chips/chip_catalogue.h"

#include <utility>

#include "base/file_io.h"

namespace burnwell {

ChipListResult ChipCatalogue::LoadFile(FileSystem& files, const std::string& path, int boardModel) {
  std::vector<std::string> lines;
  {
    std::string text;
    if (files.FileExists(path) && files.ReadWhole(path, text)) lines = SplitLines(text);
  }  // the bytes are freed before the check walks the lines
  return Load(std::move(lines), boardModel);
}

ChipListResult ChipCatalogue::Load(std::vector<std::string> lines, int boardModel) {
  ChipListResult result = CheckChipList(std::move(lines), boardModel, m_checkChipName);
  m_lines = std::move(result.lines);
  result.lines.clear();
  return result;
}

bool ChipCatalogue::Select(int index, const std::string& name) {
  std::optional<ChipDefinition> record = ExtractChipInfo(m_lines, index, name);
  if (!record) return false;
  Chip = std::move(*record);
  DeriveChipFields(Chip);
  return true;
}

bool ChipCatalogue::ReadRecord(int index, const std::string& name) {
  std::optional<ChipDefinition> record = ExtractChipInfo(m_lines, index, name);
  if (!record) return false;
  const int romBlank = Chip.ROMblank;
  const int flags = Chip.ChipFlags;
  const bool idAfterRom = Chip.IDafterROM;
  Chip = std::move(*record);
  Chip.ROMblank = romBlank;
  Chip.ChipFlags = flags;
  Chip.IDafterROM = idAfterRom;
  return true;
}

int ChipCatalogue::IndexOf(const std::vector<std::string>& names, const std::string& name) {
  const std::string wanted = name.rfind("PIC", 0) == 0 ? name.substr(3) : name;
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == wanted) return static_cast<int>(i);
  return -1;
}

}  // namespace burnwell

#pragma once
// The chip catalogue: chipinfo.cid checked and filtered for the board model,
// the selector's names, and the chip selected from it with its derived fields.
// The selector itself (which entry is highlighted) belongs to the window; the
// catalogue only answers for the index and name it is given.
#include <string>
#include <vector>

#include "base/file_system.h"
#include "chips/chip_definition.h"
#include "chips/chip_file.h"

namespace burnwell {

class ChipCatalogue {
 public:
  ChipDefinition Chip;  // the selected chip's definition

  // Reads the chip file through `files` (missing or unreadable counts as
  // empty), then checks and filters it as Load does.
  ChipListResult LoadFile(FileSystem& files, const std::string& path, int boardModel);
  // Checks and filters `lines` for `boardModel` and keeps them, whatever the
  // verdict, so that no selection can read a record of an earlier load.
  ChipListResult Load(std::vector<std::string> lines, int boardModel);

  const std::vector<std::string>& Lines() const { return m_lines; }

  // Makes record `index`, shown in the selector as `name`, the selected chip
  // with its derived fields. False, and the selection as it was, when the
  // lines hold no such record.
  bool Select(int index, const std::string& name);
  // Reads record `index` into Chip again but keeps the derived fields, which
  // belong to the selection rather than to the record. False when there is
  // no such record.
  bool ReadRecord(int index, const std::string& name);

  // The index of `name` among `names`, a leading "PIC" ignored; -1 if absent.
  static int IndexOf(const std::vector<std::string>& names, const std::string& name);

 private:
  std::vector<std::string> m_lines;  // checked, normalised, filtered
  std::string m_checkChipName;       // the last accepted CHIPNAME= (for syntax messages)
};

}  // namespace burnwell

#include "chips/chip_editor.h"

#include <utility>

#include "chips/chip_file.h"

namespace burnwell {

namespace {

std::string Upper(std::string s) {
  for (auto& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The rows as a file that fails the check shows them: a record is a line that
// begins with "CHIPNAME=" in any case and is followed by a non-empty line.
std::vector<ChipGridRow> RawRows(const std::vector<std::string>& lines) {
  std::vector<ChipGridRow> rows;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const std::string up = Upper(lines[i]);
    if (up.rfind("CHIPNAME=", 0) != 0 || lines[i + 1].empty()) continue;
    ChipGridRow row;
    row.chip = up.substr(9, 8);
    const std::string next = Upper(lines[i + 1]);
    row.included = next.rfind("INCLUDE=", 0) == 0 ? std::string(1, lines[i + 1].back()) : "N";
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

ChipGrid FillChipGrid(const std::vector<std::string>& rawLines) {
  ChipGrid grid;
  std::vector<std::string> checked = rawLines;
  std::string name;
  const int bad = checked.empty() ? 0 : SyntaxCheckChipList(checked, name);
  if (bad != -1) {
    grid.rows = RawRows(rawLines);
    grid.refusal = checked.empty() ? std::string(kMsgChipFileMissing)
                                   : ChipSyntaxErrorMessage(name, bad, checked[static_cast<size_t>(bad)]) +
                                         "\r\rThe chip list cannot be edited until this line is corrected.";
    return grid;
  }
  for (size_t s : FindRecordStarts(checked)) {
    ChipGridRow row;
    row.chip = checked[s].substr(9, 8);
    row.included = checked[s + 1].substr(8);  // "Y" or "N" after normalisation
    row.includeLine = static_cast<int>(s + 1);
    grid.rows.push_back(std::move(row));
  }
  return grid;
}

bool ModifyChipList(std::vector<std::string>& rawLines, const std::vector<std::string>& included) {
  const ChipGrid grid = FillChipGrid(rawLines);
  if (!grid.refusal.empty() || grid.rows.size() != included.size()) return false;
  for (size_t r = 0; r < grid.rows.size(); ++r)
    rawLines[static_cast<size_t>(grid.rows[r].includeLine)] = "INCLUDE=" + included[r];
  return true;
}

bool ChipListEditor::Open(std::vector<std::string> rawLines) {
  *this = ChipListEditor{};
  lines = std::move(rawLines);
  const ChipGrid grid = FillChipGrid(lines);
  refusal = grid.refusal;
  if (!refusal.empty()) return false;
  for (const ChipGridRow& row : grid.rows) rows.push_back({row.chip, row.included});
  return true;
}

void ChipListEditor::SelectRow(int row) {
  selectedRow = (row >= 1 && row <= static_cast<int>(rows.size())) ? row : -1;
}

bool ChipListEditor::ToggleSelectedRow() {
  if (selectedRow < 1 || selectedRow > static_cast<int>(rows.size())) return false;
  std::string& flag = rows[static_cast<size_t>(selectedRow - 1)].included;
  flag.assign(1, flag == "Y" ? 'N' : 'Y');
  selectedRow = -1;
  changed = true;
  return true;
}

void ChipListEditor::Close(bool keep) {
  if (!changed) return;
  if (!keep) {
    changed = false;
    return;
  }
  std::vector<std::string> flags;
  flags.reserve(rows.size());
  for (const auto& row : rows) flags.push_back(row.included);
  if (!ModifyChipList(lines, flags)) changed = false;  // cannot happen: rows come from these lines
}

}  // namespace burnwell

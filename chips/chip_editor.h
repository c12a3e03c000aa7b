#pragma once
// The chip list editor's logic on the raw lines of chipinfo.cid: one grid row
// per record with its INCLUDE= flag, and writing the flags back. Records are
// found through the syntax check on a copy, so a key written with blanks or in
// odd case ("Include = y") still pairs with its own record; all other lines
// stay exactly as they were read.
#include <string>
#include <vector>

namespace burnwell {

struct ChipGridRow {
  std::string chip;      // first 8 characters of the normalised name
  std::string included;  // "Y" or "N"
  int includeLine = -1;  // index of the record's INCLUDE= line in the raw lines
};

struct ChipGrid {
  std::vector<ChipGridRow> rows;
  // Non-empty when the file does not pass the check: the rows are then only
  // a best guess (keys recognised at the very start of a line) and must not
  // be written back.
  std::string refusal;
};

ChipGrid FillChipGrid(const std::vector<std::string>& rawLines);

// Writes each row's flag into its record's INCLUDE= line as "INCLUDE=" + flag.
// `included` holds the grid's flags in row order; false (and nothing changed)
// when the lines no longer give the same rows or the file cannot be edited.
bool ModifyChipList(std::vector<std::string>& rawLines, const std::vector<std::string>& included);

}  // namespace burnwell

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

// The chip list editor ("Chip Editor"): the file's raw lines, one grid row
// per record, the selected row and whether a flag was changed.
class ChipListEditor {
 public:
  struct Row {
    std::string chip;      // first 8 characters of the name
    std::string included;  // "Y" or "N"
  };
  std::vector<std::string> lines;  // chipinfo.cid as read from disk
  std::vector<Row> rows;           // grid rows below the header
  int selectedRow = -1;            // grid row (1-based, the header is row 0), -1 none
  bool changed = false;
  std::string refusal;             // non-empty: the file cannot be edited safely, and why

  // Starts over on `rawLines`. False (with `refusal` set and no rows) when
  // the file fails the check: its flags cannot be paired with their records
  // for certain, so it is left alone.
  bool Open(std::vector<std::string> rawLines);
  // A click on grid row `row`; anything outside the records selects nothing.
  void SelectRow(int row);
  // A double click: the selected row's flag flips between Y and N.
  // False when no row is selected.
  bool ToggleSelectedRow();
  // Closing: `keep` writes the flags into the lines; otherwise the changes
  // are dropped (changed goes false).
  void Close(bool keep);
};

}  // namespace burnwell

#pragma once
// The code editor's cell rules as pure functions: cell texts, the address cell
// with its ASCII mark, and what a key does in a program or EEPROM cell. The
// TEditCodeFm grids only display cells and forward keys here.
#include <string>

namespace burnwell {

// Value cell of a program word: four upper-case hex digits, the first dropped
// when editMask is 0x0FFF (12-bit family).
std::string RomCellText(int value, int editMask);
// Value cell of an EEPROM byte: two upper-case hex digits.
std::string EepromCellText(int value);
// Address cell of grid row `row` (1-based; entry row-1) from its value text:
// the address as upper-case hex of at least four digits + " [" + c + "]".
std::string AddressCellText(int row, const std::string& valueText);

enum class CellKey {
  Pass,     // the key goes into the cell editor
  Drop,     // the key is swallowed
  Applied,  // Enter or Escape handled: the cell text was rewritten (see addressChanged)
};

// A key typed in a program cell. `cell` is the cell's current text and is
// rewritten for Enter/Escape; `remembered` is its text when it was entered.
CellKey RomGridKey(char key, std::string& cell, const std::string& remembered, int editMask, bool& addressChanged);
// The same for an EEPROM cell.
CellKey EepromGridKey(char key, std::string& cell, const std::string& remembered, bool& addressChanged);

inline constexpr char kKeyBackspace = 8;
inline constexpr char kKeyEnter = 13;
inline constexpr char kKeyEscape = 27;

}  // namespace burnwell

#pragma once
// The code editor's cell rules as pure functions: cell texts, the address cell
// with its ASCII mark, and what a key does in a program or EEPROM cell. The
// TEditCodeFm grids only display cells and forward keys here.
#include <array>
#include <string>
#include <vector>

#include "chips/chip_definition.h"
#include "image/memory_image.h"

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

// The code editor (TEditCodeFm): the value cells of both grids (row r of a
// grid is entry r-1), and moving them to and from the image.
class CodeEditor {
 public:
  std::vector<std::string> romValues;
  std::vector<std::string> eepromValues;
  int EditMask = 0x3FFF;
  std::array<std::string, 2> romHeadings{"", ""};
  std::array<std::string, 2> eepromHeadings{"", ""};

  // One cell per program word and EEPROM byte of the chip (cells added blank).
  void Resize(const ChipDefinition& chip);
  // Every cell from the image, blank where the image holds nothing.
  void Fill(const ChipDefinition& chip, const MemoryImage& image);
  // OK: every cell into the image as typed. A cell that is not a hex number
  // of the cell's width (pasted text, say) keeps the word or byte it had.
  void ApplyTo(const ChipDefinition& chip, MemoryImage& image) const;
};

}  // namespace burnwell

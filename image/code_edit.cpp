// Code editor cell rules (placeholder bodies until built).
#include "image/code_edit.h"

namespace burnwell {
std::string RomCellText(int, int) { return {}; }
std::string EepromCellText(int) { return {}; }
std::string AddressCellText(int, const std::string&) { return {}; }
CellKey RomGridKey(char, std::string&, const std::string&, int, bool& addressChanged) {
  addressChanged = false;
  return CellKey::Pass;
}
CellKey EepromGridKey(char, std::string&, const std::string&, bool& addressChanged) {
  addressChanged = false;
  return CellKey::Pass;
}
}  // namespace burnwell

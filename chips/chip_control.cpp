// Controller: chip file, chip selection and chip list editor.
// Placeholder bodies until this part is built.
#include "protocol/controller.h"

namespace burnwell {
bool Controller::CheckAndLoadChipData() { return false; }
void Controller::ChipSelectChange(int /*index*/) {}
void Controller::PreSelectChip() {}
void Controller::SelectTheChip() {}
void Controller::ExtractChipInfo() {}
int Controller::FindChipCBText(const std::string& /*name*/) const { return -1; }
bool Controller::IsChipSelected() { return false; }
void Controller::DrawTheSocket() {}
void Controller::DrawBlankSocket() {}
void Controller::Edit1Click() {}
void Controller::ChipGridSelectCell(int /*row*/) {}
void Controller::ChipGridDblClick() {}
void Controller::ChipEditorCloseQuery() {}
void Controller::DevList1Click() {}

}  // namespace burnwell

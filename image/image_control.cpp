// Controller: memory image, HEX files and code view.
// Placeholder bodies until this part is built.
#include "protocol/controller.h"

namespace burnwell {
void Controller::ResetCodeMemory(bool /*fill*/, bool /*forgetFiles*/) {}
void Controller::SetProgrammingDataSize() {}
bool Controller::FileSaveQuery(bool /*allowCancel*/) { return false; }
bool Controller::DoLoadProcedure(bool /*merge*/, const std::string& /*fileName*/) { return false; }
bool Controller::LoadMultipleHexFiles() { return false; }
bool Controller::LoadTheHexFile(const std::string& /*fileName*/) { return false; }
void Controller::LoadButtClick() {}
void Controller::MergeButtClick() {}
void Controller::RefreshButtClick() {}
void Controller::SaveButtClick() {}
bool Controller::SaveHexFile(const std::string& /*fileName*/) { return false; }
void Controller::CreateCodeData() {}
void Controller::EditHEXCode1Click() {}
void Controller::CodeEditorShown() {}

}  // namespace burnwell

// Controller: operation front, auto program and board model.
// Placeholder bodies until this part is built.
#include "protocol/controller.h"

namespace burnwell {
void Controller::CanButtClick() {}
void Controller::AutoProgramClick() {}
void Controller::Reset1Click() {}
void Controller::Version1Click() {}
void Controller::ModelClick(int /*model*/) {}
void Controller::SetProgramVersion(int /*model*/, bool /*apply*/) {}
bool Controller::AutoProgramState(int /*length*/) { return false; }

}  // namespace burnwell

// Controller: read, verify, blank check and erase.
// Placeholder bodies until this part is built.
#include "protocol/controller.h"

namespace burnwell {
void Controller::ReadButtClick() {}
void Controller::VerfButtClick() {}
void Controller::BlankButtClick() {}
bool Controller::ReadVerifyState(int /*length*/) { return false; }

}  // namespace burnwell

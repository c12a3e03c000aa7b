// Controller: programming sequence.
// Placeholder bodies until this part is built.
#include "protocol/controller.h"

namespace burnwell {
void Controller::ProgButtClick() {}
bool Controller::ProgramSequenceState(int /*length*/) { return false; }

}  // namespace burnwell

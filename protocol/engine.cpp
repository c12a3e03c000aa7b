// Controller: protocol engine core and board handshake.
// Placeholder bodies until this part is built.
#include "protocol/controller.h"

namespace burnwell {
void Controller::Serial1RxData() {}
void Controller::InitialiseProgrammerVariables(int /*target*/) {}
void Controller::ResetProgrammer() {}
void Controller::RunProtocolState(int /*length*/) {}
void Controller::WatchdogTick() {}
void Controller::VStep(uint8_t /*command*/) {}

}  // namespace burnwell

// Controller: start-up, shutdown, settings file and command line.
// Placeholder bodies until this part is built.
#include "protocol/controller.h"

namespace burnwell {
bool Controller::ExecuteStartupProcedures() { return false; }
bool Controller::FormCloseQuery() { return false; }
void Controller::FormClose() {}

}  // namespace burnwell

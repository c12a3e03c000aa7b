#pragma once
// A gang run started from the main window's presenter (the Production
// window): the checks before any board is contacted, made once for all boards.
#include "session/gang_run.h"

namespace burnwell {

class Controller;

// The checks and questions `op` makes before anything is sent, asked once
// through the controller's operator for all boards (the same boxes and
// texts); the controller's image is then ready to hand to a run. False
// (with the reason shown) when the operation must not start.
bool PrepareMultiOperation(Controller& c, MultiOperation op);

}  // namespace burnwell

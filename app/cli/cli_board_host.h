#pragma once
// The session of the board commands: a Qt event loop drives the port and the
// timers while the controller talks to the board.
#include <memory>

#include "app/cli/cli_host.h"

namespace burnwell::cli {

std::unique_ptr<HostSession> MakeBoardSession(const Options& o, int argc, char** argv);

}  // namespace burnwell::cli

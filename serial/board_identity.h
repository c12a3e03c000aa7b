#pragma once
// A board's stable name, the same wherever it is plugged in: what the
// production log, the Production window and the JSON outcomes call it, so
// that a board's history follows the board rather than the socket.
//   - a USB adapter: its /dev/serial/by-id name (which holds the adapter's
//     serial number), else "usb:VID:PID:SERIAL" when the adapter gives one;
//   - a board on another machine: "HOST:PORT";
//   - a virtual board: "virtual:MODEL:FILE" when it keeps its chip in FILE,
//     else "virtual#N" (N its position in the list: it has no lasting self);
//   - anything else (a built-in UART, a pseudo-terminal): the device node.
#include <string>
#include <vector>

#include "serial/port_doctor.h"
#include "serial/port_map.h"

namespace burnwell::ports {

// The identity of the board at `target`, which `resolvedDevice` is the device
// node of (links followed; "" when not a device), as `report` knows the
// machine's devices. `position` counts from 1.
std::string BoardIdentity(const PortTarget& target, const std::string& resolvedDevice, const Report& report,
                          int position);

// The identities of the boards of a --port list on this machine (numbers 1..9
// through BURNWELL_PORT<n> and the default devices; BURNWELL_SYSROOT honoured).
std::vector<std::string> MachineBoardIdentities(const std::vector<std::string>& entries);

}  // namespace burnwell::ports

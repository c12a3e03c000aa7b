#pragma once
// The port doctor on this machine: Qt Serial Port's device list merged into
// the scan of /dev, /sys and /proc.
//
// BURNWELL_SYSROOT (used by tests) names a folder that stands for "/": the
// scan then reads that folder and leaves Qt's list, which always describes
// the real machine, out.
#include <string>
#include <vector>

#include "serial/port_doctor.h"

namespace burnwell::ports {

// The devices Qt Serial Port lists (built-in UARTs, USB adapters, ...).
std::vector<KnownDevice> QtSerialPorts();

// The folder that stands for "/": BURNWELL_SYSROOT, else "/".
std::string MachineRoot();
// BURNWELL_PORT<n> from the environment, device nodes looked for below MachineRoot().
PortMap MachineMap();
// The report for the ports `map` resolves (MachineMap(), or the link's own map).
Report DiagnoseMachine(const PortMap& map);

// The details for "There appears to be a problem accessing the COM Port":
// the doctor's view of port n, and the system's reason when the link gave one.
std::string OpenFailureDetails(const PortMap& map, int port, const std::string& systemError);

}  // namespace burnwell::ports

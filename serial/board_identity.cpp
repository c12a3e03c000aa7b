#include "serial/board_identity.h"

#include "serial/network_address.h"
#include "serial/port_list.h"

namespace burnwell::ports {

std::string BoardIdentity(const PortTarget& target, const std::string& resolvedDevice, const Report& report,
                          int position) {
  switch (target.kind) {
    case PortTarget::Network:
      if (auto address = ParseNetworkAddress(target.path)) {
        const bool v6 = address->host.find(':') != std::string::npos;
        return (v6 ? "[" + address->host + "]" : address->host) + ":" + std::to_string(address->port);
      }
      return target.path;
    case PortTarget::Virtual:
      if (!target.path.empty()) return target.text();
      return "virtual#" + std::to_string(position);
    case PortTarget::Device:
      for (const PortEntry& e : report.ports) {
        if (e.path.empty() || e.path != resolvedDevice) continue;
        if (!e.byId.empty()) return e.byId;
        if (!e.serial.empty()) return "usb:" + (e.usbId.empty() ? std::string("?") : e.usbId) + ":" + e.serial;
      }
      return resolvedDevice.empty() ? target.path : resolvedDevice;
    case PortTarget::None: break;
  }
  return target.path;
}

std::vector<std::string> MachineBoardIdentities(const std::vector<std::string>& entries) {
  PortMap map = MachineMap();
  std::vector<PortTarget> targets;
  bool anyDevice = false;
  for (const std::string& e : entries) {
    PortTarget t;
    if (e.size() == 1 && e[0] >= '1' && e[0] <= '9') t = map.Resolve(e[0] - '0');
    else t = PortMap::Parse(e);
    anyDevice = anyDevice || t.kind == PortTarget::Device;
    targets.push_back(t);
  }
  // Scanning the machine is only worth it when a device is in the list.
  const Report report = anyDevice ? DiagnoseMachine(map) : Report{};
  const std::string root = MachineRoot();
  std::vector<std::string> ids;
  for (size_t i = 0; i < targets.size(); ++i) {
    const PortTarget& t = targets[i];
    const std::string device = t.kind == PortTarget::Device ? ResolveBelow(root, t.path) : std::string();
    ids.push_back(BoardIdentity(t, device, report, static_cast<int>(i + 1)));
  }
  return ids;
}

}  // namespace burnwell::ports

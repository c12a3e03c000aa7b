#include "serial/port_list.h"

#include <QSerialPortInfo>

#include <cstdlib>

namespace burnwell::ports {

namespace {

std::string Hex4(quint16 v) {
  static const char* const kDigits = "0123456789abcdef";
  std::string s(4, '0');
  for (int i = 3; i >= 0; --i, v = static_cast<quint16>(v >> 4)) s[static_cast<size_t>(i)] = kDigits[v & 0xF];
  return s;
}

}  // namespace

std::vector<KnownDevice> QtSerialPorts() {
  std::vector<KnownDevice> out;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
    KnownDevice d;
    d.path = info.systemLocation().toStdString();
    if (info.hasVendorIdentifier() && info.hasProductIdentifier())
      d.usbId = Hex4(info.vendorIdentifier()) + ":" + Hex4(info.productIdentifier());
    d.manufacturer = info.manufacturer().toStdString();
    d.product = info.description().toStdString();
    d.serial = info.serialNumber().toStdString();
    out.push_back(std::move(d));
  }
  return out;
}

std::string MachineRoot() {
  const char* root = std::getenv("BURNWELL_SYSROOT");
  return root && *root ? std::string(root) : std::string("/");
}

PortMap MachineMap() {
  return MapBelow(MachineRoot(), [](const std::string& name) -> std::optional<std::string> {
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
    return std::string(v);
  });
}

Report DiagnoseMachine(const PortMap& map) {
  System sys = System::Current();
  const std::string root = MachineRoot();
  if (root != "/") {
    sys.root = root;
    sys.kernelAccessCheck = false;
    return Diagnose(sys, map);
  }
  return Diagnose(sys, map, QtSerialPorts());
}

std::string OpenFailureDetails(const PortMap& map, int port, const std::string& systemError) {
  std::string text = PortDetails(DiagnoseMachine(map), port);
  if (port >= 1 && port <= 9 && !systemError.empty()) text = "The system said: " + systemError + "\n" + text;
  return text;
}

}  // namespace burnwell::ports

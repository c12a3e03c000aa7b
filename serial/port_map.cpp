#include "serial/port_map.h"

#include <cstdlib>
#include <sys/stat.h>

#include "protocol/board_models.h"
#include "serial/network_address.h"

namespace burnwell {

namespace {

bool NodeExists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

}  // namespace

std::string PortTarget::text() const {
  switch (kind) {
    case Device:
    case Network: return path;
    case Virtual:
      return std::string("virtual:") + (model >= 0 && model < kModelCount ? ModelName(model) : "?") +
             (path.empty() ? "" : ":" + path);
    case None: break;
  }
  return {};
}

PortMap::PortMap() : m_exists(NodeExists) {}

PortMap::PortMap(Lookup environment, Exists exists) : m_exists(exists ? std::move(exists) : Exists(NodeExists)) {
  if (!environment) return;
  for (int n = 1; n <= 9; ++n) {
    if (auto v = environment(kEnvPrefix + std::to_string(n))) SetOverride(n, *v);
  }
}

PortMap PortMap::FromEnvironment() {
  return PortMap(
      [](const std::string& name) -> std::optional<std::string> {
        const char* v = std::getenv(name.c_str());
        if (!v) return std::nullopt;
        return std::string(v);
      },
      NodeExists);
}

void PortMap::SetOverride(int port, const std::string& value) {
  if (port < 1 || port > 9) return;
  const std::string v = Trim(value);
  if (v.empty())
    m_overrides[static_cast<size_t>(port)].reset();
  else
    m_overrides[static_cast<size_t>(port)] = v;
}

PortTarget PortMap::Parse(const std::string& raw) {
  const std::string value = Trim(raw);
  PortTarget t;
  if (LooksLikeNetworkAddress(value)) {
    const auto address = ParseNetworkAddress(value, &t.error);
    if (!address) return t;
    t.kind = PortTarget::Network;
    t.path = address->text();
    return t;
  }
  if (value == "virtual") {
    t.kind = PortTarget::Virtual;
    t.model = kDefaultVirtualModel;
    return t;
  }
  if (value.rfind("virtual:", 0) == 0) {
    const size_t colon = value.find(':', 8);
    const int model = BoardModelFromName(value.substr(8, colon == std::string::npos ? std::string::npos : colon - 8));
    if (colon != std::string::npos) {
      t.path = value.substr(colon + 1);
      if (t.path.empty()) {
        t.error = "no state file after the model in \"" + value + "\"";
        return t;
      }
    }
    if (model < 0) {
      t.error = "unknown board model in \"" + value + "\" (R210, R340-S, R340-T, R450, R560 or R670)";
      return t;
    }
    t.kind = PortTarget::Virtual;
    t.model = model;
    return t;
  }
  if (value.empty()) {
    t.error = "empty port setting";
    return t;
  }
  t.kind = PortTarget::Device;
  t.path = value;
  return t;
}

PortTarget PortMap::Resolve(int port) const {
  if (port == kVirtualBoardPort) return Parse("virtual");
  if (port < 1 || port > 9) {
    PortTarget t;
    t.error = "port number " + std::to_string(port) + " is outside 1..9";
    return t;
  }
  if (const auto& o = m_overrides[static_cast<size_t>(port)]) return Parse(*o);
  PortTarget t;
  t.kind = PortTarget::Device;
  const std::string usb = "/dev/ttyUSB" + std::to_string(port - 1);
  const std::string acm = "/dev/ttyACM" + std::to_string(port - 1);
  t.path = !m_exists(usb) && m_exists(acm) ? acm : usb;
  return t;
}

}  // namespace burnwell

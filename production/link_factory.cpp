#include "production/link_factory.h"

#include <cstdlib>
#include <string>

namespace burnwell {

LinkFactory::LinkFactory() {
  if (const char* pace = std::getenv("BURNWELL_VIRTUAL_PACING")) m_virtual.SetPacing(std::string(pace) == "1");
}

PortConnection& LinkFactory::ConnectionFor(const PortTarget& target) {
  switch (target.kind) {
    case PortTarget::Virtual: return m_virtual;
    case PortTarget::Network: return m_network;
    case PortTarget::Device:
    case PortTarget::None: break;
  }
  return m_device;
}

Serial1WithLinks MakeSerial1WithLinks(PortMap map) {
  auto factory = std::make_unique<LinkFactory>();
  LinkFactory* links = factory.get();
  return {MakeSerial1(std::move(map), std::move(factory)), links};
}

}  // namespace burnwell

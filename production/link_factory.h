#pragma once
// The program's ports: what a port number stands for (PortMap) opened as the
// right kind of connection behind Serial1 (TSerial): a serial device through
// Qt Serial Port, the in-process virtual board, or a board on another machine
// (RFC 2217 or raw TCP). There is one connection of each kind; TSerial takes
// the one its port stands for at every open.
#include <memory>

#include "production/virtual_connection.h"
#include "serial/device_connection.h"
#include "serial/network_connection.h"
#include "serial/port_connection.h"
#include "serial/port_map.h"
#include "serial/tserial.h"

namespace burnwell {

class LinkFactory final : public PortConnector {
 public:
  // BURNWELL_VIRTUAL_PACING=1 paces the virtual board at the line rate.
  LinkFactory();
  LinkFactory(const LinkFactory&) = delete;
  LinkFactory& operator=(const LinkFactory&) = delete;

  PortConnection& ConnectionFor(const PortTarget& target) override;
  // The virtual board's port: the chip in its socket, pacing, the board itself.
  VirtualBoardConnection& Virtual() { return m_virtual; }

 private:
  DeviceConnection m_device;
  NetworkConnection m_network;
  VirtualBoardConnection m_virtual;
};

// Serial1 (MakeSerial1) over a LinkFactory of its own; `links` is that factory,
// which lives as long as `serial`.
struct Serial1WithLinks {
  std::unique_ptr<TSerial> serial;
  LinkFactory* links = nullptr;
};
Serial1WithLinks MakeSerial1WithLinks(PortMap map = PortMap::FromEnvironment());

}  // namespace burnwell

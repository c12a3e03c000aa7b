#pragma once
// A board on another machine (rfc2217://HOST:PORT, socket://HOST:PORT): a new
// NetworkLink for every open, which connects on the event loop and then sets
// the line and raises DTR and RTS itself.
#include <memory>

#include "serial/network_link.h"
#include "serial/port_connection.h"

namespace burnwell {

class NetworkConnection : public PortConnection, private BoardLinkEvents {
 public:
  NetworkConnection();
  ~NetworkConnection() override;
  NetworkConnection(const NetworkConnection&) = delete;
  NetworkConnection& operator=(const NetworkConnection&) = delete;

  bool Open(const PortTarget& target, int port, Events& events, OpenFailure& failure) override;
  void Start(const LineSettings&) override {}
  void Close() override;
  void Drop() override {}
  void SetLine(ModemLine line, bool on) override;
  void Send(const uint8_t* data, size_t size) override;
  int ReadByte(uint8_t& b) override;
  int RxWaiting() const override;
  bool LinesSupported() const override;
  bool Connecting() const override { return m_link && m_link->Connecting(); }
  std::string MissingResetLine() const override;

 private:
  // BoardLinkEvents: the link's events, handed on.
  void bytesArrived() override;
  void linkLost(const std::string& reason) override;

  std::unique_ptr<NetworkLink> m_link;  // kept after closing until the next open
  Events* m_events = nullptr;
};

}  // namespace burnwell

#include "serial/network_connection.h"

namespace burnwell {

NetworkConnection::NetworkConnection() = default;
NetworkConnection::~NetworkConnection() = default;

bool NetworkConnection::Open(const PortTarget& target, int port, Events& events, OpenFailure& failure) {
  m_events = &events;
  std::string error;
  const auto parsed = ParseNetworkAddress(target.path, &error);
  if (!parsed) {
    failure = {error, false};
    return false;
  }
  m_link = std::make_unique<NetworkLink>(*parsed);
  m_link->setEvents(this);
  m_link->SetPort(port);
  // The link connects on the event loop, then sets the line and raises DTR
  // and RTS itself; a connection that cannot be made is reported as lost.
  m_link->SetActive(true);
  return true;
}

bool NetworkConnection::LinesSupported() const {
  // Not known while connecting; then as the server answered.
  return m_link && (m_link->Connecting() || m_link->HasResetLine());
}

void NetworkConnection::Close() { m_link->SetActive(false); }  // purges, lowers DTR and RTS, disconnects

void NetworkConnection::SetLine(ModemLine line, bool on) { m_link->SetModemLine(line, on); }

void NetworkConnection::Send(const uint8_t* data, size_t size) { m_link->SendString(data, size); }

int NetworkConnection::ReadByte(uint8_t& b) { return m_link->ReadByte(b); }

int NetworkConnection::RxWaiting() const { return m_link->RxWaiting(); }

std::string NetworkConnection::MissingResetLine() const { return m_link->MissingResetLine(); }

void NetworkConnection::bytesArrived() {
  if (m_events) m_events->RxReady();
}

void NetworkConnection::linkLost(const std::string& reason) {
  if (m_events) m_events->Lost(reason);
}

}  // namespace burnwell

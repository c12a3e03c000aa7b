#include "serial/tserial.h"

#include <QMetaObject>

namespace burnwell {

// The open connection's events, handed to the component.
class TSerial::Relay : public PortConnection::Events {
 public:
  explicit Relay(TSerial& owner) : m_owner(owner) {}
  void RxReady() override { m_owner.BytesArrived(); }
  void Broken(const std::string& reason) override { m_owner.DeviceBroken(reason); }
  void Lost(const std::string& reason) override { m_owner.LoseLink(reason); }

 private:
  TSerial& m_owner;
};

TSerial::TSerial(PortMap map, std::unique_ptr<PortConnector> connector, LineSettings line, QObject* parent)
    : QObject(parent),
      m_map(std::move(map)),
      m_connector(std::move(connector)),
      m_relay(std::make_unique<Relay>(*this)),
      m_line(line) {}

TSerial::~TSerial() {
  m_events = nullptr;
  SetActive(false);
  // The connections go while the component is whole: nothing they raise on
  // their way out reaches a half-destroyed one.
  m_connector.reset();
}

void TSerial::SetPort(int port) {
  if (port == m_port) return;
  m_port = port;
  SetActive(Active());  // an open port is reopened on the new number
}

std::string TSerial::DeviceName(int port) const { return m_map.Resolve(port).text(); }

std::string TSerial::MissingResetLine() const { return m_link ? m_link->MissingResetLine() : std::string(); }

// ---- Open and close -------------------------------------------------------------------

void TSerial::SetActive(bool open) {
  if (m_link) Close();
  if (open) Open();
}

void TSerial::Close() {
  m_link->Close();
  m_link = nullptr;
  m_rxPending = false;
}

void TSerial::Open() {
  const PortTarget target = m_map.Resolve(m_port);
  m_openError.clear();
  if (target.kind == PortTarget::None) {
    m_openError = target.error;
    return;
  }
  PortConnection& link = m_connector->ConnectionFor(target);
  OpenFailure failure;
  if (!link.Open(target, m_port, *m_relay, failure)) {
    if (failure.isSystemReason) m_openError = failure.text;
    return;
  }
  m_link = &link;
  m_lossReported = false;
  m_link->Start(m_line);
}

// ---- Writing and reading ---------------------------------------------------------------

void TSerial::SendByte(uint8_t b) { SendString(&b, 1); }

void TSerial::SendString(const uint8_t* data, size_t size) {
  if (!m_link) return;
  ++m_depth;
  m_link->Send(data, size);
  Leave();
}

int TSerial::ReadByte(uint8_t& b) {
  if (!m_link) return 0;
  const int got = m_link->ReadByte(b);
  m_consumed += got;
  return got;
}

void TSerial::SetModemLine(ModemLine line, bool on) {
  if (m_link) m_link->SetLine(line, on);
}

// ---- Events --------------------------------------------------------------------------------

void TSerial::BytesArrived() {
  if (m_depth > 0) {
    m_rxPending = true;
    return;
  }
  Announce();
}

void TSerial::Announce() {
  if (!m_link) return;
  m_rxPending = false;
  const int before = m_link->RxWaiting();
  m_consumed = 0;
  ++m_depth;
  if (m_events) m_events->bytesArrived();
  // Qt does not announce bytes that come while its announcement is being
  // handled: when more are waiting than the handler left, announce them.
  const int after = m_link ? m_link->RxWaiting() : 0;
  if (after > 0 && after > before - m_consumed) m_rxPending = true;
  Leave();
}

void TSerial::Leave() {
  --m_depth;
  if (m_depth > 0 || !m_rxPending) return;
  m_rxPending = false;
  // Bytes that came while the handler or the send ran get their own event,
  // from the event loop.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (m_link && m_link->RxWaiting() > 0) BytesArrived();
      },
      Qt::QueuedConnection);
}

void TSerial::DeviceBroken(const std::string& reason) {
  if (!m_link) return;
  // Closing at once stops the stream of errors a vanished device raises;
  // inside one of the component's own calls the port is closed right after.
  if (m_depth > 0) {
    if (m_lossPending) return;
    m_lossPending = true;
    PortConnection* broken = m_link;
    QMetaObject::invokeMethod(
        this,
        [this, reason, broken] {
          m_lossPending = false;
          if (m_link == broken) LoseLink(reason);
        },
        Qt::QueuedConnection);
    return;
  }
  LoseLink(reason);
}

void TSerial::LoseLink(const std::string& reason) {
  if (!m_link) return;
  m_link->Drop();
  m_link = nullptr;
  m_rxPending = false;
  if (m_lossReported) return;
  m_lossReported = true;
  // Reported from the event loop, after whatever is running now.
  QMetaObject::invokeMethod(
      this,
      [this, reason] {
        if (m_events) m_events->linkLost(reason);
      },
      Qt::QueuedConnection);
}

std::unique_ptr<TSerial> MakeSerial1(PortMap map, std::unique_ptr<PortConnector> connector) {
  return std::make_unique<TSerial>(std::move(map), std::move(connector), LineSettings{});
}

}  // namespace burnwell

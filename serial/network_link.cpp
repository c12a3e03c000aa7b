#include "serial/network_link.h"

#include <QHostInfo>
#include <QMetaObject>

namespace burnwell {

NetworkLink::NetworkLink(NetworkAddress address, QObject* parent)
    : QObject(parent), m_address(std::move(address)), m_socket(this) {
  connect(&m_socket, &QTcpSocket::connected, this, &NetworkLink::OnConnected);
  connect(&m_socket, &QTcpSocket::readyRead, this, &NetworkLink::OnReadyRead);
  connect(&m_socket, &QTcpSocket::disconnected, this, &NetworkLink::OnBroken);
  connect(&m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) { OnSocketError(); });
  m_deadline.setSingleShot(true);
  connect(&m_deadline, &QTimer::timeout, this, [this] {
    FailOpen(m_stage == Stage::LookingUp ? "looking up " + m_address.host + " took too long"
                                         : "no connection to " + m_address.text() + " within " +
                                               std::to_string(kConnectLimitMs / 1000) + " s");
  });
  // Servers answer the offers at once; one that has not answered
  // COM-PORT-OPTION by then is taken to have refused it.
  m_negotiation.setSingleShot(true);
  m_negotiation.setInterval(kNegotiationLimitMs);
  connect(&m_negotiation, &QTimer::timeout, this, &NetworkLink::BecomeReady);
}

NetworkLink::~NetworkLink() {
  m_events = nullptr;
  if (m_active) Close(true);
  m_socket.disconnect(this);
  m_socket.abort();
}

bool NetworkLink::HasResetLine() const {
  return m_address.scheme == NetworkAddress::Rfc2217 && m_codec.ComPortAgreed();
}

std::string NetworkLink::MissingResetLine() const {
  if (!m_active || HasResetLine()) return {};
  if (m_address.scheme == NetworkAddress::Raw)
    return "This port has no reset line (raw TCP): reset the board by hand.";
  if (m_stage != Stage::Ready) return {};  // not known until the server has answered
  return "This port has no reset line (the server refused line control): reset the board by hand.";
}

// ---- Open and close ---------------------------------------------------------------

void NetworkLink::SetActive(bool open) {
  if (m_active) Close(true);
  if (open) Open();
}

void NetworkLink::Open() {
  m_openError.clear();
  m_rx.clear();
  m_held.clear();
  m_addresses.clear();
  m_codec = rfc2217::ClientCodec{};
  m_lost = false;
  m_announcePending = false;
  m_socket.abort();
  m_active = true;
  m_stage = Stage::LookingUp;
  m_deadline.start(kConnectLimitMs);

  const QString host = QString::fromStdString(m_address.host);
  QHostAddress literal;
  if (literal.setAddress(host)) {
    m_addresses = {literal};
    ConnectNext();
    return;
  }
  m_lookupId = QHostInfo::lookupHost(host, this, [this](const QHostInfo& info) {
    m_lookupId = -1;
    if (!m_active || m_stage != Stage::LookingUp) return;
    const QList<QHostAddress> found = info.addresses();
    if (found.isEmpty()) {
      FailOpen("unknown host " + m_address.host +
               (info.error() == QHostInfo::NoError ? std::string() : " (" + info.errorString().toStdString() + ")"));
      return;
    }
    m_addresses.assign(found.begin(), found.end());
    ConnectNext();
  });
}

void NetworkLink::ConnectNext() {
  m_stage = Stage::Connecting;
  const QHostAddress next = m_addresses.front();
  m_addresses.erase(m_addresses.begin());
  m_socket.connectToHost(next, m_address.port);
}

void NetworkLink::OnConnected() {
  if (!m_active || m_stage != Stage::Connecting) return;
  m_deadline.stop();
  // The board's bytes go one by one at 19200 baud: no coalescing delay.
  m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
  if (m_address.scheme != NetworkAddress::Rfc2217) {
    BecomeReady();
    return;
  }
  // Line-control commands go only to a server that has agreed to them: wait
  // (briefly) for the answer to COM-PORT-OPTION. Data that arrives meanwhile
  // is kept.
  m_stage = Stage::Negotiating;
  WriteRaw(m_codec.Greeting());
  m_socket.flush();
  m_negotiation.start();
  if (m_socket.bytesAvailable() > 0) OnReadyRead();
}

void NetworkLink::BecomeReady() {
  if (!m_active || m_stage == Stage::Ready) return;
  m_negotiation.stop();
  m_deadline.stop();
  m_stage = Stage::Ready;
  if (HasResetLine()) {
    WriteRaw(rfc2217::LineSettings19200_8N1());
    // A freshly opened port has DTR and RTS raised.
    WriteRaw(rfc2217::SetControl(rfc2217::kControlDtrOn));
    WriteRaw(rfc2217::SetControl(rfc2217::kControlRtsOn));
  }
  // Then what was asked meanwhile, in its order.
  std::vector<Held> held;
  held.swap(m_held);
  for (const Held& h : held) {
    if (h.isLine)
      WriteLine(h.line, h.on);
    else
      WriteData(h.data.data(), h.data.size());
  }
  m_socket.flush();
  if (!m_rx.empty() || m_socket.bytesAvailable() > 0) PostAnnounce();
}

void NetworkLink::OnSocketError() {
  if (!m_active) return;
  if (m_stage == Stage::Connecting) {
    if (m_socket.state() == QAbstractSocket::ConnectedState) return;
    const std::string reason = m_address.text() + ": " + m_socket.errorString().toStdString();
    m_socket.abort();
    if (!m_addresses.empty()) {
      ConnectNext();
      return;
    }
    FailOpen(reason);
    return;
  }
  OnBroken();
}

void NetworkLink::FailOpen(const std::string& reason) {
  if (!m_active || m_stage == Stage::Ready) return;
  m_openError = reason;
  Lose(reason);
}

void NetworkLink::Close(bool graceful) {
  m_active = false;
  m_rx.clear();
  m_held.clear();
  m_announcePending = false;
  m_deadline.stop();
  m_negotiation.stop();
  if (m_lookupId >= 0) {
    QHostInfo::abortHostLookup(m_lookupId);
    m_lookupId = -1;
  }
  if (graceful && m_stage == Stage::Ready && m_socket.state() == QAbstractSocket::ConnectedState) {
    if (HasResetLine()) {
      // As a local port: what is still queued is dropped, DTR and RTS fall.
      WriteRaw(rfc2217::PurgeData(rfc2217::kPurgeBoth));
      WriteRaw(rfc2217::SetControl(rfc2217::kControlDtrOff));
      WriteRaw(rfc2217::SetControl(rfc2217::kControlRtsOff));
    }
    // Sends what is written, then closes, from the event loop: nothing waits
    // here for the server.
    m_socket.flush();
    m_socket.disconnectFromHost();
  } else {
    m_socket.abort();
  }
  m_stage = Stage::Ready;
}

// ---- Writing and reading -------------------------------------------------------------

void NetworkLink::WriteRaw(const rfc2217::Bytes& bytes) {
  // A connection that has just broken is reported from the event loop; what
  // is written until then goes nowhere.
  if (bytes.empty() || m_socket.state() != QAbstractSocket::ConnectedState) return;
  m_socket.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

void NetworkLink::WriteData(const uint8_t* data, size_t size) {
  if (m_address.scheme == NetworkAddress::Rfc2217) {
    rfc2217::Bytes out;
    rfc2217::EscapeData(data, size, out);
    WriteRaw(out);
  } else if (m_socket.state() == QAbstractSocket::ConnectedState) {
    m_socket.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  }
}

void NetworkLink::WriteLine(ModemLine line, bool on) {
  if (!HasResetLine()) return;
  const uint8_t value = line == ModemLine::DTR ? (on ? rfc2217::kControlDtrOn : rfc2217::kControlDtrOff)
                                               : (on ? rfc2217::kControlRtsOn : rfc2217::kControlRtsOff);
  WriteRaw(rfc2217::SetControl(value));
}

void NetworkLink::SendString(const uint8_t* data, size_t size) {
  if (!m_active || size == 0) return;
  if (m_stage != Stage::Ready) {
    m_held.push_back({false, ModemLine::DTR, false, std::vector<uint8_t>(data, data + size)});
    return;
  }
  ++m_depth;
  WriteData(data, size);
  // To the kernel now; what it cannot take at once goes from the event loop.
  if (m_socket.state() == QAbstractSocket::ConnectedState) m_socket.flush();
  --m_depth;
  if (m_depth == 0 && m_announcePending) PostAnnounce();
}

int NetworkLink::ReadByte(uint8_t& b) {
  if (!m_active || m_rx.empty()) return 0;
  b = m_rx.front();
  m_rx.pop_front();
  return 1;
}

void NetworkLink::SetModemLine(ModemLine line, bool on) {
  if (!m_active) return;
  if (m_stage != Stage::Ready) {
    m_held.push_back({true, line, on, {}});
    return;
  }
  WriteLine(line, on);
  m_socket.flush();
}

void NetworkLink::Pull() {
  const QByteArray got = m_socket.readAll();
  if (got.isEmpty()) return;
  const auto* p = reinterpret_cast<const uint8_t*>(got.constData());
  if (m_address.scheme == NetworkAddress::Raw) {
    m_rx.insert(m_rx.end(), p, p + got.size());
    return;
  }
  rfc2217::Bytes data, reply;
  m_codec.Receive(p, static_cast<size_t>(got.size()), data, reply);
  m_rx.insert(m_rx.end(), data.begin(), data.end());
  if (!reply.empty() && m_socket.state() == QAbstractSocket::ConnectedState) {
    WriteRaw(reply);
    m_socket.flush();
  }
}

// ---- Events --------------------------------------------------------------------------------

void NetworkLink::OnReadyRead() {
  if (!m_active) return;
  if (m_stage == Stage::Negotiating) {
    Pull();
    if (m_codec.ComPortSettled()) BecomeReady();
    return;
  }
  if (m_stage != Stage::Ready) return;
  Pull();
  if (m_rx.empty()) return;
  if (m_depth > 0) {
    m_announcePending = true;
    return;
  }
  Announce();
}

void NetworkLink::Announce() {
  m_announcePending = false;
  if (!m_active || m_rx.empty() || !m_events) return;
  ++m_depth;
  m_events->bytesArrived();
  --m_depth;
  // Bytes that came while the handler ran (a message box's own event loop)
  // get their own announcement.
  if (m_depth == 0 && m_announcePending) PostAnnounce();
}

void NetworkLink::PostAnnounce() {
  m_announcePending = false;
  if (m_announcePosted) return;
  m_announcePosted = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        m_announcePosted = false;
        if (!m_active) return;
        Pull();
        if (m_rx.empty()) return;
        if (m_depth > 0)
          m_announcePending = true;
        else
          Announce();
      },
      Qt::QueuedConnection);
}

void NetworkLink::OnBroken() {
  if (!m_active || m_stage == Stage::LookingUp || m_stage == Stage::Connecting) return;
  if (m_socket.state() == QAbstractSocket::ConnectedState) return;  // an error that left the connection up
  if (m_stage == Stage::Negotiating) {
    // A server that answered and then went away: what it sent is still the
    // board's. One that went away before answering was never ready.
    Pull();
    if (!m_codec.ComPortSettled()) {
      FailOpen(m_address.text() + ": the server closed the connection");
      return;
    }
    BecomeReady();
  }
  const std::string reason = m_socket.errorString().toStdString();
  // Whatever came before the break is still the board's: offer it first.
  Pull();
  if (m_depth > 0) {
    // Inside a send or a handler: end it once that has returned.
    QMetaObject::invokeMethod(
        this,
        [this, reason] {
          if (m_active && !m_rx.empty() && m_depth == 0) Announce();
          Lose(reason);
        },
        Qt::QueuedConnection);
    return;
  }
  if (!m_rx.empty()) Announce();
  Lose(reason);
}

void NetworkLink::Lose(const std::string& reason) {
  if (!m_active || m_lost) return;
  m_lost = true;
  m_active = false;
  m_rx.clear();
  m_held.clear();
  m_deadline.stop();
  m_negotiation.stop();
  m_stage = Stage::Ready;
  m_socket.abort();
  if (m_events) m_events->linkLost(reason.empty() ? "the connection was closed" : reason);
}

}  // namespace burnwell

#include "serial/network_link.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QMetaObject>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace burnwell {

namespace {

// A name lookup bounded in time. The resolver cannot be interrupted, so it
// runs on a thread of its own that finishes by itself when the answer comes
// too late; the result it writes is shared with it.
struct Lookup {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  QList<QHostAddress> addresses;
  QString error;
};

bool Resolve(const QString& host, int ms, QList<QHostAddress>& addresses, std::string& error) {
  QHostAddress literal;
  if (literal.setAddress(host)) {
    addresses = {literal};
    return true;
  }
  auto lookup = std::make_shared<Lookup>();
  std::thread([lookup, host] {
    const QHostInfo info = QHostInfo::fromName(host);
    std::lock_guard lock(lookup->mutex);
    lookup->addresses = info.addresses();
    if (info.error() != QHostInfo::NoError) lookup->error = info.errorString();
    lookup->finished = true;
    lookup->done.notify_all();
  }).detach();
  std::unique_lock lock(lookup->mutex);
  if (!lookup->done.wait_for(lock, std::chrono::milliseconds(ms), [&] { return lookup->finished; })) {
    error = "looking up " + host.toStdString() + " took too long";
    return false;
  }
  if (lookup->addresses.isEmpty()) {
    error = "unknown host " + host.toStdString() +
            (lookup->error.isEmpty() ? std::string() : " (" + lookup->error.toStdString() + ")");
    return false;
  }
  addresses = lookup->addresses;
  return true;
}

}  // namespace

NetworkLink::NetworkLink(NetworkAddress address, QObject* parent)
    : QObject(parent), m_address(std::move(address)), m_socket(this) {
  connect(&m_socket, &QTcpSocket::readyRead, this, &NetworkLink::OnReadyRead);
  connect(&m_socket, &QTcpSocket::disconnected, this, &NetworkLink::OnBroken);
  connect(&m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) { OnBroken(); });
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
  return "This port has no reset line (the server refused line control): reset the board by hand.";
}

int NetworkLink::TxWaiting() const { return m_active ? static_cast<int>(m_socket.bytesToWrite()) : 0; }

// ---- Open and close ---------------------------------------------------------------

void NetworkLink::SetActive(bool open) {
  if (m_active) Close(true);
  if (open) m_active = Open();
}

bool NetworkLink::Open() {
  m_openError.clear();
  m_rx.clear();
  m_codec = rfc2217::ClientCodec{};
  m_lost = false;
  m_announcePending = false;
  m_socket.abort();

  QElapsedTimer clock;
  clock.start();
  const auto left = [&] { return std::max(1, m_connectLimitMs - static_cast<int>(clock.elapsed())); };
  const QString host = QString::fromStdString(m_address.host);
  QList<QHostAddress> addresses;
  if (!Resolve(host, m_connectLimitMs, addresses, m_openError)) return false;

  m_opening = true;  // socket errors during the open are the open's own
  bool connected = false;
  for (const QHostAddress& a : addresses) {
    m_socket.connectToHost(a, m_address.port);
    if (m_socket.waitForConnected(left())) {
      connected = true;
      break;
    }
    const bool timedOut = m_socket.error() == QAbstractSocket::SocketTimeoutError ||
                          m_socket.state() != QAbstractSocket::UnconnectedState;
    m_openError = timedOut ? "no connection to " + m_address.text() + " within " +
                                 std::to_string(m_connectLimitMs / 1000) + " s"
                           : m_address.text() + ": " + m_socket.errorString().toStdString();
    m_socket.abort();
    if (clock.elapsed() >= m_connectLimitMs) break;
  }
  if (!connected) {
    m_opening = false;
    return false;
  }
  // The board's bytes go one by one at 19200 baud: no coalescing delay.
  m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);

  if (m_address.scheme == NetworkAddress::Rfc2217) {
    WriteRaw(m_codec.Greeting());
    // Servers answer the offers at once. Wait (briefly) for the answer to
    // COM-PORT-OPTION only: line-control commands go to a server that has
    // agreed to them. Data that arrives meanwhile is kept.
    QElapsedTimer wait;
    wait.start();
    while (!m_codec.ComPortSettled() && m_socket.state() == QAbstractSocket::ConnectedState &&
           wait.elapsed() < kNegotiationLimitMs) {
      if (m_socket.bytesAvailable() > 0 || m_socket.waitForReadyRead(kNegotiationLimitMs - static_cast<int>(wait.elapsed())))
        Pull();
    }
    if (m_socket.state() != QAbstractSocket::ConnectedState) {
      m_openError = m_address.text() + ": the server closed the connection";
      m_socket.abort();
      m_opening = false;
      return false;
    }
    if (m_codec.ComPortAgreed()) {
      WriteRaw(rfc2217::LineSettings19200_8N1());
      // A freshly opened port has DTR and RTS raised.
      WriteRaw(rfc2217::SetControl(rfc2217::kControlDtrOn));
      WriteRaw(rfc2217::SetControl(rfc2217::kControlRtsOn));
    }
  }
  m_socket.flush();
  m_opening = false;
  if (!m_rx.empty() || m_socket.bytesAvailable() > 0) PostAnnounce();
  return true;
}

void NetworkLink::Close(bool graceful) {
  m_active = false;
  m_rx.clear();
  m_announcePending = false;
  if (graceful && m_socket.state() == QAbstractSocket::ConnectedState) {
    if (HasResetLine()) {
      // As a local port: what is still queued is dropped, DTR and RTS fall.
      WriteRaw(rfc2217::PurgeData(rfc2217::kPurgeBoth));
      WriteRaw(rfc2217::SetControl(rfc2217::kControlDtrOff));
      WriteRaw(rfc2217::SetControl(rfc2217::kControlRtsOff));
    }
    m_socket.disconnectFromHost();  // sends what is written, then closes
    if (m_socket.state() != QAbstractSocket::UnconnectedState) m_socket.waitForDisconnected(500);
  }
  m_socket.abort();
}

// ---- Writing and reading -------------------------------------------------------------

void NetworkLink::WriteRaw(const rfc2217::Bytes& bytes) {
  // A connection that has just broken is reported from the event loop; what
  // is written until then goes nowhere.
  if (bytes.empty() || m_socket.state() != QAbstractSocket::ConnectedState) return;
  m_socket.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

void NetworkLink::SendString(const uint8_t* data, size_t size) {
  if (!m_active || size == 0) return;
  ++m_depth;
  if (m_address.scheme == NetworkAddress::Rfc2217) {
    rfc2217::Bytes out;
    rfc2217::EscapeData(data, size, out);
    WriteRaw(out);
  } else if (m_socket.state() == QAbstractSocket::ConnectedState) {
    m_socket.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  }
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
  if (!m_active || !HasResetLine()) return;
  const uint8_t value = line == ModemLine::DTR ? (on ? rfc2217::kControlDtrOn : rfc2217::kControlDtrOff)
                                               : (on ? rfc2217::kControlRtsOn : rfc2217::kControlRtsOff);
  WriteRaw(rfc2217::SetControl(value));
  m_socket.flush();
}

void NetworkLink::Purge() {
  if (!m_active) return;
  if (HasResetLine()) {
    WriteRaw(rfc2217::PurgeData(rfc2217::kPurgeBoth));
    m_socket.flush();
  }
  Pull();
  m_rx.clear();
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
  if (m_opening || !m_active) return;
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
  m_events->Serial1RxData();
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
  if (m_opening || !m_active) return;
  if (m_socket.state() == QAbstractSocket::ConnectedState) return;  // an error that left the connection up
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
  m_socket.abort();
  if (m_events) m_events->Serial1PortLost(reason.empty() ? "the connection was closed" : reason);
}

}  // namespace burnwell

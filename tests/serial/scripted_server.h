#pragma once
// A scripted TCP server on 127.0.0.1 for the network link's tests. It runs on
// a thread of its own (the link blocks the test's thread while it connects
// and negotiates), takes one client at a time, sends `greeting` to each on
// accept, records every byte the client sends, and sends what the test
// queues. Everything stops when the object goes.
#include <QTcpServer>
#include <QTcpSocket>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace burnwell::testing {

class ScriptedServer {
 public:
  using Bytes = std::vector<uint8_t>;

  explicit ScriptedServer(Bytes greeting = {}) : m_greeting(std::move(greeting)) {
    m_thread = std::thread([this] { Run(); });
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::seconds(5), [this] { return m_port != 0 || m_failed; });
  }
  ~ScriptedServer() {
    m_stop = true;
    m_thread.join();
  }
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  uint16_t port() const { return m_port; }
  // What clients have sent so far, all connections together.
  Bytes received() {
    std::lock_guard lock(m_mutex);
    return m_received;
  }
  void clearReceived() {
    std::lock_guard lock(m_mutex);
    m_received.clear();
  }
  int connections() {
    std::lock_guard lock(m_mutex);
    return m_connections;
  }
  // Sent to the client as soon as one is connected.
  void send(const Bytes& bytes) {
    std::lock_guard lock(m_mutex);
    m_outgoing.insert(m_outgoing.end(), bytes.begin(), bytes.end());
  }
  // Closes the client's connection once what is queued has been sent.
  void hangUp() { m_hangUp = true; }
  // Waits until at least `count` bytes have come in; false after `ms`.
  bool waitReceived(size_t count, int ms = 3000) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_received.size() >= count; });
  }

 private:
  void Run() {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
      std::lock_guard lock(m_mutex);
      m_failed = true;
      m_changed.notify_all();
      return;
    }
    {
      std::lock_guard lock(m_mutex);
      m_port = server.serverPort();
      m_changed.notify_all();
    }
    std::unique_ptr<QTcpSocket> client;
    while (!m_stop) {
      if (!client) {
        if (!server.waitForNewConnection(10)) continue;
        client.reset(server.nextPendingConnection());
        client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        {
          std::lock_guard lock(m_mutex);
          ++m_connections;
        }
        client->write(reinterpret_cast<const char*>(m_greeting.data()), static_cast<qint64>(m_greeting.size()));
        client->waitForBytesWritten(100);
      }
      Bytes out;
      {
        std::lock_guard lock(m_mutex);
        out.swap(m_outgoing);
      }
      if (!out.empty()) {
        client->write(reinterpret_cast<const char*>(out.data()), static_cast<qint64>(out.size()));
        client->waitForBytesWritten(100);
      }
      if (m_hangUp) {
        m_hangUp = false;
        client->disconnectFromHost();
        if (client->state() != QAbstractSocket::UnconnectedState) client->waitForDisconnected(200);
        client.reset();
        continue;
      }
      client->waitForReadyRead(5);
      const QByteArray got = client->readAll();
      if (!got.isEmpty()) {
        std::lock_guard lock(m_mutex);
        m_received.insert(m_received.end(), got.begin(), got.end());
        m_changed.notify_all();
      }
      if (client->state() == QAbstractSocket::UnconnectedState) client.reset();
    }
  }

  Bytes m_greeting;
  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_hangUp{false};
  std::atomic<uint16_t> m_port{0};
  bool m_failed = false;
  Bytes m_received;
  Bytes m_outgoing;
  int m_connections = 0;
};

}  // namespace burnwell::testing

#pragma once
// Tests of waiting without blocking: an address on 127.0.0.1 that never
// answers, and a meter of the event loop's longest stall.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace burnwell::testing {

// A listening socket on 127.0.0.1 whose queue is full answers no more
// handshakes: a connection to it neither succeeds nor fails, as to an address
// where nothing answers, until the link's time limit ends it.
class Blackhole {
 public:
  Blackhole() {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(m_listener, 0) != 0)
      return;
    socklen_t len = sizeof a;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &len);
    for (int i = 0; i < 4; ++i) {
      const int f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      ::connect(f, reinterpret_cast<sockaddr*>(&a), sizeof a);
      m_fillers.push_back(f);
    }
    m_port = ntohs(a.sin_port);
  }
  ~Blackhole() {
    for (int f : m_fillers) ::close(f);
    if (m_listener >= 0) ::close(m_listener);
  }
  Blackhole(const Blackhole&) = delete;
  Blackhole& operator=(const Blackhole&) = delete;
  uint16_t port() const { return m_port; }
  std::string address() const { return "rfc2217://127.0.0.1:" + std::to_string(m_port); }

 private:
  int m_listener = -1;
  std::vector<int> m_fillers;
  uint16_t m_port = 0;
};

// The longest time the event loop went without running a 5 ms timer.
class StallMeter {
 public:
  StallMeter() {
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      m_longest = std::max(m_longest, m_since.restart());
    });
    m_since.start();
    m_timer.start(5);
  }
  long long longestMs() const { return std::max(m_longest, m_since.elapsed()); }

 private:
  QTimer m_timer;
  QElapsedTimer m_since;
  long long m_longest = 0;
};

}  // namespace burnwell::testing

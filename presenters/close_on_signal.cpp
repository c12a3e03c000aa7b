#include "presenters/close_on_signal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace burnwell {

namespace {

constexpr std::array<int, 3> kSignals{SIGTERM, SIGINT, SIGHUP};

// A signal handler can reach nothing but process-wide state: the write end of
// the pipe that wakes the event loop. Set while a CloseOnSignal exists.
volatile sig_atomic_t g_wakeFd = -1;

void OnSignal(int) {
  const int saved = errno;
  const char byte = 1;
  if (g_wakeFd >= 0) {
    // A full pipe already holds a wake-up; nothing is lost by dropping this one.
    [[maybe_unused]] const ssize_t n = ::write(g_wakeFd, &byte, 1);
  }
  errno = saved;
}

}  // namespace

CloseOnSignal::CloseOnSignal(std::function<void()> close) : m_close(std::move(close)) {
  if (::pipe2(m_pipe.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
    // Without the pipe the signals keep their default action (the program
    // ends without saving), as before.
    m_pipe = {-1, -1};
    return;
  }
  g_wakeFd = m_pipe[1];
  m_notifier = std::make_unique<QSocketNotifier>(m_pipe[0], QSocketNotifier::Read);
  QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { onReadable(); });
  for (size_t i = 0; i < kSignals.size(); ++i) {
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESETHAND: a second signal, e.g. while a question box holds the
    // close, ends the program at once.
    sa.sa_flags = SA_RESTART | SA_RESETHAND;
    ::sigaction(kSignals[i], &sa, &m_previous[i]);
  }
}

CloseOnSignal::~CloseOnSignal() {
  if (m_pipe[0] < 0) return;
  for (size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &m_previous[i], nullptr);
  g_wakeFd = -1;
  m_notifier.reset();
  ::close(m_pipe[0]);
  ::close(m_pipe[1]);
}

void CloseOnSignal::onReadable() {
  char bytes[16];
  while (::read(m_pipe[0], bytes, sizeof bytes) > 0) {
  }
  if (m_close) m_close();
}

}  // namespace burnwell

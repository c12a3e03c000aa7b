// Turns SIGTERM, SIGINT and SIGHUP into an ordinary close of the main window,
// so that a session logout, Ctrl+C in a terminal or a script ending the
// program saves the settings just as the window's close button does.
#pragma once

#include <signal.h>

#include <QSocketNotifier>

#include <array>
#include <functional>
#include <memory>

namespace burnwell {

class CloseOnSignal {
 public:
  // `close` runs in the event loop, once per signal received. Only one
  // instance may exist at a time (the handlers are process-wide).
  explicit CloseOnSignal(std::function<void()> close);
  ~CloseOnSignal();  // restores the previous handlers
  CloseOnSignal(const CloseOnSignal&) = delete;
  CloseOnSignal& operator=(const CloseOnSignal&) = delete;

 private:
  void onReadable();

  std::function<void()> m_close;
  std::array<int, 2> m_pipe{-1, -1};
  std::unique_ptr<QSocketNotifier> m_notifier;
  std::array<struct sigaction, 3> m_previous{};
};

}  // namespace burnwell

#pragma once
// Time as the engines and the main window see it: timers that call back on
// the owner's thread, and a monotonic reading for durations. Nothing here
// blocks: a wait is a timer plus a state that goes on when it fires.
#include <functional>
#include <memory>
#include <string>

namespace burnwell {

class Timer {
 public:
  virtual ~Timer() = default;
  // (Re)starts the timer; a running timer starts its interval again.
  virtual void start(int intervalMs) = 0;
  virtual void stop() = 0;
  virtual bool active() const = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // A stopped timer that calls `onTimeout` after each interval (once, when
  // `singleShot`). The callback never runs inside another of this clock's
  // callbacks, and never after the timer is destroyed.
  virtual std::unique_ptr<Timer> createTimer(std::function<void()> onTimeout, bool singleShot) = 0;
  // Milliseconds on a monotonic clock.
  virtual long long nowMs() const = 0;
  // The time of day in the long time format (hours, minutes, seconds).
  virtual std::string TimeText() const = 0;
};

}  // namespace burnwell

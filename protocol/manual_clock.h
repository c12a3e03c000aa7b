#pragma once
// A clock in virtual time: nothing fires until time is moved on, and then
// every timer that falls due fires in time order. Tests, fuzzing, the
// benchmarks and the commands that run without an event loop use it. Time
// has microsecond resolution, so that a simulated serial line can be paced.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "protocol/clock.h"

namespace burnwell {

class ManualClock : public Clock {
 public:
  static constexpr long long kNever = -1;

  ManualClock() = default;
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;
  ~ManualClock() override {
    for (auto* t : m_timers) t->m_clock = nullptr;
  }

  std::unique_ptr<Timer> createTimer(std::function<void()> onTimeout, bool singleShot) override {
    auto t = std::make_unique<ManualTimer>(this, std::move(onTimeout), singleShot);
    m_timers.push_back(t.get());
    return t;
  }
  long long nowMs() const override { return m_nowUs / 1000; }
  std::string TimeText() const override { return timeText; }

  long long nowUs() const { return m_nowUs; }
  // Sets the time without firing anything (the caller fires what is due).
  void setNowUs(long long us) { m_nowUs = std::max(m_nowUs, us); }
  // When the next running timer falls due; kNever when none runs.
  long long nextDueUs() const {
    const ManualTimer* t = nextDue();
    return t ? t->m_dueUs : kNever;
  }
  // Fires the one timer that is due first, if it is due by now.
  bool fireOneDue() {
    ManualTimer* t = nextDue();
    if (!t || t->m_dueUs > m_nowUs) return false;
    if (t->m_single) {
      t->m_active = false;
    } else {
      t->m_dueUs += std::max(1LL, t->m_intervalUs);
      t->m_seq = ++m_seq;
    }
    auto fire = t->m_onTimeout;  // the callback may destroy the timer
    fire();
    return true;
  }
  // Moves time on by `ms`, firing what falls due on the way.
  void advance(long long ms) { advanceUs(ms * 1000); }
  void advanceUs(long long us) {
    const long long end = m_nowUs + us;
    for (long long due = nextDueUs(); due != kNever && due <= end; due = nextDueUs()) {
      m_nowUs = std::max(m_nowUs, due);
      fireOneDue();
    }
    m_nowUs = end;
  }
  // Jumps to the next timer and fires it; false when none runs.
  bool fireNext() {
    const long long due = nextDueUs();
    if (due == kNever) return false;
    m_nowUs = std::max(m_nowUs, due);
    return fireOneDue();
  }
  // Whether any timer runs.
  bool anyActive() const { return nextDue() != nullptr; }

  std::string timeText = "12:34:56";

 private:
  class ManualTimer : public Timer {
   public:
    ManualTimer(ManualClock* clock, std::function<void()> fn, bool single)
        : m_clock(clock), m_onTimeout(std::move(fn)), m_single(single) {}
    ~ManualTimer() override {
      if (m_clock) m_clock->forget(this);
    }
    void start(int intervalMs) override {
      m_intervalUs = std::max(0, intervalMs) * 1000LL;
      m_active = true;
      m_dueUs = (m_clock ? m_clock->m_nowUs : 0) + m_intervalUs;
      m_seq = m_clock ? ++m_clock->m_seq : 0;
    }
    void stop() override { m_active = false; }
    bool active() const override { return m_active; }

    ManualClock* m_clock;
    std::function<void()> m_onTimeout;
    bool m_single;
    bool m_active = false;
    long long m_intervalUs = 0;
    long long m_dueUs = 0;
    long long m_seq = 0;
  };

  ManualTimer* nextDue() const {
    ManualTimer* best = nullptr;
    for (auto* t : m_timers) {
      if (!t->m_active) continue;
      if (!best || t->m_dueUs < best->m_dueUs || (t->m_dueUs == best->m_dueUs && t->m_seq < best->m_seq)) best = t;
    }
    return best;
  }
  void forget(ManualTimer* t) { m_timers.erase(std::remove(m_timers.begin(), m_timers.end(), t), m_timers.end()); }

  std::vector<ManualTimer*> m_timers;
  long long m_nowUs = 0;
  long long m_seq = 0;
};

}  // namespace burnwell

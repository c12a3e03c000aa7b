#pragma once
// The controller's clock in a Qt program: Timer1 (100 ms, the start-up tick
// and the protocol watchdog) and Timer2 (1 s, the clock label) are QTimers
// on the user-interface thread that call Controller::Timer1Timer and
// Timer2Timer; Sleep blocks the thread without handling any event, as the
// controller's pauses require; TimeText is the locale's long time format.
#include <QObject>
#include <QTimer>

#include <string>

#include "protocol/clock.h"

namespace burnwell {

class Controller;

class QtClock : public QObject, public Clock {
  Q_OBJECT

 public:
  explicit QtClock(QObject* parent = nullptr);

  // The controller the timers drive; set once it exists (it takes the clock
  // in its constructor). Timer1 runs from the start, as the program's first
  // tick starts the start-up sequence.
  void Attach(Controller* controller);

  void Sleep(int ms) override;
  void SetTimer1(bool enabled) override;
  bool Timer1Enabled() const override { return m_timer1.isActive(); }
  void SetTimer2(bool enabled) override;
  std::string TimeText() const override;

  // The long time format without a time-zone name ("hours, minutes, seconds").
  static std::string FormatTime(const class QTime& time, const class QLocale& locale);

 private:
  Controller* m_controller = nullptr;
  QTimer m_timer1;
  QTimer m_timer2;
  bool m_inTimer1 = false;
};

}  // namespace burnwell

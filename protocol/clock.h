#pragma once
// Time as the controller sees it: blocking sleeps on the user-interface thread
// and the two timers. Timer1 (100 ms) is the start-up tick and the protocol
// watchdog; Timer2 (1 s) drives the clock label. The host calls
// Controller::Timer1Timer / Timer2Timer while a timer is enabled.
#include <string>

namespace burnwell {

class Clock {
 public:
  virtual ~Clock() = default;
  // Blocks the caller; no receive event or timer tick is handled meanwhile.
  virtual void Sleep(int ms) = 0;
  virtual void SetTimer1(bool enabled) = 0;
  virtual bool Timer1Enabled() const = 0;
  virtual void SetTimer2(bool enabled) = 0;
  // The time of day in the long time format (hours, minutes, seconds).
  virtual std::string TimeText() const = 0;
};

}  // namespace burnwell

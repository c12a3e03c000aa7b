#pragma once
// The clock in a Qt program: timers are QTimers on the user-interface thread;
// TimeText is the locale's long time format.
#include <QElapsedTimer>
#include <QObject>

#include <memory>
#include <string>

#include "protocol/clock.h"

class QTime;
class QLocale;

namespace burnwell {

class QtClock : public QObject, public Clock {
  Q_OBJECT

 public:
  explicit QtClock(QObject* parent = nullptr);

  std::unique_ptr<Timer> createTimer(std::function<void()> onTimeout, bool singleShot) override;
  long long nowMs() const override { return m_elapsed.elapsed(); }
  std::string TimeText() const override;

  // The long time format without a time-zone name ("hours, minutes, seconds").
  static std::string FormatTime(const QTime& time, const QLocale& locale);

 private:
  QElapsedTimer m_elapsed;
};

}  // namespace burnwell

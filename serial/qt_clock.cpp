#include "serial/qt_clock.h"

#include <QLocale>
#include <QTime>
#include <QTimer>

namespace burnwell {

namespace {

class QtTimer : public Timer {
 public:
  QtTimer(std::function<void()> onTimeout, bool singleShot) : m_onTimeout(std::move(onTimeout)) {
    m_timer.setSingleShot(singleShot);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      // A timeout that comes while this timer's previous one is still running
      // (inside a message box it opened) is dropped rather than nested.
      if (m_inCallback) return;
      m_inCallback = true;
      auto alive = m_alive;
      m_onTimeout();
      if (*alive) m_inCallback = false;
    });
  }
  ~QtTimer() override { *m_alive = false; }
  void start(int intervalMs) override { m_timer.start(intervalMs); }
  void stop() override { m_timer.stop(); }
  bool active() const override { return m_timer.isActive(); }

 private:
  QTimer m_timer;
  std::function<void()> m_onTimeout;
  bool m_inCallback = false;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace

QtClock::QtClock(QObject* parent) : QObject(parent) { m_elapsed.start(); }

std::unique_ptr<Timer> QtClock::createTimer(std::function<void()> onTimeout, bool singleShot) {
  return std::make_unique<QtTimer>(std::move(onTimeout), singleShot);
}

std::string QtClock::FormatTime(const QTime& time, const QLocale& locale) {
  QString format = locale.timeFormat(QLocale::LongFormat);
  // Drop the time-zone field (t, tt, ttt, tttt) and what separates it.
  QString out;
  bool quoted = false;
  for (qsizetype i = 0; i < format.size(); ++i) {
    const QChar c = format.at(i);
    if (c == u'\'') quoted = !quoted;
    if (!quoted && c == u't') continue;
    out += c;
  }
  return locale.toString(time, out.trimmed()).toStdString();
}

std::string QtClock::TimeText() const { return FormatTime(QTime::currentTime(), QLocale::system()); }

}  // namespace burnwell

#include "serial/qt_clock.h"

#include <QLocale>
#include <QThread>
#include <QTime>

#include "protocol/controller.h"

namespace burnwell {

QtClock::QtClock(QObject* parent) : QObject(parent) {
  m_timer1.setInterval(100);
  m_timer2.setInterval(1000);
  connect(&m_timer1, &QTimer::timeout, this, [this] {
    // A tick that comes while the previous one is still running (inside a
    // message box it opened) is dropped rather than nested.
    if (!m_controller || m_inTimer1) return;
    m_inTimer1 = true;
    m_controller->Timer1Timer();
    m_inTimer1 = false;
  });
  connect(&m_timer2, &QTimer::timeout, this, [this] {
    if (m_controller) m_controller->Timer2Timer();
  });
}

void QtClock::Attach(Controller* controller) {
  m_controller = controller;
  if (controller && controller->App.StartupPending) m_timer1.start();
}

void QtClock::Sleep(int ms) {
  if (ms > 0) QThread::msleep(static_cast<unsigned long>(ms));
}

void QtClock::SetTimer1(bool enabled) {
  // Starting a running timer leaves its interval alone; starting a stopped
  // one begins a fresh 100 ms.
  if (enabled == m_timer1.isActive()) return;
  if (enabled)
    m_timer1.start();
  else
    m_timer1.stop();
}

void QtClock::SetTimer2(bool enabled) {
  if (enabled == m_timer2.isActive()) return;
  if (enabled)
    m_timer2.start();
  else
    m_timer2.stop();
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

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QTime>
#include <QTimer>

#include "protocol/controller.h"
#include "serial/qt_clock.h"
#include "tests/support/fakes.h"

namespace burnwell {
namespace {

TEST(QtClock, LongTimeFormatHasNoTimeZone) {
  const QTime t(13, 2, 3);
  EXPECT_EQ(QtClock::FormatTime(t, QLocale(QLocale::English, QLocale::UnitedStates)), "1:02:03 PM");
  EXPECT_EQ(QtClock::FormatTime(t, QLocale(QLocale::German, QLocale::Germany)), "13:02:03");
}

TEST(QtClock, SleepHandlesNoEvents) {
  QtClock clock;
  bool ran = false;
  QTimer::singleShot(0, [&] { ran = true; });
  clock.Sleep(30);
  EXPECT_FALSE(ran);
  QCoreApplication::processEvents();
  EXPECT_TRUE(ran);
}

TEST(QtClock, TimersStartAndStop) {
  QtClock clock;  // no controller attached: the ticks go nowhere
  EXPECT_FALSE(clock.Timer1Enabled());
  clock.SetTimer1(true);
  EXPECT_TRUE(clock.Timer1Enabled());
  clock.SetTimer1(true);
  clock.SetTimer1(false);
  EXPECT_FALSE(clock.Timer1Enabled());
  clock.SetTimer2(true);
  clock.SetTimer2(false);
  EXPECT_FALSE(clock.TimeText().empty());
}

TEST(QtClock, Timer2DrivesTheControllersClockLabel) {
  testing::FakeLink link;
  testing::ScriptedOperator op;
  QtClock clock;
  Controller c(link, clock, op, "/tmp/burnwell-qtclock-test");
  c.App.StartupPending = false;
  clock.Attach(&c);
  EXPECT_FALSE(clock.Timer1Enabled());  // no start-up tick pending: Timer1 stays stopped
  clock.SetTimer2(true);
  QElapsedTimer t;
  t.start();
  while (c.View.timeLabel.empty() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_FALSE(c.View.timeLabel.empty());
  clock.SetTimer2(false);
}

}  // namespace
}  // namespace burnwell

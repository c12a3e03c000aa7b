#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QTime>

#include <functional>
#include <memory>

#include "presenters/controller.h"
#include "serial/qt_clock.h"
#include "tests/support/fakes.h"

namespace burnwell {
namespace {

// Runs the event loop until `done` holds or `limitMs` of real time passed.
bool SpinUntil(const std::function<bool()>& done, int limitMs = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

// Runs the event loop for `ms` of real time.
void SpinFor(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(QtClock, LongTimeFormatHasNoTimeZone) {
  const QTime t(13, 2, 3);
  EXPECT_EQ(QtClock::FormatTime(t, QLocale(QLocale::English, QLocale::UnitedStates)), "1:02:03 PM");
  EXPECT_EQ(QtClock::FormatTime(t, QLocale(QLocale::German, QLocale::Germany)), "13:02:03");
  QtClock clock;
  EXPECT_FALSE(clock.TimeText().empty());
}

TEST(QtClock, NowIsMonotonicMilliseconds) {
  QtClock clock;
  const long long a = clock.nowMs();
  SpinFor(30);
  const long long b = clock.nowMs();
  EXPECT_GE(a, 0);
  EXPECT_GE(b - a, 25);
  EXPECT_LT(b - a, 5000);
}

TEST(QtClock, TimerIsCreatedStoppedAndFiresOnlyFromTheEventLoop) {
  QtClock clock;
  int fired = 0;
  auto timer = clock.createTimer([&] { ++fired; }, true);
  EXPECT_FALSE(timer->active());
  timer->start(0);
  EXPECT_TRUE(timer->active());
  EXPECT_EQ(fired, 0);  // start never calls back by itself
  ASSERT_TRUE(SpinUntil([&] { return fired > 0; }));
  SpinFor(20);
  EXPECT_EQ(fired, 1);  // single shot: once
  EXPECT_FALSE(timer->active());
}

TEST(QtClock, RepeatingTimerFiresUntilStopped) {
  QtClock clock;
  int fired = 0;
  std::unique_ptr<Timer> timer;
  timer = clock.createTimer(
      [&] {
        if (++fired == 3) timer->stop();
      },
      false);
  timer->start(5);
  ASSERT_TRUE(SpinUntil([&] { return fired >= 3; }));
  EXPECT_FALSE(timer->active());
  SpinFor(30);
  EXPECT_EQ(fired, 3);
}

TEST(QtClock, StartOnARunningTimerRestartsItsInterval) {
  QtClock clock;
  int fired = 0;
  auto timer = clock.createTimer([&] { ++fired; }, true);
  QElapsedTimer since;
  timer->start(150);
  SpinFor(100);
  timer->start(150);  // again before it fell due: 150 ms from now
  since.start();
  ASSERT_TRUE(SpinUntil([&] { return fired > 0; }));
  EXPECT_EQ(fired, 1);
  EXPECT_GE(since.elapsed(), 140);
}

TEST(QtClock, StoppedOrDestroyedTimerNeverCallsBack) {
  QtClock clock;
  int fired = 0;
  auto stopped = clock.createTimer([&] { ++fired; }, true);
  auto destroyed = clock.createTimer([&] { ++fired; }, false);
  stopped->start(0);
  destroyed->start(0);
  stopped->stop();
  destroyed.reset();
  SpinFor(30);
  EXPECT_EQ(fired, 0);
}

TEST(QtClock, TimerMayDestroyItselfInItsCallback) {
  QtClock clock;
  int fired = 0;
  std::unique_ptr<Timer> timer;
  timer = clock.createTimer(
      [&] {
        ++fired;
        timer.reset();
      },
      false);
  timer->start(1);
  ASSERT_TRUE(SpinUntil([&] { return !timer; }));
  SpinFor(20);
  EXPECT_EQ(fired, 1);
}

// A callback that opens a message box runs a nested event loop; the timer's
// next timeouts must not run the callback again inside it.
TEST(QtClock, TimeoutDuringItsOwnCallbackIsDroppedNotNested) {
  QtClock clock;
  int depth = 0, maxDepth = 0, fired = 0;
  std::unique_ptr<Timer> timer;
  timer = clock.createTimer(
      [&] {
        ++fired;
        maxDepth = std::max(maxDepth, ++depth);
        if (fired == 1) SpinFor(60);  // the "message box"
        --depth;
        if (fired >= 3) timer->stop();
      },
      false);
  timer->start(5);
  ASSERT_TRUE(SpinUntil([&] { return fired >= 3; }));
  EXPECT_EQ(maxDepth, 1);
}

// The controller's start-up tick runs on the Qt clock: the first tick stops
// Timer1 (there is nothing pending here).
TEST(QtClock, DrivesTheControllersStartupTick) {
  testing::FakeLink link;
  testing::ScriptedOperator op;
  QtClock clock;
  Controller c(link, clock, op, "/tmp/burnwell-qtclock-test");
  c.Start();
  c.app().StartupPending = false;
  EXPECT_TRUE(c.Timer1Enabled());  // started by Start()
  EXPECT_TRUE(SpinUntil([&] { return !c.Timer1Enabled(); }));
  EXPECT_TRUE(op.messages.empty());
  EXPECT_FALSE(c.OperationRunning());
}

}  // namespace
}  // namespace burnwell

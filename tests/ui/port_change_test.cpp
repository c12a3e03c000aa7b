// The port dialog over the program's real Serial1 and clock: switching from
// one virtual board to another ends in "board connected", as a reset does.
#include <QLabel>
#include <QTest>

#include <QPushButton>

#include <cstdio>

#include "production/link_factory.h"
#include "serial/network_link.h"
#include "serial/qt_clock.h"
#include "tests/serial/blackhole.h"
#include "ui/serport.h"
#include "ui/widgets.h"
#include "window_fixture.h"

namespace burnwell::testing {
namespace {

TEST(PortChangeWindow, SwitchToAnotherVirtualBoardEndsInBoardConnected) {
  PortMap map;
  map.SetOverride(1, "virtual");
  map.SetOverride(2, "virtual");
  auto serial = MakeSerial1WithLinks(map).serial;
  QtClock clock;
  QTemporaryDir dir;
  auto window = std::make_unique<TProjFm>(*serial, clock, dir.path().toStdString());
  Controller& c = window->controller();
  c.app().StartupPending = false;
  const auto idle = [&] { return !c.OperationRunning() && !c.Timer1Enabled(); };

  ASSERT_TRUE(c.ports().ActivateSerialPort(1));
  c.commands().Reset1Click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return idle() && c.view().statusText == "R340-S board connected"; }, 5000));

  ModalAnswerer answers;
  answers.then([](QWidget* w) {
    auto* port = qobject_cast<TPortFm*>(w);
    ASSERT_NE(port, nullptr);
    port->PortEdit->setText("2");
    port->accept();
  });
  window->StatusLabel->setText("");
  QTest::mouseDClick(window->ComLabel, Qt::LeftButton);
  EXPECT_TRUE(answers.done());
  // The board is awaited for at most 1.9 s after the switch.
  ASSERT_TRUE(QTest::qWaitFor(idle, 5000));
  EXPECT_EQ(window->ComLabel->text().toStdString(), "COM 2");
  EXPECT_EQ(window->StatusLabel->text().toStdString(), "R340-S board connected");
  EXPECT_TRUE(answers.unexpected.empty()) << answers.unexpected.front().toStdString();
  window.reset();
  serial->SetActive(false);
}

// A board on another machine whose address does not answer: while the
// connection is tried the window goes on (the event loop never stalls), and
// Cancel gives the attempt up.
TEST(PortChangeWindow, UnreachableRemoteBoardKeepsTheWindowGoingAndCancelGivesUp) {
  Blackhole hole;
  ASSERT_NE(hole.port(), 0);
  PortMap map;
  map.SetOverride(1, hole.address());
  auto serial = MakeSerial1WithLinks(map).serial;
  QtClock clock;
  QTemporaryDir dir;
  auto window = std::make_unique<TProjFm>(*serial, clock, dir.path().toStdString());
  Controller& c = window->controller();
  c.app().StartupPending = false;
  window->show();

  StallMeter meter;
  ModalAnswerer answers;
  answers.then([](QWidget* w) {
    auto* port = qobject_cast<TPortFm*>(w);
    ASSERT_NE(port, nullptr);
    port->PortEdit->setText("1");
    port->accept();
  });
  QTest::mouseDClick(window->ComLabel, Qt::LeftButton);
  EXPECT_TRUE(answers.done());
  EXPECT_TRUE(serial->Connecting());
  EXPECT_EQ(window->ComLabel->text().toStdString(), "COM 1");
  QTest::qWait(1000);
  EXPECT_TRUE(serial->Connecting());
  ASSERT_TRUE(window->CanButt->isEnabled());
  QTest::mouseClick(window->CanButt, Qt::LeftButton);
  EXPECT_FALSE(serial->Active());
  EXPECT_EQ(window->ComLabel->text().toStdString(), "COM x");
  EXPECT_EQ(window->StatusLabel->text().toStdString(), "Ready");
  // Beyond the time limit nothing more comes: no loss, no failed reset.
  QTest::qWait(NetworkLink::kConnectLimitMs);
  EXPECT_TRUE(answers.unexpected.empty()) << answers.unexpected.front().toStdString();
  EXPECT_FALSE(c.OperationRunning());
  const long long stall = meter.longestMs();
  std::printf("longest event-loop stall of the window while connecting: %lld ms\n", stall);
  EXPECT_LT(stall, 500);
  window.reset();
}

}  // namespace
}  // namespace burnwell::testing

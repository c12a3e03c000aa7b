// SIGTERM, SIGINT and SIGHUP close the main window the way its close button
// does: the controller is asked first and the settings are saved.
#include <signal.h>

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include "presenters/close_on_signal.h"
#include "window_fixture.h"

namespace burnwell::testing {
namespace {

using CloseOnSignalTest = WindowFixture;

TEST_F(CloseOnSignalTest, EachSignalClosesTheWindowAndSavesTheSettings) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    window = std::make_unique<TProjFm>(link, clock, dir.path().toStdString());
    QFile::remove(dir.filePath("pro.dat"));
    c().startup().SettingsApplied = true;  // start-up has run
    window->show();
    QSignalSpy closed(window.get(), &TProjFm::mainWindowClosed);
    CloseOnSignal closer([this] { window->close(); });

    ASSERT_EQ(::raise(sig), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed.count() == 1; }, 2000));
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(QFile::exists(dir.filePath("pro.dat")));
  }
}

TEST_F(CloseOnSignalTest, AWindowWithUnsavedDataAsksFirstAndMayStayOpen) {
  window->show();
  QSignalSpy closed(window.get(), &TProjFm::mainWindowClosed);
  c().image().RomWords.assign(8, 0x3FFF);
  c().image().DataChanged = true;
  CloseOnSignal closer([this] { window->close(); });
  ModalAnswerer answers;
  answers.box(QMessageBox::Cancel);  // the save question

  ASSERT_EQ(::raise(SIGTERM), 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return answers.done(); }, 2000));
  QTest::qWait(20);
  ASSERT_EQ(answers.boxes.size(), 1u);
  EXPECT_TRUE(answers.boxes[0].text.startsWith("Data file has changed."));
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(closed.count(), 0);
}

TEST_F(CloseOnSignalTest, TheHandlersAreRestoredWhenItEnds) {
  struct sigaction before {};
  ::sigaction(SIGTERM, nullptr, &before);
  {
    CloseOnSignal closer([] {});
    struct sigaction during {};
    ::sigaction(SIGTERM, nullptr, &during);
    EXPECT_NE(during.sa_handler, before.sa_handler);
  }
  struct sigaction after {};
  ::sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
}  // namespace burnwell::testing

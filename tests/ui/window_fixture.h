#pragma once
// Helpers of the GUI tests: a main window over fake link and clock in a
// private program folder, and an answerer for modal boxes and dialogs.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "presenters/controller.h"
#include "tests/support/fakes.h"
#include "ui/prog40.h"

namespace burnwell::testing {

// What a modal message box showed.
struct SeenBox {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  QString details;  // the detailed text, shown on request
};

// Answers modal windows as they open, in order: each step gets the modal
// widget and closes it (a message box by one of its buttons, a dialog by
// accept/reject or whatever the step does).
class ModalAnswerer {
 public:
  using Step = std::function<void(QWidget*)>;

  ModalAnswerer() {
    m_timer.setInterval(5);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
    m_timer.start();
  }
  ~ModalAnswerer() { m_timer.stop(); }

  // The next message box is answered with `button`.
  void box(QMessageBox::StandardButton button) {
    m_steps.push_back([this, button](QWidget* w) {
      auto* mb = qobject_cast<QMessageBox*>(w);
      if (!mb) {
        ADD_FAILURE() << "expected a message box, got " << w->metaObject()->className();
        close(w);
        return;
      }
      boxes.push_back({mb->windowTitle(), mb->text(), mb->icon(), mb->standardButtons(), mb->detailedText()});
      if (QAbstractButton* b = mb->button(button))
        b->click();
      else
        ADD_FAILURE() << "the box has no such button";
    });
  }
  // The next modal window is handed to `step`, which must close it.
  void then(Step step) { m_steps.push_back(std::move(step)); }
  bool done() const { return m_steps.empty(); }

  std::vector<SeenBox> boxes;
  std::vector<QString> unexpected;

 private:
  static void close(QWidget* w) {
    if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    else w->close();
  }
  // Steps run from a zero-time timer of their own, never inside poll(): a step
  // may open another modal window (a message box from a dialog's OK), and
  // Qt does not fire the polling timer again while its own slot runs.
  void poll() {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || m_busy.count(w)) return;
    if (m_steps.empty()) {
      auto* mb = qobject_cast<QMessageBox*>(w);
      unexpected.push_back(w->windowTitle() + ": " + (mb ? mb->text() : QString()));
      close(w);
      return;
    }
    m_busy.insert(w);
    Step step = std::move(m_steps.front());
    m_steps.erase(m_steps.begin());
    QTimer::singleShot(0, &m_timer, [this, w, step = std::move(step)] {
      step(w);
      m_busy.erase(w);
    });
  }

  QTimer m_timer;
  std::vector<Step> m_steps;
  std::set<QWidget*> m_busy;  // windows whose step is running
};

// A main window over a fake link and clock, with its program folder in a
// temporary directory (closing writes the settings file there).
struct WindowFixture : ::testing::Test {
  WindowFixture() {
    window = std::make_unique<TProjFm>(link, clock, dir.path().toStdString());
    // Start-up has not begun; no operation under way.
  }
  Controller& c() { return window->controller(); }

  QTemporaryDir dir;
  FakeLink link;
  FakeClock clock;
  std::unique_ptr<TProjFm> window;
};

}  // namespace burnwell::testing

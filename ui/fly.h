#pragma once
// TFlyForm: the small always-on-top window with Program and Verify that stands
// in for the main window (Options > Fly Window, MPLAB Start, "/F").
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace burnwell {
class Controller;
}

class TFlyForm : public QWidget {
  Q_OBJECT
 public:
  explicit TFlyForm(burnwell::Controller& controller, QWidget* parent = nullptr);

  // Caption, buttons, status label and progress from the view state.
  void syncFromView();

  QPushButton* ProgButt = nullptr;
  QPushButton* VerfButt = nullptr;
  QLabel* StatusLabel = nullptr;
  QLabel* CountLabel = nullptr;  // Auto Program: passed and failed chips
  QProgressBar* ProgressBar = nullptr;

 signals:
  // A command ran from one of the buttons; the main window re-syncs.
  void commandRan();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  burnwell::Controller& m_controller;
};

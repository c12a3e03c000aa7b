#pragma once
// TOscCalFm: the calibration dialog: the OSCAL instruction and value, the
// bandgap bits, and a Read of the chip's own values.
#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

namespace burnwell {
class Controller;
}

namespace burnwell::ui {
class FilteredEdit;
}

class TOscCalFm : public QDialog {
  Q_OBJECT
 public:
  explicit TOscCalFm(burnwell::Controller& controller, QWidget* parent = nullptr);

  void syncFromModel();

  QFrame* MainPanel = nullptr;
  QLabel* InstructionLabel = nullptr;  // two hex digits, red bold
  QLabel* SourceLabel = nullptr;       // whose value the edit holds: "Image: 48 (shown)" over "Chip: not read"
  burnwell::ui::FilteredEdit* OscEdit = nullptr;
  QLabel* BGlabel = nullptr;
  burnwell::ui::FilteredEdit* BGedit = nullptr;
  QPushButton* OKbutt = nullptr;
  QPushButton* CancelButt = nullptr;
  QPushButton* ReadButt = nullptr;
  QPushButton* HelpButt = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void OKbuttClick();

  burnwell::Controller& m_controller;
};

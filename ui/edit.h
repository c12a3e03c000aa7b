#pragma once
// TEditFm: "Chip Editor", which chips of the chip file the selector offers.
#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;

namespace burnwell {
class Controller;
}

class TEditFm : public QDialog {
  Q_OBJECT
 public:
  explicit TEditFm(burnwell::Controller& controller, QWidget* parent = nullptr);

  // Rebuild the grid from the model's rows (the header is the table's own).
  void syncFromModel();

  QTableWidget* ChipGrid = nullptr;
  QLabel* RefusalLabel = nullptr;  // why the file cannot be edited safely, when so
  QPushButton* CloseButt = nullptr;
  QPushButton* HelpButt = nullptr;

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  burnwell::Controller& m_controller;
};

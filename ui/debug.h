#pragma once
// TDebugFm: "DEBUG Vector", the GOTO target of an 18F chip's debug vector.
#include <QDialog>

class QPushButton;

namespace burnwell {
class Controller;
}

namespace burnwell::ui {
class FilteredEdit;
}

class TDebugFm : public QDialog {
  Q_OBJECT
 public:
  explicit TDebugFm(burnwell::Controller& controller, QWidget* parent = nullptr);

  void syncFromModel();

  burnwell::ui::FilteredEdit* DbEdit = nullptr;
  QPushButton* OKButt = nullptr;
  QPushButton* CancelButt = nullptr;
  QPushButton* HelpButt = nullptr;

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  burnwell::Controller& m_controller;
};

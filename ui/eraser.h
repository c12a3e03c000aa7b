#pragma once
// TEraseFm: "Erase", the choice between an erase check and a full erase.
#include <QDialog>

class QPushButton;
class QRadioButton;

namespace burnwell {
class Controller;
}

class TEraseFm : public QDialog {
  Q_OBJECT
 public:
  explicit TEraseFm(burnwell::Controller& controller, QWidget* parent = nullptr);

  void syncFromModel();

  QRadioButton* Echeck = nullptr;
  QRadioButton* Echip = nullptr;
  QPushButton* OKButt = nullptr;
  QPushButton* CancelButt = nullptr;
  QPushButton* HelpButt = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  burnwell::Controller& m_controller;
};

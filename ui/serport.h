#pragma once
// TPortFm: "Serial Port Change", the one-digit port number.
#include <QDialog>

class QLabel;
class QPushButton;

namespace burnwell {
class BoardLink;
class Controller;
}

namespace burnwell::ui {
class FilteredEdit;
}

class TPortFm : public QDialog {
  Q_OBJECT
 public:
  TPortFm(burnwell::Controller& controller, burnwell::BoardLink& link, QWidget* parent = nullptr);

  void syncFromModel();

  burnwell::ui::FilteredEdit* PortEdit = nullptr;
  QLabel* DeviceLabel = nullptr;  // which device the digit stands for
  QPushButton* OKButt = nullptr;
  QPushButton* CancelButt = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void OKButtClick();
  void showDevice();

  burnwell::Controller& m_controller;
  burnwell::BoardLink& m_link;
};

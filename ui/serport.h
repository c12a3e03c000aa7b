#pragma once
// TPortFm: "Serial Port Change", the one-digit port number, with the
// machine's serial devices listed around it: what each number 1..9 stands
// for, and the devices no number reaches.
#include <QDialog>

#include <functional>

#include "serial/port_doctor.h"

class QLabel;
class QPushButton;
class QTreeWidget;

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
  // Scans the devices again (ReportSource) and fills the list.
  void refreshList();

  burnwell::ui::FilteredEdit* PortEdit = nullptr;
  QLabel* DeviceLabel = nullptr;  // which device the digit stands for
  QPushButton* OKButt = nullptr;
  QPushButton* CancelButt = nullptr;
  QTreeWidget* PortList = nullptr;  // numbers 1..9, then the devices without one
  QLabel* HintLabel = nullptr;      // cause and fix for the digit's device

  // Where the list comes from (the port doctor); unset: the link's device names only.
  std::function<burnwell::ports::Report()> ReportSource;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void OKButtClick();
  void showDevice();

  burnwell::Controller& m_controller;
  burnwell::BoardLink& m_link;
  burnwell::ports::Report m_report;
};

#pragma once
// The port dialog's flow (TPortFm) and the port commands: opening a port by
// its number (with the port error box and its details), turning the serial
// port off and on, the board's reset line and its polarity.
#include <functional>
#include <string>

#include "presenters/dialog_models.h"

namespace burnwell {

class Controller;

class PortPresenter {
 public:
  explicit PortPresenter(Controller& c) : m_c(c) {}
  PortPresenter(const PortPresenter&) = delete;
  PortPresenter& operator=(const PortPresenter&) = delete;

  // What the dialog edits.
  PortDialogModel& dialog() { return m_dialog; }
  const PortDialogModel& dialog() const { return m_dialog; }
  // The details of the port error box: what is known about port n and how
  // to fix it (set by the program; unset: no details).
  void SetDiagnosis(std::function<std::string(int port)> diagnosis) { m_diagnosis = std::move(diagnosis); }

  bool ActivateSerialPort(int port);
  void SetProgrammerReset(bool level);
  void ResetSerial(bool showReady);
  void ResetProgrammer();  // the reset pulse, then the board's identification
  void SerialOff1Click();
  void Port1Click();
  bool PortDialogOkClick();      // the port dialog's OK: false keeps it open
  bool PortDialogKey(char key);  // the port edit's key filter: false drops the key
  void Positive1Click();
  void Negative1Click();

 private:
  Controller& m_c;
  PortDialogModel m_dialog;
  std::function<std::string(int port)> m_diagnosis;
};

}  // namespace burnwell

// Controller: port management and the board's reset line (DTR), and the way
// back to idle after every board exchange.
#include <string>

#include "app/controller.h"

namespace burnwell {

bool Controller::ActivateSerialPort(int port) {
  bool ok = false;
  if (port >= 1 && port <= 9) {
    Serial1.SetPort(port);  // closes a port open on another number
    Serial1.SetActive(true);
    ok = Serial1.Active();
  }
  if (ok) {
    View.comLabel = "COM " + std::to_string(port);
    View.comHint = true;
    Changed(kAreaLabels);
    return true;
  }
  Op.MessageWithDetails(MsgKind::Error, MsgButtons::Ok, kPortProblem, PortDiagnosis ? PortDiagnosis(port) : "");
  // A number refused before anything changed leaves an open port open: the
  // label keeps showing it rather than claiming that no port is open.
  if (Serial1.Active()) {
    View.comLabel = "COM " + std::to_string(Serial1.Port());
    View.comHint = true;
  } else {
    View.comLabel = "COM x";
    View.comHint = false;
  }
  Changed(kAreaLabels);
  Op.Refresh();
  return false;
}

void Controller::SetProgrammerReset(bool level) {
  if (!Serial1.Active() || !Serial1.MissingResetLine().empty()) return;
  Serial1.SetModemLine(ModemLine::DTR, level);
}

void Controller::ResetSerial(bool showReady) { m_engine.stop(showReady); }

void Controller::ResetProgrammer() { Board().beginReset(); }

void Controller::SerialOff1Click() {
  if (Serial1.Active()) {
    Serial1.SetActive(false);
    View.serialOffCaption = "Turn Serial &On";
    View.comGreyed = true;
    View.comHint = false;
    Changed(kAreaCommands | kAreaLabels);
    return;
  }
  View.serialOffCaption = "Turn Serial &Off";
  Changed(kAreaCommands);
  if (!ActivateSerialPort(Serial1.Port())) return;
  // After 200 ms a 200 ms pulse resets the board, which then identifies
  // itself; silence reports a failed reset.
  Board().beginPortOpened(200, 200);
  View.comGreyed = false;
  View.comHint = true;
  Changed(kAreaLabels);
}

bool Controller::PortDialogKey(char key) {
  return (key >= '0' && key <= '9') || key == 8 || key == 13;
}

bool Controller::PortDialogOkClick() {
  if (PortDialog.text.empty()) {
    Error("Invalid port value");
    return false;
  }
  return true;
}

void Controller::Port1Click() {
  if (OperationRunning() || Timer1Enabled()) return;
  const int current = Serial1.Port();
  PortDialog.text = current < 1 ? std::string() : std::to_string(current);
  if (Op.ShowPortDialog()) {
    const std::string& t = PortDialog.text;
    int port = -1;
    if (t.size() == 1 && t[0] >= '0' && t[0] <= '9') port = t[0] - '0';
    // The board resets as the port opens; after 500 ms the line goes to
    // its idle level and the board's identification is awaited.
    if (ActivateSerialPort(port)) Board().beginPortOpened(500, 0);
  }
  Op.Refresh();
}

void Controller::Positive1Click() {
  const bool positive = !View[Ctl::Positive1].checked;
  View[Ctl::Positive1].checked = positive;
  View[Ctl::Negative1].checked = !positive;
  App.ResetPositive = positive;
  App.ResetIdleLevel = positive;
  Changed(kAreaCommands);
  Reset1Click();
}

void Controller::Negative1Click() {
  const bool negative = !View[Ctl::Negative1].checked;
  View[Ctl::Negative1].checked = negative;
  View[Ctl::Positive1].checked = !negative;
  App.ResetPositive = !negative;
  App.ResetIdleLevel = !negative;
  Changed(kAreaCommands);
  Reset1Click();
}

}  // namespace burnwell

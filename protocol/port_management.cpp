// Controller: port management and the board's reset line (DTR), and the way
// back to idle after every board exchange.
#include <string>

#include "protocol/controller.h"

namespace burnwell {

namespace {
constexpr const char* kPortProblem = "There appears to be a problem accessing the COM Port";
}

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
  Error(kPortProblem);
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
  if (!Serial1.Active()) return;
  // A port without a reset line (raw TCP): the user resets the board; told
  // once per pulse, when the line would leave its idle level.
  if (const std::string missing = Serial1.MissingResetLine(); !missing.empty()) {
    if (level != App.ResetIdleLevel) Error(missing);
    return;
  }
  Serial1.SetModemLine(ModemLine::DTR, level);
}

void Controller::ResetSerial(bool showReady) {
  StopTimer1();
  ResetPending = true;

  for (Ctl c : {Ctl::ChipSelect, Ctl::ButtonPanel, Ctl::MenuFile, Ctl::MenuProgrammer, Ctl::MenuOptions,
                Ctl::MenuHelp, Ctl::ProgButt, Ctl::LoadButt})
    View[c].enabled = true;

  View.progressPos = 0;
  View.flyProgressPos = 0;

  ProtocolState = 0;
  RxBuffer.clear();
  WatchdogTicks = 0;
  CancelRequested = false;
  RxError = false;
  BlankFlags = 0;
  ChipIdRequest = false;
  FusesPending = false;
  VerifyBeforeConfig = false;
  ProbeSent = false;

  if (App.AutoProgramOn) {
    // Leaving the Auto Program loop by any road gives the fly window its
    // Program and Verify buttons back.
    View.flyButtonsVisible = true;
    View.flyStatusVisible = false;
    View.flyStatusText.clear();
  }
  App.AutoProgramOn = false;
  View[Ctl::AutoProgram].checked = false;
  View.autoLabel.clear();
  OscCal.panelEnabled = true;
  View[Ctl::ICSPMode1].enabled = true;

  if (showReady) View.statusText = "Ready";
  Changed(kAreaCommands | kAreaProgress | kAreaLabels | kAreaStatus | kAreaFly | kAreaDialogs);

  Serial1.AbortRx();
}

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
  Clk.Sleep(200);
  SetProgrammerReset(!App.ResetIdleLevel);
  Clk.Sleep(200);
  SetProgrammerReset(App.ResetIdleLevel);
  // The pulse resets the board, which then identifies itself: wait for that
  // in the idle state, where the identification is recognised, with a reset
  // outstanding so that silence reports a failed reset.
  ProtocolState = 0;
  ResetPending = true;
  StartTimer1();
  DisableUserButtons();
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
  if (Clk.Timer1Enabled()) return;
  const int current = Serial1.Port();
  PortDialog.text = current < 1 ? std::string() : std::to_string(current);
  if (Op.ShowPortDialog()) {
    const std::string& t = PortDialog.text;
    int port = -1;
    if (t.size() == 1 && t[0] >= '0' && t[0] <= '9') port = t[0] - '0';
    if (ActivateSerialPort(port)) {
      Clk.Sleep(500);
      SetProgrammerReset(App.ResetIdleLevel);
      StartTimer1();
      DisableUserButtons();
    }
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

void Controller::Serial1PortLost(const std::string& reason) {
  // The link has closed the port. Whatever was under way ends here; the user
  // can reopen the port with Turn Serial On once the board is back.
  const bool busy = Clk.Timer1Enabled() || ProtocolState != 0;
  ResetSerial(true);
  ResetPending = false;
  View.comLabel = "COM x";
  View.comHint = false;
  View.comGreyed = false;
  View.serialOffCaption = "Turn Serial &On";
  Changed(kAreaLabels | kAreaCommands);
  if (App.QuickMode) {
    CloseMainWindow();
    return;
  }
  std::string text = "The connection to the programmer board was lost";
  if (!reason.empty()) text += " (" + reason + ")";
  text += busy ? ".\r\rThe operation was stopped and the port closed." : ".\r\rThe port was closed.";
  text += "\rCheck the cable and the board, then use Turn Serial On or Port.";
  Error(text);
}

}  // namespace burnwell

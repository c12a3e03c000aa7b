// The port dialog, the serial port and the board's reset line.
#include "presenters/port_presenter.h"

#include <string>

#include "presenters/board_commands_presenter.h"
#include "presenters/view_state.h"
#include "production/app_state.h"
#include "protocol/engine.h"
#include "serial/port_map.h"
#include "session/questions.h"

namespace burnwell {

std::string PortPresenter::PortLabel(int port) {
  return port == kVirtualBoardPort ? std::string("Virtual") : "COM " + std::to_string(port);
}

bool PortPresenter::ActivateSerialPort(int port) {
  bool ok = false;
  if (port >= 1 && port <= 9) m_devicePort = port;
  if ((port >= 1 && port <= 9) || port == kVirtualBoardPort) {
    m_ctx.Serial1.SetPort(port);  // closes a port open on another number
    m_ctx.Serial1.SetActive(true);
    ok = m_ctx.Serial1.Active();
  }
  if (ok) {
    m_view.comLabel = PortLabel(port);
    m_view.comHint = true;
    m_window.Changed(kAreaLabels);
    return true;
  }
  // The details end with the way to go on without hardware.
  std::string details = m_diagnosis ? m_diagnosis(port) : "";
  if (m_diagnosis && port != kVirtualBoardPort)
    details += (details.empty() ? "" : "\n\n") + std::string(kVirtualBoardHint);
  m_ctx.Op.MessageWithDetails(MsgKind::Error, MsgButtons::Ok, kPortProblem, details);
  // A number refused before anything changed leaves an open port open: the
  // label keeps showing it rather than claiming that no port is open.
  if (m_ctx.Serial1.Active()) {
    m_view.comLabel = PortLabel(m_ctx.Serial1.Port());
    m_view.comHint = true;
  } else {
    m_view.comLabel = "COM x";
    m_view.comHint = false;
  }
  m_window.Changed(kAreaLabels);
  m_ctx.Op.Refresh();
  return false;
}

void PortPresenter::SetProgrammerReset(bool level) {
  if (!m_ctx.Serial1.Active() || !m_ctx.Serial1.MissingResetLine().empty()) return;
  m_ctx.Serial1.SetModemLine(ModemLine::DTR, level);
}

void PortPresenter::ResetSerial(bool showReady) { m_guard.StopEngine(showReady); }

void PortPresenter::ResetProgrammer() { m_guard.Board().beginReset(); }

void PortPresenter::SerialOff1Click() {
  if (m_ctx.Serial1.Active()) {
    m_ctx.Serial1.SetActive(false);
    m_view.serialOffCaption = "Turn Serial &On";
    m_view.comGreyed = true;
    m_view.comHint = false;
    m_window.Changed(kAreaCommands | kAreaLabels);
    return;
  }
  m_view.serialOffCaption = "Turn Serial &Off";
  m_window.Changed(kAreaCommands);
  if (!ActivateSerialPort(m_ctx.Serial1.Port())) return;
  // After 200 ms a 200 ms pulse resets the board, which then identifies
  // itself; silence reports a failed reset.
  m_guard.Board().beginPortOpened(200, 200);
  m_view.comGreyed = false;
  m_view.comHint = true;
  m_window.Changed(kAreaLabels);
}

bool PortPresenter::PortDialogKey(char& key) {
  if (key == 'v') key = 'V';
  return (key >= '0' && key <= '9') || key == 'V' || key == 8 || key == 13;
}

bool PortPresenter::PortDialogOkClick() {
  if (m_dialog.text.empty()) {
    m_window.Error("Invalid port value");
    return false;
  }
  return true;
}

void PortPresenter::Port1Click() {
  if (m_guard.OperationRunning() || m_guard.Timer1Enabled()) return;
  const int current = m_ctx.Serial1.Port();
  m_dialog.text = current == kVirtualBoardPort ? std::string(kVirtualBoardKey)
                  : current < 1                ? std::string()
                                               : std::to_string(current);
  if (m_ctx.Op.ShowPortDialog()) {
    const std::string& t = m_dialog.text;
    int port = -1;
    if (t.size() == 1 && t[0] >= '0' && t[0] <= '9') port = t[0] - '0';
    if (t == kVirtualBoardKey) port = kVirtualBoardPort;
    // The board resets as the port opens; after 500 ms the line goes to
    // its idle level and the board's identification is awaited.
    if (ActivateSerialPort(port)) m_guard.Board().beginPortOpened(500, 0);
  }
  m_ctx.Op.Refresh();
}

void PortPresenter::Positive1Click() {
  const bool positive = !m_view[Ctl::Positive1].checked;
  m_view[Ctl::Positive1].checked = positive;
  m_view[Ctl::Negative1].checked = !positive;
  m_app.ResetPositive = positive;
  m_app.ResetIdleLevel = positive;
  m_window.Changed(kAreaCommands);
  m_commands.Reset1Click();
}

void PortPresenter::Negative1Click() {
  const bool negative = !m_view[Ctl::Negative1].checked;
  m_view[Ctl::Negative1].checked = negative;
  m_view[Ctl::Positive1].checked = !negative;
  m_app.ResetPositive = !negative;
  m_app.ResetIdleLevel = !negative;
  m_window.Changed(kAreaCommands);
  m_commands.Reset1Click();
}

}  // namespace burnwell

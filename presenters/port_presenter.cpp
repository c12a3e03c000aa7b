// The port dialog, the serial port and the board's reset line.
#include "presenters/port_presenter.h"

#include <string>
#include "presenters/controller.h"

namespace burnwell {

bool PortPresenter::ActivateSerialPort(int port) {
  bool ok = false;
  if (port >= 1 && port <= 9) {
    m_c.m_ctx.Serial1.SetPort(port);  // closes a port open on another number
    m_c.m_ctx.Serial1.SetActive(true);
    ok = m_c.m_ctx.Serial1.Active();
  }
  if (ok) {
    m_c.View.comLabel = "COM " + std::to_string(port);
    m_c.View.comHint = true;
    m_c.Changed(kAreaLabels);
    return true;
  }
  m_c.m_ctx.Op.MessageWithDetails(MsgKind::Error, MsgButtons::Ok, kPortProblem, m_diagnosis ? m_diagnosis(port) : "");
  // A number refused before anything changed leaves an open port open: the
  // label keeps showing it rather than claiming that no port is open.
  if (m_c.m_ctx.Serial1.Active()) {
    m_c.View.comLabel = "COM " + std::to_string(m_c.m_ctx.Serial1.Port());
    m_c.View.comHint = true;
  } else {
    m_c.View.comLabel = "COM x";
    m_c.View.comHint = false;
  }
  m_c.Changed(kAreaLabels);
  m_c.m_ctx.Op.Refresh();
  return false;
}

void PortPresenter::SetProgrammerReset(bool level) {
  if (!m_c.m_ctx.Serial1.Active() || !m_c.m_ctx.Serial1.MissingResetLine().empty()) return;
  m_c.m_ctx.Serial1.SetModemLine(ModemLine::DTR, level);
}

void PortPresenter::ResetSerial(bool showReady) { m_c.m_engine.stop(showReady); }

void PortPresenter::ResetProgrammer() { m_c.Board().beginReset(); }

void PortPresenter::SerialOff1Click() {
  if (m_c.m_ctx.Serial1.Active()) {
    m_c.m_ctx.Serial1.SetActive(false);
    m_c.View.serialOffCaption = "Turn Serial &On";
    m_c.View.comGreyed = true;
    m_c.View.comHint = false;
    m_c.Changed(kAreaCommands | kAreaLabels);
    return;
  }
  m_c.View.serialOffCaption = "Turn Serial &Off";
  m_c.Changed(kAreaCommands);
  if (!ActivateSerialPort(m_c.m_ctx.Serial1.Port())) return;
  // After 200 ms a 200 ms pulse resets the board, which then identifies
  // itself; silence reports a failed reset.
  m_c.Board().beginPortOpened(200, 200);
  m_c.View.comGreyed = false;
  m_c.View.comHint = true;
  m_c.Changed(kAreaLabels);
}

bool PortPresenter::PortDialogKey(char key) {
  return (key >= '0' && key <= '9') || key == 8 || key == 13;
}

bool PortPresenter::PortDialogOkClick() {
  if (m_dialog.text.empty()) {
    m_c.Error("Invalid port value");
    return false;
  }
  return true;
}

void PortPresenter::Port1Click() {
  if (m_c.OperationRunning() || m_c.Timer1Enabled()) return;
  const int current = m_c.m_ctx.Serial1.Port();
  m_dialog.text = current < 1 ? std::string() : std::to_string(current);
  if (m_c.m_ctx.Op.ShowPortDialog()) {
    const std::string& t = m_dialog.text;
    int port = -1;
    if (t.size() == 1 && t[0] >= '0' && t[0] <= '9') port = t[0] - '0';
    // The board resets as the port opens; after 500 ms the line goes to
    // its idle level and the board's identification is awaited.
    if (ActivateSerialPort(port)) m_c.Board().beginPortOpened(500, 0);
  }
  m_c.m_ctx.Op.Refresh();
}

void PortPresenter::Positive1Click() {
  const bool positive = !m_c.View[Ctl::Positive1].checked;
  m_c.View[Ctl::Positive1].checked = positive;
  m_c.View[Ctl::Negative1].checked = !positive;
  m_c.App.ResetPositive = positive;
  m_c.App.ResetIdleLevel = positive;
  m_c.Changed(kAreaCommands);
  m_c.commands().Reset1Click();
}

void PortPresenter::Negative1Click() {
  const bool negative = !m_c.View[Ctl::Negative1].checked;
  m_c.View[Ctl::Negative1].checked = negative;
  m_c.View[Ctl::Positive1].checked = !negative;
  m_c.App.ResetPositive = !negative;
  m_c.App.ResetIdleLevel = !negative;
  m_c.Changed(kAreaCommands);
  m_c.commands().Reset1Click();
}

}  // namespace burnwell

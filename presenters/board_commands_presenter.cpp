// The board commands of the window: Program, Read, Verify, Blank, Read Chip
// Info, Cancel, Reset Programmer, the Protocol query, the Auto Program
// production loop and the board model entries.
#include "presenters/board_commands_presenter.h"

#include <string>

#include "presenters/controller.h"
#include "session/board_session.h"

namespace burnwell {

namespace {

Ctl ModelEntry(int model) { return static_cast<Ctl>(static_cast<int>(Ctl::Model0) + model); }

}  // namespace

// ---- Program ------------------------------------------------------------------------

void BoardCommandsPresenter::ProgButtClick() {
  if (m_c.OperationRunning()) return;
  ProgramCommand();
}

void BoardCommandsPresenter::ProgramCommand() {
  // Also the Auto Program loop's step once a chip sits in the socket: the
  // loop waits where it is when this stops before the board is contacted.
  m_c.LastOutcome.reset();
  const auto stop = [this](const std::string& text = {}) {
    m_c.Refuse(Operation::Program, text);
    if (m_c.App.QuickMode) m_c.CloseMainWindow();
  };
  if (!m_c.CheckButtonsAllow(true)) {
    m_c.Refuse(Operation::Program);
    return;
  }
  if (m_c.Image.empty()) {
    m_c.Info(kNothingToProgram);
    stop(kNothingToProgram);
    return;
  }
  if (m_c.App.AutoUpdateFiles && !m_c.files().LoadMultipleHexFiles()) {
    stop();
    return;
  }
  // Data the chip has no room for is left out only when the user agrees:
  // once for an Auto Program loop, whose chips all take the same files.
  const HexBeyond beyond = m_c.Document.Beyond();
  if (beyond.any() && !(m_c.App.AutoProgramOn && m_beyondAgreedForLoop)) {
    if (m_c.m_ctx.Op.AskNow(DataBeyondChipQuestion(BeyondText(beyond, m_c.Chip))) != MsgAnswer::Yes) {
      stop();
      return;
    }
    m_beyondAgreedForLoop = m_c.App.AutoProgramOn;
  }
  // The questions every front asks before programming; they also set the
  // programming extents.
  QuestionId asked = QuestionId::Notice;
  if (const auto stopped = CheckFirst(Operation::Program, &asked)) {
    // A cancelled calibration question leaves a one-shot run's window open.
    if (asked == QuestionId::CalibrationWordOdd) m_c.Refuse(Operation::Program);
    else stop(*stopped);
    return;
  }
  m_c.SetProgressMax(m_c.Chip.ROMsize);
  m_c.production().keptEeprom().reset();
  if (KeepsEeprom(m_c.App.KeepEeprom, m_c.Chip)) {
    m_c.StartKeepEepromRead();
    return;
  }
  m_c.StartOperation(Operation::Program,
                     [this](Engine& e) { return e.beginProgram(m_c.Chip, m_c.ChipSelectText(), m_c.Image); });
}

std::optional<std::string> BoardCommandsPresenter::CheckFirst(Operation op, QuestionId* asked) {
  PreStartFront front;
  front.ask = [this, asked](const Question& q) {
    if (asked) *asked = q.id;
    return m_c.m_ctx.Op.AskNow(q);
  };
  front.editFuses = [this] { m_c.fuses().FuseButtClick(); };
  front.imageChanged = [this] {
    m_c.codeView().CreateCodeData();
    m_c.Changed(kAreaCodeView);
  };
  return CheckBeforeStart(op, m_c.Chip, m_c.Image, front);
}

// ---- Read, Verify, Blank ----------------------------------------------------------

void BoardCommandsPresenter::ReadButtClick() {
  if (!m_c.BeginCommand(Operation::Read, true)) return;
  if (m_c.Image.DataChanged) {
    const MsgAnswer a = m_c.m_ctx.Op.AskNow(DataChangedQuestion());
    if (a == MsgAnswer::Cancel) {
      m_c.Refuse(Operation::Read);
      return;
    }
    if (a == MsgAnswer::Yes) m_c.files().SaveButtClick();
    // A save that did not happen keeps the work.
    if (a == MsgAnswer::Yes && m_c.Image.DataChanged) {
      m_c.Refuse(Operation::Read);
      return;
    }
  }
  m_c.files().ResetCodeMemory(false, true);
  m_c.SetCaption();
  m_c.SetProgressMax(m_c.Chip.ROMsize);
  m_c.StartOperation(Operation::Read,
                     [this](Engine& e) { return e.beginRead(m_c.Chip, m_c.ChipSelectText(), m_c.Image); });
}

void BoardCommandsPresenter::VerfButtClick() {
  if (!m_c.BeginCommand(Operation::Verify, true)) return;
  if (const auto stopped = CheckFirst(Operation::Verify)) {
    m_c.Refuse(Operation::Verify, *stopped);
    return;
  }
  m_c.SetProgressMax(m_c.Chip.ROMsize);
  m_c.StartOperation(Operation::Verify,
                     [this](Engine& e) { return e.beginVerify(m_c.Chip, m_c.ChipSelectText(), m_c.Image); });
}

void BoardCommandsPresenter::BlankButtClick() {
  if (!m_c.BeginCommand(Operation::BlankCheck, true)) return;
  m_eraseDialog.eraseChip = false;
  m_c.SetProgressMax(m_c.Chip.ROMsize);
  const auto blankCheck = [this] {
    m_c.StartOperation(Operation::BlankCheck,
                       [this](Engine& e) { return e.beginBlankCheck(m_c.Chip, m_c.ChipSelectText()); });
  };
  if (!m_c.Chip.FlashChip) {
    blankCheck();
    return;
  }
  if (!m_c.m_ctx.Op.ShowEraseDialog()) {
    m_c.Refuse(Operation::BlankCheck);
    return;
  }
  if (!m_eraseDialog.eraseChip) {
    blankCheck();
    return;
  }
  if (const auto stopped = CheckFirst(Operation::Erase)) {
    m_c.Refuse(Operation::Erase, *stopped);
    return;
  }
  m_c.StartOperation(Operation::Erase, [this](Engine& e) { return e.beginErase(m_c.Chip, m_c.ChipSelectText()); });
}

// ---- Chip ID --------------------------------------------------------------------------

void BoardCommandsPresenter::ReadChipID1Click() {
  if (!m_c.BeginCommand(Operation::ChipId, true)) return;
  if (const auto stopped = CheckFirst(Operation::ChipId)) {
    m_c.Refuse(Operation::ChipId, *stopped);
    return;
  }
  m_c.StartOperation(Operation::ChipId, [this](Engine& e) { return e.beginChipId(m_c.Chip, m_c.ChipSelectText()); });
}

// ---- Cancel, Reset Programmer, the Protocol query ------------------------------------

void BoardCommandsPresenter::CanButtClick() {
  if (m_c.m_ctx.Serial1.Connecting()) {
    // A board on another machine that is still being connected: give the
    // attempt up, and the wait for the board with it.
    m_c.m_ctx.Serial1.SetActive(false);
    m_c.ports().ResetSerial(true);
    m_c.View.comLabel = "COM x";
    m_c.View.comHint = false;
    m_c.View.serialOffCaption = "Turn Serial &On";
    m_c.Changed(kAreaLabels | kAreaCommands);
    return;
  }
  m_c.m_engine.cancel();
}

void BoardCommandsPresenter::Reset1Click() {
  m_c.LastOutcome.reset();
  if (!m_c.CheckButtonsAllow(false)) {
    m_c.Refuse(Operation::Reset);
    return;
  }
  m_c.ports().ResetProgrammer();
}

void BoardCommandsPresenter::Version1Click() {
  // Without a port the query could only run into the watchdog.
  if (!m_c.BeginCommand(Operation::ProtocolQuery, false)) return;
  m_c.Board().beginProtocolQuery();
}

// ---- Auto Program -----------------------------------------------------------------------

void BoardCommandsPresenter::AutoProgramClick() {
  AppState& app = m_c.App;
  ViewState& view = m_c.View;
  if (app.AutoProgramOn) {
    m_c.ports().ResetSerial(false);
    view.flyButtonsVisible = true;
    view.flyStatusText.clear();
    view.flyStatusVisible = false;
    m_c.Changed(kAreaFly);
    return;
  }
  if (!m_c.BeginCommand(Operation::AutoProgram, false)) return;
  if (m_c.Image.empty()) {
    m_c.Refuse(Operation::AutoProgram, "Nothing to program");
    m_c.Info("Nothing to program");
    return;
  }
  if (app.KeepEeprom) {
    // The loop programs each chip as it arrives: there is no read before it.
    m_c.Refuse(Operation::AutoProgram, kAutoProgramKeepsNoEeprom);
    m_c.Info(kAutoProgramKeepsNoEeprom);
    return;
  }
  if (app.IcspMode) m_c.Info("Auto Program Mode may not work correctly when ICSP is enabled.");
  app.AutoProgramOn = true;
  m_beyondAgreedForLoop = false;
  view[Ctl::AutoProgram].checked = true;
  view.autoLabel = "Auto";
  view[Ctl::ICSPMode1].enabled = false;
  view.flyButtonsVisible = false;
  view.flyStatusText.clear();
  view.flyStatusVisible = true;
  m_c.StartAutoProgramCounts();
  m_c.Changed(kAreaCommands | kAreaLabels | kAreaFly);
  m_c.Board().beginAutoProgram();
}

// ---- The board model --------------------------------------------------------------------

void BoardCommandsPresenter::ModelClick(int model) {
  if (model < 0 || model > 5) return;
  if (m_c.View[ModelEntry(model)].checked) return;
  if (!m_c.CheckButtonsAllow(false)) return;
  // Asked before anything changes: a save that did not happen keeps the
  // edits and the model.
  if (!m_c.files().FileSaveQuery(false)) return;
  SetProgramVersion(model, true);
}

void BoardCommandsPresenter::SetProgramVersion(int model, bool apply) {
  AppState& app = m_c.App;
  ViewState& view = m_c.View;
  app.BoardModel = model;
  for (int m = 0; m <= 5; ++m) view[ModelEntry(m)].checked = m == model;
  const bool polarity = model == 1 || model == 2;
  app.ResetIdleLevel = ResetIdleLevelFor(model, view[Ctl::Positive1].checked);
  view[Ctl::ResetPolarity1].enabled = polarity;
  view.flyCaption = std::string("USB ") + ModelName(model);
  app.CaptionPrefix = std::string("USB ") + ModelName(model) + " " + kVersionText;
  view.chipIndex = -1;
  m_c.Changed(kAreaCommands | kAreaFly | kAreaChips);
  m_c.SetCaption();
  if (!apply) return;
  m_c.chipList().CheckAndLoadChipData();
  m_c.files().ResetCodeMemory(false, true);
  m_c.SetCaption();
  m_c.chipList().DrawTheSocket();
  m_c.ports().ResetProgrammer();
}

}  // namespace burnwell

// The board commands of the window: Program, Read, Verify, Blank, Read Chip
// Info, Cancel, Reset Programmer, the Protocol query, the Auto Program
// production loop and the board model entries.
#include "presenters/board_commands_presenter.h"

#include <string>

#include "chips/chip_definition.h"
#include "image/memory_image.h"
#include "presenters/chip_list_presenter.h"
#include "presenters/code_view_presenter.h"
#include "presenters/files_presenter.h"
#include "presenters/fuse_presenter.h"
#include "presenters/port_presenter.h"
#include "presenters/production_presenter.h"
#include "presenters/view_state.h"
#include "production/app_state.h"
#include "protocol/engine.h"
#include "session/board_session.h"

namespace burnwell {

namespace {

Ctl ModelEntry(int model) { return static_cast<Ctl>(static_cast<int>(Ctl::Model0) + model); }

}  // namespace

// ---- Program ------------------------------------------------------------------------

void BoardCommandsPresenter::ProgButtClick() {
  if (m_guard.OperationRunning()) return;
  ProgramCommand();
}

void BoardCommandsPresenter::ProgramCommand() {
  // Also the Auto Program loop's step once a chip sits in the socket: the
  // loop waits where it is when this stops before the board is contacted.
  m_guard.ForgetLastOutcome();
  const auto stop = [this](const std::string& text = {}) {
    m_guard.Refuse(Operation::Program, text);
    if (m_app.QuickMode) m_window.CloseMainWindow();
  };
  if (!m_guard.CheckButtonsAllow(true)) {
    m_guard.Refuse(Operation::Program);
    return;
  }
  if (m_image.empty()) {
    m_window.Info(kNothingToProgram);
    stop(kNothingToProgram);
    return;
  }
  if (m_app.AutoUpdateFiles && !m_files.LoadMultipleHexFiles()) {
    stop();
    return;
  }
  // Data the chip has no room for is left out only when the user agrees:
  // once for an Auto Program loop, whose chips all take the same files.
  const HexBeyond beyond = m_files.document().Beyond();
  if (beyond.any() && !(m_app.AutoProgramOn && m_beyondAgreedForLoop)) {
    if (m_ctx.Op.AskNow(DataBeyondChipQuestion(BeyondText(beyond, m_chip))) != MsgAnswer::Yes) {
      stop();
      return;
    }
    m_beyondAgreedForLoop = m_app.AutoProgramOn;
  }
  // The questions every front asks before programming; they also set the
  // programming extents.
  QuestionId asked = QuestionId::Notice;
  if (const auto stopped = CheckFirst(Operation::Program, &asked)) {
    // A cancelled calibration question leaves a one-shot run's window open.
    if (asked == QuestionId::CalibrationWordOdd) m_guard.Refuse(Operation::Program);
    else stop(*stopped);
    return;
  }
  m_window.SetProgressMax(m_chip.ROMsize);
  m_production.keptEeprom().reset();
  if (KeepsEeprom(m_app.KeepEeprom, m_chip)) {
    m_guard.StartKeepEepromRead();
    return;
  }
  m_guard.StartOperation(Operation::Program,
                         [this](Engine& e) { return e.beginProgram(m_chip, m_chipList.ChipSelectText(), m_image); });
}

std::optional<std::string> BoardCommandsPresenter::CheckFirst(Operation op, QuestionId* asked) {
  PreStartFront front;
  front.ask = [this, asked](const Question& q) {
    if (asked) *asked = q.id;
    return m_ctx.Op.AskNow(q);
  };
  front.editFuses = [this] { m_fuses.FuseButtClick(); };
  front.imageChanged = [this] {
    m_codeView.CreateCodeData();
    m_window.Changed(kAreaCodeView);
  };
  return CheckBeforeStart(op, m_chip, m_image, front);
}

// ---- Read, Verify, Blank ----------------------------------------------------------

void BoardCommandsPresenter::ReadButtClick() {
  if (!m_guard.BeginCommand(Operation::Read, true)) return;
  if (m_image.DataChanged) {
    const MsgAnswer a = m_ctx.Op.AskNow(DataChangedQuestion());
    if (a == MsgAnswer::Cancel) {
      m_guard.Refuse(Operation::Read);
      return;
    }
    if (a == MsgAnswer::Yes) m_files.SaveButtClick();
    // A save that did not happen keeps the work.
    if (a == MsgAnswer::Yes && m_image.DataChanged) {
      m_guard.Refuse(Operation::Read);
      return;
    }
  }
  m_files.ResetCodeMemory(false, true);
  m_window.SetCaption();
  m_window.SetProgressMax(m_chip.ROMsize);
  m_guard.StartOperation(Operation::Read,
                         [this](Engine& e) { return e.beginRead(m_chip, m_chipList.ChipSelectText(), m_image); });
}

void BoardCommandsPresenter::VerfButtClick() {
  if (!m_guard.BeginCommand(Operation::Verify, true)) return;
  if (const auto stopped = CheckFirst(Operation::Verify)) {
    m_guard.Refuse(Operation::Verify, *stopped);
    return;
  }
  m_window.SetProgressMax(m_chip.ROMsize);
  m_guard.StartOperation(Operation::Verify,
                         [this](Engine& e) { return e.beginVerify(m_chip, m_chipList.ChipSelectText(), m_image); });
}

void BoardCommandsPresenter::BlankButtClick() {
  if (!m_guard.BeginCommand(Operation::BlankCheck, true)) return;
  m_eraseDialog.eraseChip = false;
  m_window.SetProgressMax(m_chip.ROMsize);
  const auto blankCheck = [this] {
    m_guard.StartOperation(Operation::BlankCheck,
                           [this](Engine& e) { return e.beginBlankCheck(m_chip, m_chipList.ChipSelectText()); });
  };
  if (!m_chip.FlashChip) {
    blankCheck();
    return;
  }
  if (!m_ctx.Op.ShowEraseDialog()) {
    m_guard.Refuse(Operation::BlankCheck);
    return;
  }
  if (!m_eraseDialog.eraseChip) {
    blankCheck();
    return;
  }
  if (const auto stopped = CheckFirst(Operation::Erase)) {
    m_guard.Refuse(Operation::Erase, *stopped);
    return;
  }
  m_guard.StartOperation(Operation::Erase,
                         [this](Engine& e) { return e.beginErase(m_chip, m_chipList.ChipSelectText()); });
}

// ---- Chip ID --------------------------------------------------------------------------

void BoardCommandsPresenter::ReadChipID1Click() {
  if (!m_guard.BeginCommand(Operation::ChipId, true)) return;
  if (const auto stopped = CheckFirst(Operation::ChipId)) {
    m_guard.Refuse(Operation::ChipId, *stopped);
    return;
  }
  m_guard.StartOperation(Operation::ChipId,
                         [this](Engine& e) { return e.beginChipId(m_chip, m_chipList.ChipSelectText()); });
}

// ---- Cancel, Reset Programmer, the Protocol query ------------------------------------

void BoardCommandsPresenter::CanButtClick() {
  if (m_ctx.Serial1.Connecting()) {
    // A board on another machine that is still being connected: give the
    // attempt up, and the wait for the board with it.
    m_ctx.Serial1.SetActive(false);
    m_ports.ResetSerial(true);
    m_view.comLabel = "COM x";
    m_view.comHint = false;
    m_view.serialOffCaption = "Turn Serial &On";
    m_window.Changed(kAreaLabels | kAreaCommands);
    return;
  }
  m_guard.CancelOperation();
}

void BoardCommandsPresenter::Reset1Click() {
  m_guard.ForgetLastOutcome();
  if (!m_guard.CheckButtonsAllow(false)) {
    m_guard.Refuse(Operation::Reset);
    return;
  }
  m_ports.ResetProgrammer();
}

void BoardCommandsPresenter::Version1Click() {
  // Without a port the query could only run into the watchdog.
  if (!m_guard.BeginCommand(Operation::ProtocolQuery, false)) return;
  m_guard.Board().beginProtocolQuery();
}

// ---- Auto Program -----------------------------------------------------------------------

void BoardCommandsPresenter::AutoProgramClick() {
  AppState& app = m_app;
  ViewState& view = m_view;
  if (app.AutoProgramOn) {
    m_ports.ResetSerial(false);
    view.flyButtonsVisible = true;
    view.flyStatusText.clear();
    view.flyStatusVisible = false;
    m_window.Changed(kAreaFly);
    return;
  }
  if (!m_guard.BeginCommand(Operation::AutoProgram, false)) return;
  if (m_image.empty()) {
    m_guard.Refuse(Operation::AutoProgram, "Nothing to program");
    m_window.Info("Nothing to program");
    return;
  }
  if (app.KeepEeprom) {
    // The loop programs each chip as it arrives: there is no read before it.
    m_guard.Refuse(Operation::AutoProgram, kAutoProgramKeepsNoEeprom);
    m_window.Info(kAutoProgramKeepsNoEeprom);
    return;
  }
  if (app.IcspMode) m_window.Info("Auto Program Mode may not work correctly when ICSP is enabled.");
  app.AutoProgramOn = true;
  m_beyondAgreedForLoop = false;
  view[Ctl::AutoProgram].checked = true;
  view.autoLabel = "Auto";
  view[Ctl::ICSPMode1].enabled = false;
  view.flyButtonsVisible = false;
  view.flyStatusText.clear();
  view.flyStatusVisible = true;
  m_window.StartAutoProgramCounts();
  m_window.Changed(kAreaCommands | kAreaLabels | kAreaFly);
  m_guard.Board().beginAutoProgram();
}

// ---- The board model --------------------------------------------------------------------

void BoardCommandsPresenter::ModelClick(int model) {
  if (model < 0 || model > 5) return;
  if (m_view[ModelEntry(model)].checked) return;
  if (!m_guard.CheckButtonsAllow(false)) return;
  // Asked before anything changes: a save that did not happen keeps the
  // edits and the model.
  if (!m_files.FileSaveQuery(false)) return;
  SetProgramVersion(model, true);
}

void BoardCommandsPresenter::SetProgramVersion(int model, bool apply) {
  AppState& app = m_app;
  ViewState& view = m_view;
  app.BoardModel = model;
  for (int m = 0; m <= 5; ++m) view[ModelEntry(m)].checked = m == model;
  const bool polarity = model == 1 || model == 2;
  app.ResetIdleLevel = ResetIdleLevelFor(model, view[Ctl::Positive1].checked);
  view[Ctl::ResetPolarity1].enabled = polarity;
  view.flyCaption = std::string("USB ") + ModelName(model);
  app.CaptionPrefix = std::string("USB ") + ModelName(model) + " " + kVersionText;
  view.chipIndex = -1;
  m_window.Changed(kAreaCommands | kAreaFly | kAreaChips);
  m_window.SetCaption();
  if (!apply) return;
  m_chipList.CheckAndLoadChipData();
  m_files.ResetCodeMemory(false, true);
  m_window.SetCaption();
  m_chipList.DrawTheSocket();
  m_ports.ResetProgrammer();
}

}  // namespace burnwell

// Controller: the board commands of the window — Program, Read, Verify,
// Blank, Read Chip Info, the calibration read and the debug vector. Each
// checks what it needs, asks what it must ask before anything is sent, and
// hands the operation to the engine.
#include <string>

#include "app/controller.h"

namespace burnwell {

// ---- Program ------------------------------------------------------------------------

void Controller::ProgButtClick() {
  if (OperationRunning()) return;
  ProgramCommand();
}

void Controller::ProgramCommand() {
  // Also the Auto Program loop's step once a chip sits in the socket: the
  // loop waits where it is when this stops before the board is contacted.
  LastOutcome.reset();
  const auto stop = [this](const std::string& text = {}) {
    Refuse(Operation::Program, text);
    if (App.QuickMode) CloseMainWindow();
  };
  if (!CheckButtonsAllow(true)) {
    Refuse(Operation::Program);
    return;
  }
  if (Image.empty()) {
    Info(kNothingToProgram);
    stop(kNothingToProgram);
    return;
  }
  if (App.AutoUpdateFiles && !files().LoadMultipleHexFiles()) {
    stop();
    return;
  }
  // The questions every front asks before programming (session/questions.h);
  // they also set the programming extents.
  PreStartFront front;
  QuestionId asked = QuestionId::Notice;
  front.ask = [this, &asked](const Question& q) {
    asked = q.id;
    return m_ctx.Op.AskNow(q);
  };
  front.editFuses = [this] { fuses().FuseButtClick(); };
  front.imageChanged = [this] {
    codeView().CreateCodeData();
    Changed(kAreaCodeView);
  };
  if (const auto stopped = CheckBeforeStart(Operation::Program, Chip, Image, front)) {
    // A cancelled calibration question leaves a one-shot run's window open.
    if (asked == QuestionId::CalibrationWordOdd) Refuse(Operation::Program);
    else stop(*stopped);
    return;
  }
  SetProgressMax(Chip.ROMsize);
  production().keptEeprom().reset();
  if (App.KeepEeprom && Chip.EEPROMsize > 0) {
    StartKeepEepromRead();
    return;
  }
  StartOperation(Operation::Program,
                 [this](Engine& e) { return e.beginProgram(Chip, ChipSelectText(), Image); });
}

// ---- Read, Verify, Blank ----------------------------------------------------------

void Controller::ReadButtClick() {
  if (!BeginCommand(Operation::Read, true)) return;
  if (Image.DataChanged) {
    const MsgAnswer a = m_ctx.Op.AskNow(DataChangedQuestion());
    if (a == MsgAnswer::Cancel) {
      Refuse(Operation::Read);
      return;
    }
    if (a == MsgAnswer::Yes) files().SaveButtClick();
    // A save that did not happen keeps the work.
    if (a == MsgAnswer::Yes && Image.DataChanged) {
      Refuse(Operation::Read);
      return;
    }
  }
  files().ResetCodeMemory(false, true);
  SetCaption();
  SetProgressMax(Chip.ROMsize);
  StartOperation(Operation::Read, [this](Engine& e) { return e.beginRead(Chip, ChipSelectText(), Image); });
}

void Controller::VerfButtClick() {
  if (!BeginCommand(Operation::Verify, true)) return;
  if (Image.empty()) {
    Refuse(Operation::Verify, kNothingToVerify);
    Info(kNothingToVerify);
    return;
  }
  SetProgressMax(Chip.ROMsize);
  StartOperation(Operation::Verify, [this](Engine& e) { return e.beginVerify(Chip, ChipSelectText(), Image); });
}

void Controller::BlankButtClick() {
  if (!BeginCommand(Operation::BlankCheck, true)) return;
  EraseDialog.eraseChip = false;
  SetProgressMax(Chip.ROMsize);
  const auto blankCheck = [this] {
    StartOperation(Operation::BlankCheck, [this](Engine& e) { return e.beginBlankCheck(Chip, ChipSelectText()); });
  };
  if (!Chip.FlashChip) {
    blankCheck();
    return;
  }
  if (!m_ctx.Op.ShowEraseDialog()) {
    Refuse(Operation::BlankCheck);
    return;
  }
  if (!EraseDialog.eraseChip) {
    blankCheck();
    return;
  }
  if (m_ctx.Op.AskNow(EraseChipQuestion()) != MsgAnswer::Yes) {
    Refuse(Operation::Erase);
    return;
  }
  StartOperation(Operation::Erase, [this](Engine& e) { return e.beginErase(Chip, ChipSelectText()); });
}

// ---- Chip ID, calibration read, debug vector -------------------------------------------

void Controller::ReadChipID1Click() {
  if (!BeginCommand(Operation::ChipId, true)) return;
  if (Chip.ChipID == 0xFFFF || Chip.CoreType == BIT12_A) {
    Refuse(Operation::ChipId, kChipIdUnsupported);
    Info(kChipIdUnsupported);
    return;
  }
  StartOperation(Operation::ChipId, [this](Engine& e) { return e.beginChipId(Chip, ChipSelectText()); });
}

}  // namespace burnwell

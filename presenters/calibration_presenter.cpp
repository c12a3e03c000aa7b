// The calibration dialog and the calibration insert style.
#include "presenters/calibration_presenter.h"

#include "chips/chip_definition.h"
#include "fuses/calibration.h"
#include "image/memory_image.h"
#include "presenters/chip_list_presenter.h"
#include "presenters/code_view_presenter.h"
#include "presenters/fuse_presenter.h"
#include "presenters/menu_presenter.h"
#include "presenters/view_state.h"
#include "production/app_state.h"
#include "protocol/engine.h"
#include "session/questions.h"

namespace burnwell {

namespace {

constexpr const char* kAutoUpdateOscalQuestion =
    "Auto File Update is enabled.\r\rThe OSCAL data you change will not be programmed because all\r"
    "file data will be reloaded at time of programming.\r\rDo you want to un-check this feature?";

}  // namespace

bool CalibrationPresenter::CheckOscalValue() {
  // The check every front makes before programming (session/questions.h).
  const auto q = CalibrationWordQuestion(m_chip, m_image);
  if (!q) return true;
  const MsgAnswer a = m_ctx.Op.AskNow(*q);
  if (a == MsgAnswer::Cancel) return false;
  if (a == MsgAnswer::Yes) {
    FixCalibrationWord(m_chip, m_image);
    m_codeView.CreateCodeData();
    m_window.Changed(kAreaCodeView);
  }
  return true;
}

bool CalibrationPresenter::SetOscalFmValues(bool check) {
  if (m_chip.CALword && check) {
    // The dialog shows the word as the question left it.
    m_dialog.oscal = "FF";
    m_dialog.bandgap = "11";
    if (!CheckOscalValue()) return false;
  }
  m_dialog.Fill(m_chip, m_image);
  m_window.Changed(kAreaDialogs);
  return true;
}

bool CalibrationPresenter::SetCalibrationValues() {
  if (!m_dialog.WriteInto(m_chip, m_image)) return false;
  m_codeView.CreateCodeData();
  m_window.Changed(kAreaCodeView);
  if (m_chip.BandGap) m_fuses.UpdateFuses1214();
  return true;
}

void CalibrationPresenter::OscalButtClick() {
  if (!m_guard.CheckButtonsAllow(true)) return;
  if (CalibrationIndex(m_chip, m_image) < 0) {
    m_window.Info("No OSCAL value in memory");
    return;
  }
  if (!SetOscalFmValues(true)) return;
  if (m_app.AutoUpdateFiles) {
    const MsgAnswer a = m_window.Message(MsgKind::Information, MsgButtons::YesNoCancel, kAutoUpdateOscalQuestion);
    if (a == MsgAnswer::Cancel) return;
    if (a == MsgAnswer::Yes) m_menus.AutoUpdateFiles1Click();
  }
  m_dialog.Open();
  if (m_ctx.Op.ShowOscalDialog()) {
    // Failing to write leaves earlier unsaved changes marked.
    if (SetCalibrationValues()) m_image.DataChanged = true;
  }
}

bool CalibrationPresenter::OscalOkClick(bool& closeWithOk) {
  switch (m_dialog.CheckForOk()) {
    case OscalEditor::OkCheck::BadOscal:
      m_window.Error("Invalid OSCAL value");
      return false;
    case OscalEditor::OkCheck::BadBandgap:
      m_window.Error("Invalid BandGap value");
      return false;
    case OscalEditor::OkCheck::Unchanged:
      closeWithOk = true;
      return true;
    case OscalEditor::OkCheck::Changed:
      break;
  }
  const MsgAnswer a = m_window.Message(MsgKind::Confirmation, MsgButtons::YesNo,
                                       "You are about to insert the calibration data into the HEX file.\r\rContinue?");
  closeWithOk = a == MsgAnswer::Yes;
  return true;
}

void CalibrationPresenter::OscalReadButtClick() {
  m_dialog.panelEnabled = false;
  m_window.Changed(kAreaDialogs);
  ReadCalibrationAndBG();
  // The return to idle enables the panel again; when the read could not start
  // (or ended at once) nothing else would.
  if (!m_guard.OperationRunning()) {
    m_dialog.panelEnabled = true;
    m_window.Changed(kAreaDialogs);
  }
}

void CalibrationPresenter::CalStyleClick(int style) {
  m_app.CalInsertStyle = style;
  SetCalInsertStyle();
}

void CalibrationPresenter::SetCalInsertStyle() {
  m_view[Ctl::CalMessagePrompt1].checked = m_app.CalInsertStyle == 0;
  m_view[Ctl::CalInsertOriginal1].checked = m_app.CalInsertStyle == 1;
  m_view[Ctl::CalUseFile1].checked = m_app.CalInsertStyle != 0 && m_app.CalInsertStyle != 1;
  m_window.Changed(kAreaCommands);
}

void CalibrationPresenter::ShowChipValues(const std::string& oscal, const std::string& bandgap) {
  m_dialog.oscal = oscal;
  m_dialog.bandgap = bandgap;
  m_dialog.chipOscal = oscal;
  m_dialog.showingChip = true;
  m_window.Changed(kAreaDialogs);
}

void CalibrationPresenter::ReadCalibrationAndBG() {
  if (m_guard.OperationRunning()) return;
  m_guard.ForgetLastOutcome();
  if (!m_ctx.Serial1.Active()) {
    // The OSCAL dialog disabled its panel for the read; nothing will run.
    m_guard.CheckButtonsAllow(false);
    m_guard.Refuse(Operation::ReadCalibration);
    dialog().panelEnabled = true;
    m_window.Changed(kAreaDialogs);
    return;
  }
  m_guard.StartOperation(Operation::ReadCalibration,
                         [this](Engine& e) { return e.beginReadCalibration(m_chip, m_chipList.ChipSelectText()); });
}

}  // namespace burnwell

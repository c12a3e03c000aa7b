// The calibration dialog and the calibration insert style.
#include "presenters/calibration_presenter.h"

#include "fuses/calibration.h"
#include "presenters/controller.h"

namespace burnwell {

namespace {

constexpr const char* kAutoUpdateOscalQuestion =
    "Auto File Update is enabled.\r\rThe OSCAL data you change will not be programmed because all\r"
    "file data will be reloaded at time of programming.\r\rDo you want to un-check this feature?";

}  // namespace

bool CalibrationPresenter::CheckOscalValue() {
  // The check every front makes before programming (session/questions.h).
  const auto q = CalibrationWordQuestion(m_c.Chip, m_c.Image);
  if (!q) return true;
  const MsgAnswer a = m_c.m_ctx.Op.AskNow(*q);
  if (a == MsgAnswer::Cancel) return false;
  if (a == MsgAnswer::Yes) {
    FixCalibrationWord(m_c.Chip, m_c.Image);
    m_c.codeView().CreateCodeData();
    m_c.Changed(kAreaCodeView);
  }
  return true;
}

bool CalibrationPresenter::SetOscalFmValues(bool check) {
  if (m_c.Chip.CALword && check) {
    // The dialog shows the word as the question left it.
    m_dialog.oscal = "FF";
    m_dialog.bandgap = "11";
    if (!CheckOscalValue()) return false;
  }
  m_dialog.Fill(m_c.Chip, m_c.Image);
  m_c.Changed(kAreaDialogs);
  return true;
}

bool CalibrationPresenter::SetCalibrationValues() {
  if (!m_dialog.WriteInto(m_c.Chip, m_c.Image)) return false;
  m_c.codeView().CreateCodeData();
  m_c.Changed(kAreaCodeView);
  if (m_c.Chip.BandGap) m_c.fuses().UpdateFuses1214();
  return true;
}

void CalibrationPresenter::OscalButtClick() {
  if (!m_c.CheckButtonsAllow(true)) return;
  if (CalibrationIndex(m_c.Chip, m_c.Image) < 0) {
    m_c.Info("No OSCAL value in memory");
    return;
  }
  if (!SetOscalFmValues(true)) return;
  if (m_c.App.AutoUpdateFiles) {
    const MsgAnswer a = m_c.Message(MsgKind::Information, MsgButtons::YesNoCancel, kAutoUpdateOscalQuestion);
    if (a == MsgAnswer::Cancel) return;
    if (a == MsgAnswer::Yes) m_c.menus().AutoUpdateFiles1Click();
  }
  m_dialog.Open();
  if (m_c.m_ctx.Op.ShowOscalDialog()) {
    // Failing to write leaves earlier unsaved changes marked.
    if (SetCalibrationValues()) m_c.Image.DataChanged = true;
  }
}

bool CalibrationPresenter::OscalOkClick(bool& closeWithOk) {
  switch (m_dialog.CheckForOk()) {
    case OscalEditor::OkCheck::BadOscal:
      m_c.Error("Invalid OSCAL value");
      return false;
    case OscalEditor::OkCheck::BadBandgap:
      m_c.Error("Invalid BandGap value");
      return false;
    case OscalEditor::OkCheck::Unchanged:
      closeWithOk = true;
      return true;
    case OscalEditor::OkCheck::Changed:
      break;
  }
  const MsgAnswer a = m_c.Message(MsgKind::Confirmation, MsgButtons::YesNo,
                              "You are about to insert the calibration data into the HEX file.\r\rContinue?");
  closeWithOk = a == MsgAnswer::Yes;
  return true;
}

void CalibrationPresenter::OscalReadButtClick() {
  m_dialog.panelEnabled = false;
  m_c.Changed(kAreaDialogs);
  ReadCalibrationAndBG();
  // The return to idle enables the panel again; when the read could not start
  // (or ended at once) nothing else would.
  if (!m_c.OperationRunning()) {
    m_dialog.panelEnabled = true;
    m_c.Changed(kAreaDialogs);
  }
}

void CalibrationPresenter::CalStyleClick(int style) {
  m_c.App.CalInsertStyle = style;
  SetCalInsertStyle();
}

void CalibrationPresenter::SetCalInsertStyle() {
  m_c.View[Ctl::CalMessagePrompt1].checked = m_c.App.CalInsertStyle == 0;
  m_c.View[Ctl::CalInsertOriginal1].checked = m_c.App.CalInsertStyle == 1;
  m_c.View[Ctl::CalUseFile1].checked = m_c.App.CalInsertStyle != 0 && m_c.App.CalInsertStyle != 1;
  m_c.Changed(kAreaCommands);
}

void CalibrationPresenter::ShowChipValues(const std::string& oscal, const std::string& bandgap) {
  m_dialog.oscal = oscal;
  m_dialog.bandgap = bandgap;
  m_dialog.chipOscal = oscal;
  m_dialog.showingChip = true;
  m_c.Changed(kAreaDialogs);
}

void CalibrationPresenter::ReadCalibrationAndBG() {
  if (m_c.OperationRunning()) return;
  m_c.LastOutcome.reset();
  if (!m_c.m_ctx.Serial1.Active()) {
    // The OSCAL dialog disabled its panel for the read; nothing will run.
    m_c.CheckButtonsAllow(false);
    m_c.Refuse(Operation::ReadCalibration);
    dialog().panelEnabled = true;
    m_c.Changed(kAreaDialogs);
    return;
  }
  m_c.StartOperation(Operation::ReadCalibration,
                 [this](Engine& e) { return e.beginReadCalibration(m_c.Chip, m_c.chipList().ChipSelectText()); });
}

}  // namespace burnwell

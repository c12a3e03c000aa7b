// Controller: the fuse editor and fuse value display, the calibration word
// and bandgap bits (OSCAL dialog, insert style, the check before programming)
// and the debug vector dialog.
#include "fuses/calibration.h"
#include "fuses/fuse_model.h"
#include "base/hex_text.h"
#include "app/controller.h"

namespace burnwell {

namespace {

constexpr const char* kAutoUpdateFuseQuestion =
    "Auto File Update is enabled.\r\rAny ID / FUSE data you change will not be programmed because all\r"
    "file data will be reloaded at time of programming.\r\rDo you want to un-check this feature?";
constexpr const char* kAutoUpdateOscalQuestion =
    "Auto File Update is enabled.\r\rThe OSCAL data you change will not be programmed because all\r"
    "file data will be reloaded at time of programming.\r\rDo you want to un-check this feature?";

}  // namespace

// ---- Fuse words and the fuse editor --------------------------------------

void Controller::CreateFuseValueFromFuseEdits() { Fuses.Encode(Chip, Image); }

void Controller::UpdateFuses16() {
  Fuses.Decode(Chip, Image);
  Changed(kAreaDialogs);
}

// The 12- and 14-bit cores decode exactly as the 16-bit ones.
void Controller::UpdateFuses1214() { UpdateFuses16(); }

void Controller::UpdateIDedit() { Image.IdDigits = PadIdFront(Image.IdDigits, Image.IdMaxLength); }

void Controller::ResetFuseEdits() {
  Fuses.Clear();
  Changed(kAreaDialogs);
}

void Controller::FuseButtClick() {
  if (!IsChipSelected()) return;
  if (Image.empty()) {
    Info("No fuse data");
    return;
  }
  if (App.AutoUpdateFiles) {
    const MsgAnswer a = Message(MsgKind::Information, MsgButtons::YesNoCancel, kAutoUpdateFuseQuestion);
    if (a == MsgAnswer::Cancel) return;
    if (a == MsgAnswer::Yes) AutoUpdateFiles1Click();
  }
  const auto savedWords = Image.FuseWords;
  const std::string savedId = Image.IdDigits;
  // Decoding alone cannot bring back a selection in a list whose fuse bits
  // match none of its options, so the selections are kept as well.
  const FuseSlots savedSlots = FuseEdits;

  const bool ok = Op.ShowFuseEditor();
  FuseEditorClose();
  if (ok) {
    CreateFuseValueFromFuseEdits();
    // A fuse or an ID digit changed is work to save (the ID compared as the
    // closing pads it, so padding alone is no change).
    if (Image.FuseWords != savedWords || Image.IdDigits != PadIdFront(savedId, Image.IdMaxLength))
      Image.DataChanged = true;
  } else {
    Image.FuseWords = savedWords;
    Image.IdDigits = savedId;
    FuseEdits = savedSlots;
    if (Chip.ROMblank == 0xFFFF)
      UpdateFuses16();
    else
      UpdateFuses1214();
  }
  Changed(kAreaDialogs);
}

void Controller::FuseValue1Click() {
  if (Image.empty()) {
    Info("No data available");
    return;
  }
  for (size_t k = 1; k <= 7; ++k)
    FuseValues.values[k - 1] = HexN(static_cast<unsigned>(Image.FuseWords[k]) & 0xFFFFu, 4);
  ShowLabels(FuseValues, Chip.FuseCount - 1, false);
  Op.ShowFuseValues();
}

void Controller::DefButtClick() {
  Fuses.SelectDefaults(Image);
  Changed(kAreaDialogs);
}

void Controller::FuseEditorActivate() {
  Image.IdDigits = PadIdBack(Image.IdDigits, Image.IdMaxLength);
  Changed(kAreaDialogs);
}

void Controller::FuseEditorClose() { Image.IdDigits = PadIdFront(Image.IdDigits, Image.IdMaxLength); }

// ---- Calibration word and bandgap bits -------------------------------------

bool Controller::CheckOscalValue() {
  // The check every front makes before programming (session/questions.h).
  const auto q = CalibrationWordQuestion(Chip, Image);
  if (!q) return true;
  const MsgAnswer a = Op.AskNow(*q);
  if (a == MsgAnswer::Cancel) return false;
  if (a == MsgAnswer::Yes) {
    FixCalibrationWord(Chip, Image);
    CreateCodeData();
    Changed(kAreaCodeView);
  }
  return true;
}

bool Controller::SetOscalFmValues(bool check) {
  if (Chip.CALword && check) {
    // The dialog shows the word as the question left it.
    OscCal.oscal = "FF";
    OscCal.bandgap = "11";
    if (!CheckOscalValue()) return false;
  }
  OscCal.Fill(Chip, Image);
  Changed(kAreaDialogs);
  return true;
}

bool Controller::SetCalibrationValues() {
  if (!OscCal.WriteInto(Chip, Image)) return false;
  CreateCodeData();
  Changed(kAreaCodeView);
  if (Chip.BandGap) UpdateFuses1214();
  return true;
}

void Controller::OscalButtClick() {
  if (!CheckButtonsAllow(true)) return;
  if (CalibrationIndex(Chip, Image) < 0) {
    Info("No OSCAL value in memory");
    return;
  }
  if (!SetOscalFmValues(true)) return;
  if (App.AutoUpdateFiles) {
    const MsgAnswer a = Message(MsgKind::Information, MsgButtons::YesNoCancel, kAutoUpdateOscalQuestion);
    if (a == MsgAnswer::Cancel) return;
    if (a == MsgAnswer::Yes) AutoUpdateFiles1Click();
  }
  OscCal.Open();
  if (Op.ShowOscalDialog()) {
    // Failing to write leaves earlier unsaved changes marked.
    if (SetCalibrationValues()) Image.DataChanged = true;
  }
}

bool Controller::OscalOkClick(bool& closeWithOk) {
  switch (OscCal.CheckForOk()) {
    case OscalEditor::OkCheck::BadOscal:
      Error("Invalid OSCAL value");
      return false;
    case OscalEditor::OkCheck::BadBandgap:
      Error("Invalid BandGap value");
      return false;
    case OscalEditor::OkCheck::Unchanged:
      closeWithOk = true;
      return true;
    case OscalEditor::OkCheck::Changed:
      break;
  }
  const MsgAnswer a = Message(MsgKind::Confirmation, MsgButtons::YesNo,
                              "You are about to insert the calibration data into the HEX file.\r\rContinue?");
  closeWithOk = a == MsgAnswer::Yes;
  return true;
}

void Controller::OscalReadButtClick() {
  OscCal.panelEnabled = false;
  Changed(kAreaDialogs);
  ReadCalibrationAndBG();
  // The return to idle enables the panel again; when the read could not start
  // (or ended at once) nothing else would.
  if (!OperationRunning()) {
    OscCal.panelEnabled = true;
    Changed(kAreaDialogs);
  }
}

void Controller::ReadCalibrationWords1Click() {
  if (Image.empty()) {
    Info("No data available");
    return;
  }
  FuseValues.values[0] = HexN(static_cast<unsigned>(Image.FuseWords[2]) & 0xFFFFu, 4);
  FuseValues.values[1] = HexN(static_cast<unsigned>(Image.FuseWords[3]) & 0xFFFFu, 4);
  ShowLabels(FuseValues, 1, true);
  Op.ShowFuseValues();
}

void Controller::CalStyleClick(int style) {
  App.CalInsertStyle = style;
  SetCalInsertStyle();
}

void Controller::SetCalInsertStyle() {
  View[Ctl::CalMessagePrompt1].checked = App.CalInsertStyle == 0;
  View[Ctl::CalInsertOriginal1].checked = App.CalInsertStyle == 1;
  View[Ctl::CalUseFile1].checked = App.CalInsertStyle != 0 && App.CalInsertStyle != 1;
  Changed(kAreaCommands);
}

void Controller::NoteKeptCalibration(const Outcome& outcome) {
  const bool declined = m_calibrationDeclined;
  if (outcome.operation == Operation::Program) m_calibrationDeclined = false;
  if (const auto text = KeptCalibrationNote(outcome, declined)) SetStatus(*text);
}

// ---- Debug vector dialog ----------------------------------------------------

void Controller::DebugFormClose() {
  Debug.Close();
  Changed(kAreaDialogs);
}

}  // namespace burnwell

// Controller: the fuse editor and fuse value display, the calibration word
// and bandgap bits (OSCAL dialog, insert style, the check before programming)
// and the debug vector dialog.
#include "fuses/calibration.h"
#include "fuses/debug_vector.h"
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

void Controller::CreateFuseValueFromFuseEdits() {
  Image.FuseWords = EncodeFuseWords(FuseEdits, Chip.ListFuse, Chip.FUSEblank);
}

void Controller::UpdateFuses16() {
  DecodeFuseWords(FuseEdits, Chip.ListFuse, Chip.ROMblank, Image.FuseWords);
  Changed(kAreaDialogs);
}

// The 12- and 14-bit cores decode exactly as the 16-bit ones.
void Controller::UpdateFuses1214() { UpdateFuses16(); }

void Controller::UpdateIDedit() { Image.IdDigits = PadIdFront(Image.IdDigits, Image.IdMaxLength); }

void Controller::ResetFuseEdits() {
  ClearFuseSlots(FuseEdits);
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
  SelectFirstOptions(FuseEdits);
  Image.IdDigits = Image.IdMaxLength == 4 ? "FFFF" : "FFFFFFFF";
  Changed(kAreaDialogs);
}

void Controller::FuseEditorActivate() {
  Image.IdDigits = PadIdBack(Image.IdDigits, Image.IdMaxLength);
  Changed(kAreaDialogs);
}

void Controller::FuseEditorClose() { Image.IdDigits = PadIdFront(Image.IdDigits, Image.IdMaxLength); }

// ---- Calibration word and bandgap bits -------------------------------------

bool Controller::CheckOscalValue() {
  if (!Chip.CALword) return true;
  // Without program words there is no calibration word to put right.
  const int index = CalibrationWordIndex(Chip.ROMsize, Image.RomWords.size());
  if (index < 0) return true;
  const int w = Image.RomWords[static_cast<size_t>(index)];
  const int expected = OscalInstruction(Chip.ROMblank);
  if ((w & 0xFF00) == expected) return true;

  const MsgAnswer a = Message(MsgKind::Confirmation, MsgButtons::YesNoCancel, OscalFormQuestion(Chip.ROMblank, w));
  if (a == MsgAnswer::Cancel) return false;
  if (a == MsgAnswer::Yes) {
    Image.RomWords[static_cast<size_t>(index)] = static_cast<uint16_t>((w & 0xFF) | expected);
    CreateCodeData();
    Changed(kAreaCodeView);
  }
  return true;
}

bool Controller::SetOscalFmValues(bool check) {
  OscCal.oscal = "FF";
  OscCal.bandgap = "11";
  if (Chip.CALword) {
    if (check && !CheckOscalValue()) return false;
    const int index = CalibrationWordIndex(Chip.ROMsize, Image.RomWords.size());
    if (index >= 0) {
      const std::string digits = HexN(Image.RomWords[static_cast<size_t>(index)], 4);
      OscCal.instruction = digits.substr(0, 2);
      OscCal.oscal = digits.substr(2, 2);
    }
  }
  if (Chip.BandGap) OscCal.bandgap = BandgapText(Image.FuseWords[1]);
  OscCal.bandgapVisible = Chip.BandGap;
  Changed(kAreaDialogs);
  return true;
}

bool Controller::SetCalibrationValues() {
  const int hi = VerifyHEX(OscCal.instruction);
  const int lo = VerifyHEX(OscCal.oscal);
  const int index = CalibrationWordIndex(Chip.ROMsize, Image.RomWords.size());
  if (index < 0 || hi < 0 || hi > 0xFF || lo < 0 || lo > 0xFF) return false;
  Image.RomWords[static_cast<size_t>(index)] = static_cast<uint16_t>(hi * 256 + lo);
  CreateCodeData();
  Changed(kAreaCodeView);
  if (Chip.BandGap) {
    Image.FuseWords[1] = FuseWord1WithBandgap(Image.FuseWords[1], OscCal.bandgap);
    UpdateFuses1214();
  }
  return true;
}

void Controller::OscalButtClick() {
  if (!CheckButtonsAllow(true)) return;
  if (CalibrationWordIndex(Chip.ROMsize, Image.RomWords.size()) < 0) {
    Info("No OSCAL value in memory");
    return;
  }
  if (!SetOscalFmValues(true)) return;
  if (App.AutoUpdateFiles) {
    const MsgAnswer a = Message(MsgKind::Information, MsgButtons::YesNoCancel, kAutoUpdateOscalQuestion);
    if (a == MsgAnswer::Cancel) return;
    if (a == MsgAnswer::Yes) AutoUpdateFiles1Click();
  }
  OscCal.panelEnabled = true;
  OscCal.activatedOscal = OscCal.oscal;
  OscCal.activatedBandgap = OscCal.bandgap;
  if (Op.ShowOscalDialog()) {
    // Failing to write leaves earlier unsaved changes marked.
    if (SetCalibrationValues()) Image.DataChanged = true;
  }
}

bool Controller::OscalOkClick(bool& closeWithOk) {
  if (!ValidOscalText(OscCal.oscal)) {
    Error("Invalid OSCAL value");
    return false;
  }
  if (!ValidBandgapText(OscCal.bandgap)) {
    Error("Invalid BandGap value");
    return false;
  }
  for (auto& c : OscCal.oscal)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  if (OscCal.oscal == OscCal.activatedOscal && OscCal.bandgap == OscCal.activatedBandgap) {
    closeWithOk = true;
    return true;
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

// ---- Debug vector dialog ----------------------------------------------------

void Controller::DebugFormClose() {
  const DebugVectorValues v = ComputeDebugVector(Debug.address);
  Debug.address = v.address;
  Debug.bytes = v.bytes;
  Debug.display = v.display;
  Changed(kAreaDialogs);
}

}  // namespace burnwell

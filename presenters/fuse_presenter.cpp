// The fuse editor and the fuse value box.
#include "presenters/fuse_presenter.h"

#include "base/hex_text.h"
#include "fuses/fuse_model.h"
#include "presenters/controller.h"

namespace burnwell {

namespace {

constexpr const char* kAutoUpdateFuseQuestion =
    "Auto File Update is enabled.\r\rAny ID / FUSE data you change will not be programmed because all\r"
    "file data will be reloaded at time of programming.\r\rDo you want to un-check this feature?";

}  // namespace

void FusePresenter::CreateFuseValueFromFuseEdits() { m_editor.Encode(m_c.Chip, m_c.Image); }

void FusePresenter::UpdateFuses16() {
  m_editor.Decode(m_c.Chip, m_c.Image);
  m_c.Changed(kAreaDialogs);
}

// The 12- and 14-bit cores decode exactly as the 16-bit ones.
void FusePresenter::UpdateFuses1214() { UpdateFuses16(); }

void FusePresenter::UpdateIDedit() { m_c.Image.IdDigits = PadIdFront(m_c.Image.IdDigits, m_c.Image.IdMaxLength); }

void FusePresenter::ResetFuseEdits() {
  m_editor.Clear();
  m_c.Changed(kAreaDialogs);
}

void FusePresenter::FuseButtClick() {
  if (!m_c.chipList().IsChipSelected()) return;
  if (m_c.Image.empty()) {
    m_c.Info("No fuse data");
    return;
  }
  if (m_c.App.AutoUpdateFiles) {
    const MsgAnswer a = m_c.Message(MsgKind::Information, MsgButtons::YesNoCancel, kAutoUpdateFuseQuestion);
    if (a == MsgAnswer::Cancel) return;
    if (a == MsgAnswer::Yes) m_c.menus().AutoUpdateFiles1Click();
  }
  const auto savedWords = m_c.Image.FuseWords;
  const std::string savedId = m_c.Image.IdDigits;
  // Decoding alone cannot bring back a selection in a list whose fuse bits
  // match none of its options, so the selections are kept as well.
  const FuseSlots savedSlots = m_editor.FuseEdits;

  const bool ok = m_c.m_ctx.Op.ShowFuseEditor();
  FuseEditorClose();
  if (ok) {
    CreateFuseValueFromFuseEdits();
    // A fuse or an ID digit changed is work to save (the ID compared as the
    // closing pads it, so padding alone is no change).
    if (m_c.Image.FuseWords != savedWords || m_c.Image.IdDigits != PadIdFront(savedId, m_c.Image.IdMaxLength))
      m_c.Image.DataChanged = true;
  } else {
    m_c.Image.FuseWords = savedWords;
    m_c.Image.IdDigits = savedId;
    m_editor.FuseEdits = savedSlots;
    if (m_c.Chip.ROMblank == 0xFFFF)
      UpdateFuses16();
    else
      UpdateFuses1214();
  }
  m_c.Changed(kAreaDialogs);
}

void FusePresenter::FuseValue1Click() {
  if (m_c.Image.empty()) {
    m_c.Info("No data available");
    return;
  }
  for (size_t k = 1; k <= 7; ++k)
    m_values.values[k - 1] = HexN(static_cast<unsigned>(m_c.Image.FuseWords[k]) & 0xFFFFu, 4);
  ShowLabels(m_values, m_c.Chip.FuseCount - 1, false);
  m_c.m_ctx.Op.ShowFuseValues();
}

void FusePresenter::DefButtClick() {
  m_editor.SelectDefaults(m_c.Image);
  m_c.Changed(kAreaDialogs);
}

void FusePresenter::FuseEditorActivate() {
  m_c.Image.IdDigits = PadIdBack(m_c.Image.IdDigits, m_c.Image.IdMaxLength);
  m_c.Changed(kAreaDialogs);
}

void FusePresenter::FuseEditorClose() { m_c.Image.IdDigits = PadIdFront(m_c.Image.IdDigits, m_c.Image.IdMaxLength); }

void FusePresenter::ReadCalibrationWords1Click() {
  if (m_c.Image.empty()) {
    m_c.Info("No data available");
    return;
  }
  m_values.values[0] = HexN(static_cast<unsigned>(m_c.Image.FuseWords[2]) & 0xFFFFu, 4);
  m_values.values[1] = HexN(static_cast<unsigned>(m_c.Image.FuseWords[3]) & 0xFFFFu, 4);
  ShowLabels(m_values, 1, true);
  m_c.m_ctx.Op.ShowFuseValues();
}

void FusePresenter::ShowLists(const std::vector<OptionList>& lists) { m_editor.ShowLists(lists); }

void FusePresenter::SelectFirstEntries() { m_editor.SelectFirstEntries(); }

}  // namespace burnwell

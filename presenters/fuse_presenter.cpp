// The fuse editor and the fuse value box.
#include "presenters/fuse_presenter.h"

#include "base/hex_text.h"
#include "chips/chip_definition.h"
#include "fuses/fuse_model.h"
#include "image/memory_image.h"
#include "presenters/chip_list_presenter.h"
#include "presenters/menu_presenter.h"
#include "presenters/view_state.h"
#include "production/app_state.h"

namespace burnwell {

namespace {

constexpr const char* kAutoUpdateFuseQuestion =
    "Auto File Update is enabled.\r\rAny ID / FUSE data you change will not be programmed because all\r"
    "file data will be reloaded at time of programming.\r\rDo you want to un-check this feature?";

}  // namespace

void FusePresenter::CreateFuseValueFromFuseEdits() { m_editor.Encode(m_chip, m_image); }

void FusePresenter::UpdateFuses16() {
  m_editor.Decode(m_chip, m_image);
  m_window.Changed(kAreaDialogs);
}

// The 12- and 14-bit cores decode exactly as the 16-bit ones.
void FusePresenter::UpdateFuses1214() { UpdateFuses16(); }

void FusePresenter::UpdateIDedit() { m_image.IdDigits = PadIdFront(m_image.IdDigits, m_image.IdMaxLength); }

void FusePresenter::ResetFuseEdits() {
  m_editor.Clear();
  m_window.Changed(kAreaDialogs);
}

void FusePresenter::FuseButtClick() {
  if (!m_chipList.IsChipSelected()) return;
  if (m_image.empty()) {
    m_window.Info("No fuse data");
    return;
  }
  if (m_app.AutoUpdateFiles) {
    const MsgAnswer a = m_window.Message(MsgKind::Information, MsgButtons::YesNoCancel, kAutoUpdateFuseQuestion);
    if (a == MsgAnswer::Cancel) return;
    if (a == MsgAnswer::Yes) m_menus.AutoUpdateFiles1Click();
  }
  const auto savedWords = m_image.FuseWords;
  const std::string savedId = m_image.IdDigits;
  // Decoding alone cannot bring back a selection in a list whose fuse bits
  // match none of its options, so the selections are kept as well.
  const FuseSlots savedSlots = m_editor.FuseEdits;

  const bool ok = m_ctx.Op.ShowFuseEditor();
  FuseEditorClose();
  if (ok) {
    CreateFuseValueFromFuseEdits();
    // A fuse or an ID digit changed is work to save (the ID compared as the
    // closing pads it, so padding alone is no change).
    if (m_image.FuseWords != savedWords || m_image.IdDigits != PadIdFront(savedId, m_image.IdMaxLength))
      m_image.DataChanged = true;
  } else {
    m_image.FuseWords = savedWords;
    m_image.IdDigits = savedId;
    m_editor.FuseEdits = savedSlots;
    if (m_chip.ROMblank == 0xFFFF)
      UpdateFuses16();
    else
      UpdateFuses1214();
  }
  m_window.Changed(kAreaDialogs);
}

void FusePresenter::FuseValue1Click() {
  if (m_image.empty()) {
    m_window.Info("No data available");
    return;
  }
  for (size_t k = 1; k <= 7; ++k)
    m_values.values[k - 1] = HexN(static_cast<unsigned>(m_image.FuseWords[k]) & 0xFFFFu, 4);
  ShowLabels(m_values, m_chip.FuseCount - 1, false);
  m_ctx.Op.ShowFuseValues();
}

void FusePresenter::DefButtClick() {
  m_editor.SelectDefaults(m_image);
  m_window.Changed(kAreaDialogs);
}

void FusePresenter::FuseEditorActivate() {
  m_image.IdDigits = PadIdBack(m_image.IdDigits, m_image.IdMaxLength);
  m_window.Changed(kAreaDialogs);
}

void FusePresenter::FuseEditorClose() { m_image.IdDigits = PadIdFront(m_image.IdDigits, m_image.IdMaxLength); }

void FusePresenter::ReadCalibrationWords1Click() {
  if (m_image.empty()) {
    m_window.Info("No data available");
    return;
  }
  m_values.values[0] = HexN(static_cast<unsigned>(m_image.FuseWords[2]) & 0xFFFFu, 4);
  m_values.values[1] = HexN(static_cast<unsigned>(m_image.FuseWords[3]) & 0xFFFFu, 4);
  ShowLabels(m_values, 1, true);
  m_ctx.Op.ShowFuseValues();
}

void FusePresenter::ShowLists(const std::vector<OptionList>& lists) { m_editor.ShowLists(lists); }

void FusePresenter::SelectFirstEntries() { m_editor.SelectFirstEntries(); }

}  // namespace burnwell

// The code view and the code editor.
#include "presenters/code_view_presenter.h"

#include <algorithm>
#include <new>

#include "base/file_system.h"
#include "base/hex_text.h"
#include "chips/chip_definition.h"
#include "image/code_edit.h"
#include "image/code_view.h"
#include "image/file_path.h"
#include "image/hex_reader.h"
#include "image/hex_writer.h"
#include "image/memory_image.h"
#include "presenters/view_state.h"
#include "production/app_state.h"

namespace burnwell {

void CodeViewPresenter::CreateCodeData() {
  m_window.SetStatus("Sorting data...", true);
  m_view.codeLines = BuildCodeViewLines(m_image, m_chip);
  m_view.codeScrollPos = 0;
  m_view.codeScrollMax = CodeScrollMaximum(m_view.codeLines.size(), m_view.codeRows);
  m_window.Changed(kAreaCodeView);
  m_window.SetStatus("Ready");
}

void CodeViewPresenter::ClearCodeView() {
  m_view.codeLines.clear();
  m_view.codeScrollPos = 0;
  m_view.codeScrollMax = 0;
}

void CodeViewPresenter::CodeViewRowsChange(int rows) {
  m_view.codeRows = std::max(kCodeViewRows, rows);
  m_view.codeScrollMax = CodeScrollMaximum(m_view.codeLines.size(), m_view.codeRows);
  m_view.codeScrollPos = std::clamp(m_view.codeScrollPos, 0, m_view.codeScrollMax);
  m_window.Changed(kAreaCodeView);
}

void CodeViewPresenter::MouseWheel(int delta) {
  if (!m_app.CodeScrollFocused) return;
  const int pos = std::clamp(m_view.codeScrollPos + (delta < 0 ? 1 : -1), 0, m_view.codeScrollMax);
  CodeScrollChange(pos);
}

void CodeViewPresenter::CodeScrollChange(int position) {
  m_view.codeScrollPos = std::clamp(position, 0, m_view.codeScrollMax);
  m_window.Changed(kAreaCodeView);
}

void CodeViewPresenter::CodeScrollEnter() { m_app.CodeScrollFocused = true; }

void CodeViewPresenter::CodeScrollExit() { m_app.CodeScrollFocused = false; }

void CodeViewPresenter::EditHEXCode1Click() {
  if (m_image.empty()) {
    m_window.Info("Nothing to edit");
    return;
  }
  if (m_app.AutoUpdateFiles) {
    const MsgAnswer a = m_window.Message(MsgKind::Information, MsgButtons::YesNo,
                                         "Auto File Update is enabled.\r\r"
                                         "Any ROM / EEPROM data you change will not be programmed because all\r"
                                         "file data will be reloaded at time of programming.\r\r"
                                         "Do you want to un-check this feature?");
    if (a == MsgAnswer::Yes) {
      m_app.AutoUpdateFiles = false;
      m_view[Ctl::AutoUpdateFiles1].checked = false;
      m_window.Changed(kAreaCommands);
    }
  }
  m_editor.Fill(m_chip, m_image);
  m_window.Changed(kAreaDialogs);
  if (!m_ctx.Op.ShowCodeEditor()) return;
  // OK: every cell as typed, Enter or not; what it changed needs saving.
  const std::vector<uint16_t> romBefore = m_image.RomWords;
  const std::vector<uint8_t> eepromBefore = m_image.EepromBytes;
  m_editor.ApplyTo(m_chip, m_image);
  if (m_image.RomWords != romBefore || m_image.EepromBytes != eepromBefore) m_image.DataChanged = true;
  CreateCodeData();
}

void CodeViewPresenter::CodeEditorShown() {
  // The grids draw their address cells from the value cells (AddressCellText)
  // and start with no current cell; here the value lists are only brought to
  // the chip's sizes in case the dialog was opened without EditHEXCode1Click.
  m_editor.Resize(m_chip);
  m_window.Changed(kAreaDialogs);
}

}  // namespace burnwell

// The code view and the code editor.
#include "presenters/code_view_presenter.h"

#include "base/file_system.h"
#include "base/hex_text.h"
#include "image/code_edit.h"
#include "image/code_view.h"
#include "image/file_path.h"
#include "image/hex_reader.h"
#include "image/hex_writer.h"
#include <algorithm>
#include <new>
#include "presenters/controller.h"

namespace burnwell {

void CodeViewPresenter::CreateCodeData() {
  m_c.SetStatus("Sorting data...", true);
  m_c.View.codeLines = BuildCodeViewLines(m_c.Image, m_c.Chip);
  m_c.View.codeScrollPos = 0;
  m_c.View.codeScrollMax = CodeScrollMaximum(m_c.View.codeLines.size(), m_c.View.codeRows);
  m_c.Changed(kAreaCodeView);
  m_c.SetStatus("Ready");
}

void CodeViewPresenter::ClearCodeView() {
  m_c.View.codeLines.clear();
  m_c.View.codeScrollPos = 0;
  m_c.View.codeScrollMax = 0;
}

void CodeViewPresenter::CodeViewRowsChange(int rows) {
  m_c.View.codeRows = std::max(kCodeViewRows, rows);
  m_c.View.codeScrollMax = CodeScrollMaximum(m_c.View.codeLines.size(), m_c.View.codeRows);
  m_c.View.codeScrollPos = std::clamp(m_c.View.codeScrollPos, 0, m_c.View.codeScrollMax);
  m_c.Changed(kAreaCodeView);
}

void CodeViewPresenter::MouseWheel(int delta) {
  if (!m_c.App.CodeScrollFocused) return;
  const int pos = std::clamp(m_c.View.codeScrollPos + (delta < 0 ? 1 : -1), 0, m_c.View.codeScrollMax);
  CodeScrollChange(pos);
}

void CodeViewPresenter::CodeScrollChange(int position) {
  m_c.View.codeScrollPos = std::clamp(position, 0, m_c.View.codeScrollMax);
  m_c.Changed(kAreaCodeView);
}

void CodeViewPresenter::CodeScrollEnter() { m_c.App.CodeScrollFocused = true; }

void CodeViewPresenter::CodeScrollExit() { m_c.App.CodeScrollFocused = false; }

void CodeViewPresenter::EditHEXCode1Click() {
  if (m_c.Image.empty()) {
    m_c.Info("Nothing to edit");
    return;
  }
  if (m_c.App.AutoUpdateFiles) {
    const MsgAnswer a = m_c.Message(MsgKind::Information, MsgButtons::YesNo,
                                "Auto File Update is enabled.\r\r"
                                "Any ROM / EEPROM data you change will not be programmed because all\r"
                                "file data will be reloaded at time of programming.\r\r"
                                "Do you want to un-check this feature?");
    if (a == MsgAnswer::Yes) {
      m_c.App.AutoUpdateFiles = false;
      m_c.View[Ctl::AutoUpdateFiles1].checked = false;
      m_c.Changed(kAreaCommands);
    }
  }
  m_editor.Fill(m_c.Chip, m_c.Image);
  m_c.Changed(kAreaDialogs);
  if (!m_c.m_ctx.Op.ShowCodeEditor()) return;
  // OK: every cell as typed, Enter or not; what it changed needs saving.
  const std::vector<uint16_t> romBefore = m_c.Image.RomWords;
  const std::vector<uint8_t> eepromBefore = m_c.Image.EepromBytes;
  m_editor.ApplyTo(m_c.Chip, m_c.Image);
  if (m_c.Image.RomWords != romBefore || m_c.Image.EepromBytes != eepromBefore) m_c.Image.DataChanged = true;
  CreateCodeData();
}

void CodeViewPresenter::CodeEditorShown() {
  // The grids draw their address cells from the value cells (AddressCellText)
  // and start with no current cell; here the value lists are only brought to
  // the chip's sizes in case the dialog was opened without EditHEXCode1Click.
  m_editor.Resize(m_c.Chip);
  m_c.Changed(kAreaDialogs);
}

}  // namespace burnwell

// The chip list editor and the device list.
#include "app/chip_list_presenter.h"

#include "app/controller.h"
#include "base/file_io.h"
#include "base/file_system.h"

namespace burnwell {

namespace {

constexpr const char* kMsgChipFileGone = "chipinfo.cid file is missing";
constexpr const char* kMsgListChanged = "Chip list has changed.\r\rSave changes?";
constexpr const char* kDevListName = "devlist.txt";

}  // namespace

void ChipListPresenter::Edit1Click() {
  // The list shown is the one in use; it is saved as the user's copy (the
  // same file in the one-folder layout).
  const std::string path = m_c.Locations.ChipListToRead(m_c.Files);
  const std::string target = m_c.Locations.UserChipList();
  std::vector<std::string> lines;
  if (!m_c.Files.FileExists(path) || !ReadTextLines(m_c.Files, path, lines)) {
    m_c.Error(kMsgChipFileGone + ChipListFileNote(m_c.Locations, path));
    m_c.CloseMainWindow();
    return;
  }
  if (!m_editor.Open(std::move(lines))) {
    m_c.Error(m_editor.refusal + ChipListFileNote(m_c.Locations, path));
    m_c.SetStatus("Ready");
    return;
  }
  m_c.Changed(kAreaDialogs);
  m_c.Op.ShowChipEditor();

  if (m_editor.changed) {
    std::string why;
    const bool folder = !m_c.Locations.perUser || m_c.Files.MakeFolders(m_c.Locations.userDir, &why);
    if (!folder || !WriteTextLines(m_c.Files, target, m_editor.lines, &why)) {
      // The write went to a temporary file: chipinfo.cid is as it was, and so
      // is the loaded chip list.
      m_c.Error(std::string("Could not save ") + kChipFileName + ": " + why);
    } else {
      m_c.View.chipEntries.clear();
      m_c.View.chipIndex = -1;
      m_c.Changed(kAreaChips);
      m_c.DrawBlankSocket();
      if (!m_c.CheckAndLoadChipData()) {
        m_c.CloseMainWindow();
        return;
      }
    }
  }
  m_c.SetTheCurrentDirectory();
  m_c.SetStatus("Ready");
}

void ChipListPresenter::ChipGridSelectCell(int row) { m_editor.SelectRow(row); }

void ChipListPresenter::ChipGridDblClick() {
  if (m_editor.ToggleSelectedRow()) m_c.Changed(kAreaDialogs);
}

void ChipListPresenter::ChipEditorCloseQuery() {
  if (!m_editor.changed) return;
  m_editor.Close(m_c.Message(MsgKind::Confirmation, MsgButtons::YesNo, kMsgListChanged) == MsgAnswer::Yes);
}

void ChipListPresenter::DevList1Click() {
  // Into the current folder; per user, into the user's folder.
  const std::string folder = m_c.Locations.perUser ? m_c.Locations.userDir : m_c.App.CurrentDir;
  std::string why;
  if ((m_c.Locations.perUser && !m_c.Files.MakeFolders(folder, &why)) ||
      !WriteTextLines(m_c.Files, folder + kDevListName, m_c.View.chipEntries, &why))
    m_c.Error("Could not write devlist.txt: " + why);
}

}  // namespace burnwell

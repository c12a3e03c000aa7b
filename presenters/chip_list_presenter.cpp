// The chip file and the selected chip, the chip list editor and the device list.
#include "presenters/chip_list_presenter.h"

#include "presenters/controller.h"
#include "base/file_io.h"
#include "base/file_system.h"

namespace burnwell {

namespace {

constexpr const char* kMsgNeedsIcsp = "This chip requires ICSP Mode to be enabled.";
constexpr const char* kMsgChipFileGone = "chipinfo.cid file is missing";
constexpr const char* kMsgListChanged = "Chip list has changed.\r\rSave changes?";
constexpr const char* kDevListName = "devlist.txt";

}  // namespace

ChipCatalogue& ChipListPresenter::catalogue() { return m_c.Catalogue; }
LoadedChecksumRules& ChipListPresenter::checksumRules() { return m_c.ChecksumRules; }
const LoadedChecksumRules& ChipListPresenter::checksumRules() const { return m_c.ChecksumRules; }

// ---- The chip file and the selection ----

bool ChipListPresenter::CheckAndLoadChipData() {
  const std::string path = m_c.m_ctx.Locations.ChipListToRead(m_c.m_ctx.Files);
  ChipListResult result = m_c.Catalogue.LoadFile(m_c.m_ctx.Files, path, m_c.App.BoardModel);
  // The selector always matches the lines just loaded: after a failure it is
  // emptied, so that no selection can read a record of another load.
  m_c.View.chipEntries = result.ok ? std::move(result.names) : std::vector<std::string>{};
  m_c.View.chipIndex = -1;
  // Per user, the message also names the file, so that a user can tell their
  // own copy from the shipped one.
  if (!result.ok) m_c.Error(result.error + ChipListFileNote(m_c.m_ctx.Locations, path));
  m_c.Image.RomWords.clear();
  m_c.Changed(kAreaAll);
  return result.ok;
}

void ChipListPresenter::ChipSelectChange(int index) {
  const int count = static_cast<int>(m_c.View.chipEntries.size());
  m_c.View.chipIndex = (index >= 0 && index < count) ? index : -1;
  m_c.Changed(kAreaChips);
  PreSelectChip();
  m_c.SetStatus("Ready");
  // A file that waited for its chip is loaded now.
  m_c.files().LoadPendingHexFile();
}

void ChipListPresenter::PreSelectChip() {
  m_c.files().FileSaveQuery(false);
  SelectTheChip();
  m_c.files().ResetCodeMemory(false, true);
  m_c.SetCaption();
}

void ChipListPresenter::SelectTheChip() {
  if (m_c.View.chipIndex == -1) return;
  const std::string entry = ChipSelectText();
  // A selection must read its own record; an index without one (the list
  // changed underneath) leaves nothing selected.
  if (entry.empty() || !m_c.Catalogue.Select(m_c.View.chipIndex, entry)) {
    m_c.View.chipIndex = -1;
    m_c.Changed(kAreaChips);
    DrawBlankSocket();
    return;
  }

  // 1. Every selection starts with ICSP Mode off.
  m_c.App.IcspMode = false;
  m_c.View[Ctl::ICSPMode1].checked = false;
  m_c.View.icspLabel.clear();
  m_c.Changed(kAreaCommands | kAreaLabels);
  m_c.m_ctx.Op.Refresh();
  // 2. 3.
  m_c.View[Ctl::FlyWindow1].enabled = true;
  m_c.View[Ctl::FuseButt].enabled = true;
  // 4. 5. The fuse editor shows the record's option lists and nothing else.
  m_c.fuses().ResetFuseEdits();
  m_c.fuses().ShowLists(m_c.Chip.Lists);
  // 6. 7.
  m_c.View[Ctl::OscalButt].enabled = false;
  m_c.Image.IdMaxLength = 4;
  m_c.fuses().selections().idVisible = true;
  // 8.-11. The record and its derived fields (Catalogue.Select).
  if (m_c.Chip.is16Bit()) m_c.Image.IdMaxLength = 8;
  if (CalButtonFollowsCalWord(m_c.Chip.CoreType)) m_c.View[Ctl::OscalButt].enabled = m_c.Chip.CALword;
  if (!IdEditShown(m_c.Chip.CoreType)) m_c.fuses().selections().idVisible = false;
  m_c.View[Ctl::Oscal1].enabled = m_c.View[Ctl::OscalButt].enabled;
  // 12.
  for (Ctl c : {Ctl::SaveButt, Ctl::ReadButt, Ctl::VerfButt, Ctl::Save1, Ctl::Read1, Ctl::Verify1})
    m_c.View[c].enabled = true;
  // 13. 14.
  DrawTheSocket();
  const bool is18F = entry.rfind("18F", 0) == 0;
  m_c.View[Ctl::DebugRead1].enabled = is18F;
  m_c.View[Ctl::DebugWrite1].enabled = is18F;
  m_c.Changed(kAreaCommands | kAreaDialogs);
  // 15. Start-up selects quietly; the user is told why ICSP Mode came on.
  if (m_c.Chip.ICSPonly && !m_c.View[Ctl::ICSPMode1].checked) {
    if (!m_c.App.StartupPending) m_c.Info(kMsgNeedsIcsp);
    m_c.m_ctx.Op.Refresh();
    m_c.menus().ICSPMode1Click();
  }
}

void ChipListPresenter::ExtractChipInfo() {
  if (m_c.Catalogue.ReadRecord(m_c.View.chipIndex, ChipSelectText())) m_c.fuses().ShowLists(m_c.Chip.Lists);
}

int ChipListPresenter::FindChipCBText(const std::string& name) const {
  return ChipCatalogue::IndexOf(m_c.View.chipEntries, name);
}

bool ChipListPresenter::IsChipSelected() {
  if (m_c.View.chipIndex != -1) return true;
  m_c.Info(kSelectProcessor);
  return false;
}

void ChipListPresenter::DrawTheSocket() {
  m_c.View.socketPicture =
      SocketPictureName(m_c.View.chipIndex != -1, m_c.Chip.SocketImage, m_c.App.IcspMode, m_c.App.BoardModel);
  m_c.Changed(kAreaSocket);
}

void ChipListPresenter::DrawBlankSocket() {
  m_c.View.socketPicture = "sockets";
  m_c.Changed(kAreaSocket);
}

// ---- The chip list editor and the device list ----

void ChipListPresenter::Edit1Click() {
  // The list shown is the one in use; it is saved as the user's copy (the
  // same file in the one-folder layout).
  const std::string path = m_c.m_ctx.Locations.ChipListToRead(m_c.m_ctx.Files);
  const std::string target = m_c.m_ctx.Locations.UserChipList();
  std::vector<std::string> lines;
  if (!m_c.m_ctx.Files.FileExists(path) || !ReadTextLines(m_c.m_ctx.Files, path, lines)) {
    m_c.Error(kMsgChipFileGone + ChipListFileNote(m_c.m_ctx.Locations, path));
    m_c.CloseMainWindow();
    return;
  }
  if (!m_editor.Open(std::move(lines))) {
    m_c.Error(m_editor.refusal + ChipListFileNote(m_c.m_ctx.Locations, path));
    m_c.SetStatus("Ready");
    return;
  }
  m_c.Changed(kAreaDialogs);
  m_c.m_ctx.Op.ShowChipEditor();

  if (m_editor.changed) {
    std::string why;
    const bool folder = !m_c.m_ctx.Locations.perUser || m_c.m_ctx.Files.MakeFolders(m_c.m_ctx.Locations.userDir, &why);
    if (!folder || !WriteTextLines(m_c.m_ctx.Files, target, m_editor.lines, &why)) {
      // The write went to a temporary file: chipinfo.cid is as it was, and so
      // is the loaded chip list.
      m_c.Error(std::string("Could not save ") + kChipFileName + ": " + why);
    } else {
      m_c.View.chipEntries.clear();
      m_c.View.chipIndex = -1;
      m_c.Changed(kAreaChips);
      DrawBlankSocket();
      if (!CheckAndLoadChipData()) {
        m_c.CloseMainWindow();
        return;
      }
    }
  }
  m_c.files().SetTheCurrentDirectory();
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
  const std::string folder = m_c.m_ctx.Locations.perUser ? m_c.m_ctx.Locations.userDir : m_c.App.CurrentDir;
  std::string why;
  if ((m_c.m_ctx.Locations.perUser && !m_c.m_ctx.Files.MakeFolders(folder, &why)) ||
      !WriteTextLines(m_c.m_ctx.Files, folder + kDevListName, m_c.View.chipEntries, &why))
    m_c.Error("Could not write devlist.txt: " + why);
}

std::string ChipListPresenter::ChipSelectText() const {
  const int i = m_c.View.chipIndex;
  if (i < 0 || i >= static_cast<int>(m_c.View.chipEntries.size())) return {};
  return m_c.View.chipEntries[static_cast<size_t>(i)];
}

}  // namespace burnwell

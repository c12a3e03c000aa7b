// The chip file and the selected chip, the chip list editor and the device list.
#include "presenters/chip_list_presenter.h"

#include "base/file_io.h"
#include "base/file_system.h"
#include "chips/chip_definition.h"
#include "presenters/files_presenter.h"
#include "presenters/fuse_presenter.h"
#include "presenters/menu_presenter.h"
#include "presenters/view_state.h"
#include "production/app_state.h"
#include "session/questions.h"

namespace burnwell {

namespace {

constexpr const char* kMsgNeedsIcsp = "This chip requires ICSP Mode to be enabled.";
constexpr const char* kMsgChipFileGone = "chipinfo.cid file is missing";
constexpr const char* kMsgListChanged = "Chip list has changed.\r\rSave changes?";
constexpr const char* kDevListName = "devlist.txt";

}  // namespace

ChipListPresenter::ChipListPresenter(WindowView& window, const ControllerContext& ctx, AppState& app, ViewState& view,
                                     FilesPresenter& files, FusePresenter& fuses, MenuPresenter& menus)
    : m_window(window),
      m_ctx(ctx),
      m_app(app),
      m_view(view),
      m_files(files),
      m_fuses(fuses),
      m_menus(menus),
      m_checksumRules(LoadChecksumRules(ctx.Locations, ctx.Files)) {}

// ---- The chip file and the selection ----

bool ChipListPresenter::CheckAndLoadChipData() {
  const std::string path = m_ctx.Locations.ChipListToRead(m_ctx.Files);
  ChipListResult result = m_catalogue.LoadFile(m_ctx.Files, path, m_app.BoardModel);
  // The selector always matches the lines just loaded: after a failure it is
  // emptied, so that no selection can read a record of another load.
  m_view.chipEntries = result.ok ? std::move(result.names) : std::vector<std::string>{};
  m_view.chipIndex = -1;
  // Per user, the message also names the file, so that a user can tell their
  // own copy from the shipped one.
  if (!result.ok) m_window.Error(result.error + ChipListFileNote(m_ctx.Locations, path));
  m_files.image().RomWords.clear();
  m_window.Changed(kAreaAll);
  return result.ok;
}

void ChipListPresenter::ChipSelectChange(int index) {
  const int count = static_cast<int>(m_view.chipEntries.size());
  // The save question comes while the old chip is still selected: a save
  // that did not happen keeps the edits together with the chip they were
  // made for, and the selector shows that chip again.
  if (!m_files.FileSaveQuery(false)) {
    m_window.Changed(kAreaChips);
    return;
  }
  m_view.chipIndex = (index >= 0 && index < count) ? index : -1;
  m_window.Changed(kAreaChips);
  SelectTheChip();
  m_files.ResetCodeMemory(false, true);
  m_window.SetCaption();
  m_window.SetStatus("Ready");
  // A file that waited for its chip is loaded now.
  m_files.LoadPendingHexFile();
}

void ChipListPresenter::PreSelectChip() {
  m_files.FileSaveQuery(false);
  SelectTheChip();
  m_files.ResetCodeMemory(false, true);
  m_window.SetCaption();
}

void ChipListPresenter::SelectTheChip() {
  if (m_view.chipIndex == -1) return;
  const std::string entry = ChipSelectText();
  // A selection must read its own record; an index without one (the list
  // changed underneath) leaves nothing selected.
  if (entry.empty() || !m_catalogue.Select(m_view.chipIndex, entry)) {
    m_view.chipIndex = -1;
    m_window.Changed(kAreaChips);
    DrawBlankSocket();
    return;
  }

  // 1. Every selection starts with ICSP Mode off.
  m_app.IcspMode = false;
  m_view[Ctl::ICSPMode1].checked = false;
  m_view.icspLabel.clear();
  m_window.Changed(kAreaCommands | kAreaLabels);
  m_ctx.Op.Refresh();
  // 2. 3.
  m_view[Ctl::FlyWindow1].enabled = true;
  m_view[Ctl::FuseButt].enabled = true;
  // 4. 5. The fuse editor shows the record's option lists and nothing else.
  m_fuses.ResetFuseEdits();
  m_fuses.ShowLists(m_chip.Lists);
  // 6. 7.
  m_view[Ctl::OscalButt].enabled = false;
  m_files.image().IdMaxLength = 4;
  m_fuses.selections().idVisible = true;
  // 8.-11. The record and its derived fields (Catalogue.Select).
  if (m_chip.is16Bit()) m_files.image().IdMaxLength = 8;
  if (CalButtonFollowsCalWord(m_chip.CoreType)) m_view[Ctl::OscalButt].enabled = m_chip.CALword;
  if (!IdEditShown(m_chip.CoreType)) m_fuses.selections().idVisible = false;
  m_view[Ctl::Oscal1].enabled = m_view[Ctl::OscalButt].enabled;
  // 12.
  for (Ctl c : {Ctl::SaveButt, Ctl::ReadButt, Ctl::VerfButt, Ctl::Save1, Ctl::Read1, Ctl::Verify1})
    m_view[c].enabled = true;
  // 13. 14.
  DrawTheSocket();
  const bool is18F = entry.rfind("18F", 0) == 0;
  m_view[Ctl::DebugRead1].enabled = is18F;
  m_view[Ctl::DebugWrite1].enabled = is18F;
  m_window.Changed(kAreaCommands | kAreaDialogs);
  // 15. Start-up selects quietly; the user is told why ICSP Mode came on.
  if (m_chip.ICSPonly && !m_view[Ctl::ICSPMode1].checked) {
    if (!m_app.StartupPending) m_window.Info(kMsgNeedsIcsp);
    m_ctx.Op.Refresh();
    m_menus.ICSPMode1Click();
  }
}

void ChipListPresenter::ExtractChipInfo() {
  if (m_catalogue.ReadRecord(m_view.chipIndex, ChipSelectText())) m_fuses.ShowLists(m_chip.Lists);
}

int ChipListPresenter::FindChipCBText(const std::string& name) const {
  return ChipCatalogue::IndexOf(m_view.chipEntries, name);
}

bool ChipListPresenter::IsChipSelected() {
  if (m_view.chipIndex != -1) return true;
  m_window.Info(kSelectProcessor);
  return false;
}

void ChipListPresenter::DrawTheSocket() {
  m_view.socketPicture =
      SocketPictureName(m_view.chipIndex != -1, m_chip.SocketImage, m_app.IcspMode, m_app.BoardModel);
  m_window.Changed(kAreaSocket);
}

void ChipListPresenter::DrawBlankSocket() {
  m_view.socketPicture = "sockets";
  m_window.Changed(kAreaSocket);
}

// ---- The chip list editor and the device list ----

void ChipListPresenter::Edit1Click() {
  // The list shown is the one in use; it is saved as the user's copy (the
  // same file in the one-folder layout).
  const std::string path = m_ctx.Locations.ChipListToRead(m_ctx.Files);
  const std::string target = m_ctx.Locations.UserChipList();
  std::vector<std::string> lines;
  if (!m_ctx.Files.FileExists(path) || !ReadTextLines(m_ctx.Files, path, lines)) {
    m_window.Error(kMsgChipFileGone + ChipListFileNote(m_ctx.Locations, path));
    m_window.CloseMainWindow();
    return;
  }
  if (!m_editor.Open(std::move(lines))) {
    m_window.Error(m_editor.refusal + ChipListFileNote(m_ctx.Locations, path));
    m_window.SetStatus("Ready");
    return;
  }
  m_window.Changed(kAreaDialogs);
  m_ctx.Op.ShowChipEditor();

  if (m_editor.changed) {
    std::string why;
    const bool folder = !m_ctx.Locations.perUser || m_ctx.Files.MakeFolders(m_ctx.Locations.userDir, &why);
    if (!folder || !WriteTextLines(m_ctx.Files, target, m_editor.lines, &why)) {
      // The write went to a temporary file: chipinfo.cid is as it was, and so
      // is the loaded chip list.
      m_window.Error(std::string("Could not save ") + kChipFileName + ": " + why);
    } else {
      m_view.chipEntries.clear();
      m_view.chipIndex = -1;
      m_window.Changed(kAreaChips);
      DrawBlankSocket();
      if (!CheckAndLoadChipData()) {
        m_window.CloseMainWindow();
        return;
      }
    }
  }
  m_files.SetTheCurrentDirectory();
  m_window.SetStatus("Ready");
}

void ChipListPresenter::ChipGridSelectCell(int row) { m_editor.SelectRow(row); }

void ChipListPresenter::ChipGridDblClick() {
  if (m_editor.ToggleSelectedRow()) m_window.Changed(kAreaDialogs);
}

void ChipListPresenter::ChipEditorCloseQuery() {
  if (!m_editor.changed) return;
  m_editor.Close(m_window.Message(MsgKind::Confirmation, MsgButtons::YesNo, kMsgListChanged) == MsgAnswer::Yes);
}

void ChipListPresenter::DevList1Click() {
  // Into the current folder; per user, into the user's folder.
  const std::string folder = m_ctx.Locations.perUser ? m_ctx.Locations.userDir : m_app.CurrentDir;
  std::string why;
  if ((m_ctx.Locations.perUser && !m_ctx.Files.MakeFolders(folder, &why)) ||
      !WriteTextLines(m_ctx.Files, folder + kDevListName, m_view.chipEntries, &why))
    m_window.Error("Could not write devlist.txt: " + why);
}

std::string ChipListPresenter::ChipSelectText() const {
  const int i = m_view.chipIndex;
  if (i < 0 || i >= static_cast<int>(m_view.chipEntries.size())) return {};
  return m_view.chipEntries[static_cast<size_t>(i)];
}

}  // namespace burnwell

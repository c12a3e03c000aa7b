// Controller: chip file and chip selection.
#include "app/controller.h"

#include "base/file_io.h"
#include "base/file_system.h"
#include "chips/chip_editor.h"

namespace burnwell {

namespace {

constexpr const char* kMsgNeedsIcsp = "This chip requires ICSP Mode to be enabled.";

}  // namespace

// ---- Chip file ----------------------------------------------------------------

bool Controller::CheckAndLoadChipData() {
  const std::string path = Locations.ChipListToRead(Files);
  ChipListResult result = Catalogue.LoadFile(Files, path, App.BoardModel);
  // The selector always matches the lines just loaded: after a failure it is
  // emptied, so that no selection can read a record of another load.
  View.chipEntries = result.ok ? std::move(result.names) : std::vector<std::string>{};
  View.chipIndex = -1;
  // Per user, the message also names the file, so that a user can tell their
  // own copy from the shipped one.
  if (!result.ok) Error(result.error + ChipListFileNote(Locations, path));
  Image.RomWords.clear();
  Changed(kAreaAll);
  return result.ok;
}

// ---- Chip selection -------------------------------------------------------------

void Controller::ChipSelectChange(int index) {
  const int count = static_cast<int>(View.chipEntries.size());
  View.chipIndex = (index >= 0 && index < count) ? index : -1;
  Changed(kAreaChips);
  PreSelectChip();
  SetStatus("Ready");
  // A file that waited for its chip is loaded now.
  LoadPendingHexFile();
}

void Controller::PreSelectChip() {
  FileSaveQuery(false);
  SelectTheChip();
  ResetCodeMemory(false, true);
  SetCaption();
}

void Controller::SelectTheChip() {
  if (View.chipIndex == -1) return;
  const std::string entry = ChipSelectText();
  // A selection must read its own record; an index without one (the list
  // changed underneath) leaves nothing selected.
  if (entry.empty() || !Catalogue.Select(View.chipIndex, entry)) {
    View.chipIndex = -1;
    Changed(kAreaChips);
    DrawBlankSocket();
    return;
  }

  // 1. Every selection starts with ICSP Mode off.
  App.IcspMode = false;
  View[Ctl::ICSPMode1].checked = false;
  View.icspLabel.clear();
  Changed(kAreaCommands | kAreaLabels);
  Op.Refresh();
  // 2. 3.
  View[Ctl::FlyWindow1].enabled = true;
  View[Ctl::FuseButt].enabled = true;
  // 4. 5. The fuse editor shows the record's option lists and nothing else.
  fuses().ResetFuseEdits();
  fuses().ShowLists(Chip.Lists);
  // 6. 7.
  View[Ctl::OscalButt].enabled = false;
  Image.IdMaxLength = 4;
  fuses().selections().idVisible = true;
  // 8.-11. The record and its derived fields (Catalogue.Select).
  if (Chip.is16Bit()) Image.IdMaxLength = 8;
  if (CalButtonFollowsCalWord(Chip.CoreType)) View[Ctl::OscalButt].enabled = Chip.CALword;
  if (!IdEditShown(Chip.CoreType)) fuses().selections().idVisible = false;
  View[Ctl::Oscal1].enabled = View[Ctl::OscalButt].enabled;
  // 12.
  for (Ctl c : {Ctl::SaveButt, Ctl::ReadButt, Ctl::VerfButt, Ctl::Save1, Ctl::Read1, Ctl::Verify1})
    View[c].enabled = true;
  // 13. 14.
  DrawTheSocket();
  const bool is18F = entry.rfind("18F", 0) == 0;
  View[Ctl::DebugRead1].enabled = is18F;
  View[Ctl::DebugWrite1].enabled = is18F;
  Changed(kAreaCommands | kAreaDialogs);
  // 15. Start-up selects quietly; the user is told why ICSP Mode came on.
  if (Chip.ICSPonly && !View[Ctl::ICSPMode1].checked) {
    if (!App.StartupPending) Info(kMsgNeedsIcsp);
    Op.Refresh();
    ICSPMode1Click();
  }
}

void Controller::ExtractChipInfo() {
  if (Catalogue.ReadRecord(View.chipIndex, ChipSelectText())) fuses().ShowLists(Chip.Lists);
}

int Controller::FindChipCBText(const std::string& name) const {
  return ChipCatalogue::IndexOf(View.chipEntries, name);
}

bool Controller::IsChipSelected() {
  if (View.chipIndex != -1) return true;
  Info("Please select a processor");
  return false;
}

// ---- Socket picture ---------------------------------------------------------------

void Controller::DrawTheSocket() {
  View.socketPicture = SocketPictureName(View.chipIndex != -1, Chip.SocketImage, App.IcspMode, App.BoardModel);
  Changed(kAreaSocket);
}

void Controller::DrawBlankSocket() {
  View.socketPicture = "sockets";
  Changed(kAreaSocket);
}

}  // namespace burnwell

// Controller: the memory image, loading and saving HEX files, the code view
// and the code editor.
#include <algorithm>
#include <new>

#include "base/file_system.h"
#include "image/code_edit.h"
#include "image/code_view.h"
#include "image/file_path.h"
#include "image/hex_reader.h"
#include "base/hex_text.h"
#include "image/hex_writer.h"
#include "app/controller.h"

namespace burnwell {

namespace {

constexpr const char* kHexFilter = "Hex Files|*.hex|Object Files|*.obj|All Files|*.*";

// Reads one file into staging buffers: syntax scan, the four passes, the
// core-type question and the word mask. Messages go to the user; false means
// the file is not to be used.
bool ReadHexFileInto(Controller& c, const std::string& fileName, HexFileData& staged) {
  try {
    std::vector<std::string> lines;
    if (!ReadTextLines(c.Files, fileName, lines)) {
      c.Error(kHexReadErrorText);
      return false;
    }
    HexReader reader(c.Chip, HexReadOptions{c.App.EepromOverride});
    if (!reader.Read(lines)) {
      c.Error(reader.ErrorMessage());
      return false;
    }
    if (reader.HasWiderWords() &&
        c.Message(MsgKind::Confirmation, MsgButtons::YesNo, kCoreTypeQuestion) != MsgAnswer::Yes)
      return false;
    reader.MaskWords();
    staged = reader.TakeData();
    return true;
  } catch (const std::bad_alloc&) {
    // A file far too large to be a HEX file for any chip.
    c.Error(kHexReadErrorText);
    return false;
  }
}

}  // namespace

void Controller::ResetCodeMemory(bool fill, bool forgetFiles) {
  ResetImageData(Image, Chip, fill, forgetFiles);
  View.codeLines.clear();
  View.codeScrollPos = 0;
  View.codeScrollMax = 0;
  for (size_t n = 1; n < FuseEdits.slot.size(); ++n) {
    FuseSlot& slot = FuseEdits.slot[n];
    if (!slot.entries.empty()) slot.selected = 0;
  }
  Changed(kAreaCodeView | kAreaDialogs);
}

void Controller::SetProgrammingDataSize() {
  const ImageExtents ext = ComputeProgrammingExtents(Image, Chip);
  Image.RomExtent = ext.rom;
  Image.EepromExtent = ext.eeprom;
}

bool Controller::FileSaveQuery(bool allowCancel) {
  if (!Image.DataChanged) return true;
  const MsgAnswer a = Message(MsgKind::Confirmation, allowCancel ? MsgButtons::YesNoCancel : MsgButtons::YesNo,
                              "Data file has changed. Do you wish to save it?");
  if (a == MsgAnswer::Cancel) return false;
  if (a == MsgAnswer::Yes) SaveButtClick();
  return true;
}

bool Controller::LoadTheHexFile(const std::string& fileName) {
  HexFileData staged;
  return ReadHexFileInto(*this, fileName, staged);
}

bool Controller::DoLoadProcedure(bool merge, const std::string& fileName) {
  std::string path = fileName;
  const bool fromDialog = fileName.empty();
  if (fromDialog) {
    SetTheCurrentDirectory();
    FileDialogRequest request;
    request.title = merge ? "Merge HEX File" : "Open HEX File";
    request.filter = kHexFilter;
    request.directory = App.WorkDir.empty() ? Locations.dialogDir : App.WorkDir;
    if (!Op.OpenFileDialog(request, path) || path.empty()) return false;
    if (!merge) ResetCodeMemory(true, true);
  }
  UpdateIDedit();
  if (!merge) {
    CodeEdit.romValues.resize(static_cast<size_t>(std::max(Chip.ROMsize, 0)));
    CodeEdit.eepromValues.resize(static_cast<size_t>(std::max(Chip.EEPROMsize, 0)));
  }
  HexFileData staged;
  const bool ok = Files.FileExists(path) && ReadHexFileInto(*this, path, staged);
  if (ok) {
    if (merge)
      ApplyMerged(Image, Chip, staged);
    else
      ApplyLoaded(Image, staged);
    if (Chip.is16Bit())
      UpdateFuses16();
    else
      UpdateFuses1214();
    if (fromDialog) {
      Image.FileNames.push_back(path);
      AddToRecentFileNamesMenu(path, merge);
    }
    App.WorkDir = FolderOf(path);
    CreateCodeData();
  } else {
    ResetCodeMemory(false, true);
    CodeEdit.romValues.clear();
    CodeEdit.eepromValues.clear();
  }
  Changed(kAreaCodeView | kAreaDialogs);
  SetCaption();
  SetStatus("Ready");
  return ok;
}

bool Controller::LoadMultipleHexFiles() {
  if (View.chipIndex == -1) return false;
  if (Image.FileNames.empty()) return true;
  ResetCodeMemory(true, false);
  const std::vector<std::string> files = Image.FileNames;  // a failure empties the set
  for (size_t i = 0; i < files.size(); ++i)
    if (!DoLoadProcedure(i != 0, files[i])) return false;
  return true;
}

void Controller::LoadButtClick() {
  if (!IsChipSelected()) return;
  if (!FileSaveQuery(true)) return;
  DoLoadProcedure(false, {});
}

void Controller::MergeButtClick() {
  if (!IsChipSelected()) return;
  if (Image.empty()) {
    ResetCodeMemory(true, true);
    DoLoadProcedure(false, {});
  } else {
    DoLoadProcedure(true, {});
  }
}

void Controller::RefreshButtClick() { LoadMultipleHexFiles(); }

void Controller::SaveButtClick() {
  if (!IsChipSelected()) return;
  if (Image.empty()) {
    Info("Nothing to save");
    return;
  }
  SetTheCurrentDirectory();
  SetStatus("Saving...");
  FileDialogRequest request;
  request.title = "Save HEX File";
  request.filter = kHexFilter;
  request.directory = App.WorkDir.empty() ? Locations.dialogDir : App.WorkDir;
  request.overwritePrompt = true;
  std::string path;
  if (Op.SaveFileDialog(request, path) && !path.empty()) SaveHexFile(path);
  SetStatus("Program Ready");
}

bool Controller::SaveHexFile(const std::string& fileName) {
  SetProgrammingDataSize();
  if (Chip.is16Bit() && Image.IdDigits.size() < 8) {
    Image.IdDigits = PadIdDigits(Image.IdDigits, 8);  // the ID box shows the padded digits
    Changed(kAreaDialogs);
  }
  std::vector<std::string> lines;
  // The file is written beside the target and renamed over it only when
  // complete, so a failed save leaves an existing file as it was.
  if (!BuildHexLines(Image, Chip, lines) || !WriteTextLines(Files, fileName, lines)) {
    Error("A problem occurred while trying to save the HEX file");
    return false;
  }
  Image.FileNames = {fileName};
  AddToRecentFileNamesMenu(fileName, false);
  App.WorkDir = FolderOf(fileName);
  SetCaption();
  Image.DataChanged = false;
  return true;
}

void Controller::CreateCodeData() {
  SetStatus("Sorting data...", true);
  View.codeLines = BuildCodeViewLines(Image, Chip);
  View.codeScrollPos = 0;
  View.codeScrollMax = CodeScrollMaximum(View.codeLines.size());
  Changed(kAreaCodeView);
  SetStatus("Ready");
}

void Controller::EditHEXCode1Click() {
  if (Image.empty()) {
    Info("Nothing to edit");
    return;
  }
  if (App.AutoUpdateFiles) {
    const MsgAnswer a = Message(MsgKind::Information, MsgButtons::YesNo,
                                "Auto File Update is enabled.\r\r"
                                "Any ROM / EEPROM data you change will not be programmed because all\r"
                                "file data will be reloaded at time of programming.\r\r"
                                "Do you want to un-check this feature?");
    if (a == MsgAnswer::Yes) {
      App.AutoUpdateFiles = false;
      View[Ctl::AutoUpdateFiles1].checked = false;
      Changed(kAreaCommands);
    }
  }
  const size_t romSize = static_cast<size_t>(std::max(Chip.ROMsize, 0));
  const size_t eepromSize = static_cast<size_t>(std::max(Chip.EEPROMsize, 0));
  CodeEdit.EditMask = Chip.ROMblank;
  CodeEdit.romValues.resize(romSize);
  for (size_t w = 0; w < romSize; ++w) CodeEdit.romValues[w] = RomCellText(RomWordOrBlank(Image, Chip, w), Chip.ROMblank);
  CodeEdit.eepromValues.resize(eepromSize);
  for (size_t e = 0; e < eepromSize; ++e) CodeEdit.eepromValues[e] = EepromCellText(EepromByteOrBlank(Image, e));
  Changed(kAreaDialogs);
  if (!Op.ShowCodeEditor()) return;

  // OK: every cell as typed, Enter or not. A cell that is not a hex number of
  // the cell's width (pasted text, say) keeps the word or byte it had.
  if (Image.RomWords.size() < romSize) Image.RomWords.resize(romSize, static_cast<uint16_t>(Chip.ROMblank));
  for (size_t w = 0; w < std::min(romSize, CodeEdit.romValues.size()); ++w) {
    const int v = VerifyHEX(CodeEdit.romValues[w]);
    if (v >= 0 && v <= 0xFFFF) Image.RomWords[w] = static_cast<uint16_t>(v);
  }
  if (Image.EepromBytes.size() < eepromSize) Image.EepromBytes.resize(eepromSize, static_cast<uint8_t>(kEepromBlank));
  for (size_t e = 0; e < std::min(eepromSize, CodeEdit.eepromValues.size()); ++e) {
    const int v = VerifyHEX(CodeEdit.eepromValues[e]);
    if (v >= 0 && v <= 0xFF) Image.EepromBytes[e] = static_cast<uint8_t>(v);
  }
  CreateCodeData();
}

void Controller::CodeEditorShown() {
  // The grids draw their address cells from the value cells (AddressCellText)
  // and start with no current cell; here the value lists are only brought to
  // the chip's sizes in case the dialog was opened without EditHEXCode1Click.
  CodeEdit.romValues.resize(static_cast<size_t>(std::max(Chip.ROMsize, 0)));
  CodeEdit.eepromValues.resize(static_cast<size_t>(std::max(Chip.EEPROMsize, 0)));
  Changed(kAreaDialogs);
}

}  // namespace burnwell

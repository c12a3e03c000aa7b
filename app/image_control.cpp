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

}  // namespace

void Controller::ResetCodeMemory(bool fill, bool forgetFiles) {
  Document.Reset(Chip, fill, forgetFiles);
  ClearCodeView();
  Fuses.SelectFirstEntries();
  Changed(kAreaCodeView | kAreaDialogs);
}

void Controller::ClearCodeView() {
  View.codeLines.clear();
  View.codeScrollPos = 0;
  View.codeScrollMax = 0;
}

void Controller::SetProgrammingDataSize() { Document.ComputeExtents(Chip); }

bool Controller::FileSaveQuery(bool allowCancel) {
  if (!Image.DataChanged) return true;
  const MsgAnswer a = Message(MsgKind::Confirmation, allowCancel ? MsgButtons::YesNoCancel : MsgButtons::YesNo,
                              "Data file has changed. Do you wish to save it?");
  if (a == MsgAnswer::Cancel) return false;
  if (a == MsgAnswer::Yes) SaveButtClick();
  return true;
}

ImageDocument::HexRead Controller::ReadHexFile(const std::string& fileName) {
  ImageDocument::HexRead read =
      ImageDocument::ReadHexFile(Files, fileName, Chip, HexReadOptions{App.EepromOverride}, [this] {
        return Message(MsgKind::Confirmation, MsgButtons::YesNo, kCoreTypeQuestion) == MsgAnswer::Yes;
      });
  if (!read.ok && !read.error.empty()) Error(read.error);
  return read;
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
  if (!merge) CodeEdit.Resize(Chip);
  const ImageDocument::HexRead read = ReadHexFile(path);
  const bool ok = read.ok;
  if (ok) {
    Document.Take(Chip, read.data, merge);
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
  const std::string idBefore = Image.IdDigits;
  const bool saved = Document.Save(Files, fileName, Chip);
  if (Image.IdDigits != idBefore) Changed(kAreaDialogs);  // the ID box shows the padded digits
  if (!saved) {
    Error("A problem occurred while trying to save the HEX file");
    return false;
  }
  AddToRecentFileNamesMenu(fileName, false);
  App.WorkDir = FolderOf(fileName);
  SetCaption();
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
  CodeEdit.Fill(Chip, Image);
  Changed(kAreaDialogs);
  if (!Op.ShowCodeEditor()) return;
  // OK: every cell as typed, Enter or not.
  CodeEdit.ApplyTo(Chip, Image);
  CreateCodeData();
}

void Controller::CodeEditorShown() {
  // The grids draw their address cells from the value cells (AddressCellText)
  // and start with no current cell; here the value lists are only brought to
  // the chip's sizes in case the dialog was opened without EditHEXCode1Click.
  CodeEdit.Resize(Chip);
  Changed(kAreaDialogs);
}

}  // namespace burnwell

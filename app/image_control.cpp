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

// A file name without an extension gets ".hex" (a dot in a folder name does not count).
std::string WithHexExtension(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name.find('.') != std::string::npos) return path;
  return path + ".hex";
}

}  // namespace

void Controller::ResetCodeMemory(bool fill, bool forgetFiles) {
  Document.Reset(Chip, fill, forgetFiles);
  ClearCodeView();
  fuses().SelectFirstEntries();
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
  if (a == MsgAnswer::Yes) {
    SaveButtClick();
    // A save that did not happen (dialog cancelled, write failed) keeps the
    // work where the caller can still be stopped.
    if (allowCancel && Image.DataChanged) return false;
  }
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
    if (!Files.FileExists(path)) {
      // A mistyped name: said, and the image stays as it is.
      Error(std::string(kHexReadErrorText) + "\r\rThere is no such file: " + path);
      return false;
    }
  }
  fuses().UpdateIDedit();
  // The file is read and checked whole before the image is touched: a file
  // that fails leaves the image, its files and the editor as they were.
  const ImageDocument::HexRead read = ReadHexFile(path);
  const bool ok = read.ok;
  if (ok) {
    if (fromDialog && !merge) ResetCodeMemory(true, true);
    if (!merge) CodeEdit.Resize(Chip);
    Document.Take(Chip, read.data, merge);
    if (Chip.is16Bit())
      fuses().UpdateFuses16();
    else
      fuses().UpdateFuses1214();
    if (fromDialog) {
      Image.FileNames.push_back(path);
      AddToRecentFileNamesMenu(path, merge);
    }
    App.WorkDir = FolderOf(path);
    CreateCodeData();
  }
  Changed(kAreaCodeView | kAreaDialogs);
  SetCaption();
  SetStatus("Ready");
  return ok;
}

bool Controller::LoadMultipleHexFiles() {
  if (View.chipIndex == -1) return false;
  if (Image.FileNames.empty()) return true;
  // Every file of the set is read and checked before the image is touched;
  // the first that fails leaves the image and the set as they were.
  const std::vector<std::string> files = Image.FileNames;
  std::vector<HexFileData> reads;
  reads.reserve(files.size());
  for (const std::string& file : files) {
    ImageDocument::HexRead read = ReadHexFile(file);
    if (!read.ok) {
      SetStatus("Ready");
      return false;
    }
    reads.push_back(std::move(read.data));
  }
  ResetCodeMemory(true, false);
  fuses().UpdateIDedit();
  CodeEdit.Resize(Chip);
  for (size_t i = 0; i < reads.size(); ++i) Document.Take(Chip, reads[i], i != 0);
  if (Chip.is16Bit())
    fuses().UpdateFuses16();
  else
    fuses().UpdateFuses1214();
  App.WorkDir = FolderOf(files.back());
  CreateCodeData();
  Changed(kAreaCodeView | kAreaDialogs);
  SetCaption();
  SetStatus("Ready");
  return true;
}

void Controller::FilesDropped(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  if (!IsChipSelected()) {
    // Kept for the chip the user picks next, as a file named on the command line.
    PendingHexFile = paths.front();
    AskForChipFor(PendingHexFile);
    return;
  }
  if (!FileSaveQuery(true)) return;
  // The first file as a load, the others merged into it, as through the dialogs.
  std::vector<HexFileData> reads;
  for (const std::string& path : paths) {
    ImageDocument::HexRead read = ReadHexFile(path);
    if (!read.ok) {
      if (read.error.empty()) Error(std::string(kHexReadErrorText) + "\r\rThere is no such file: " + path);
      SetStatus("Ready");
      return;
    }
    reads.push_back(std::move(read.data));
  }
  ResetCodeMemory(true, true);
  fuses().UpdateIDedit();
  CodeEdit.Resize(Chip);
  for (size_t i = 0; i < reads.size(); ++i) {
    Document.Take(Chip, reads[i], i != 0);
    Image.FileNames.push_back(paths[i]);
    AddToRecentFileNamesMenu(paths[i], i != 0);
  }
  if (Chip.is16Bit())
    fuses().UpdateFuses16();
  else
    fuses().UpdateFuses1214();
  App.WorkDir = FolderOf(paths.back());
  CreateCodeData();
  Changed(kAreaCodeView | kAreaDialogs);
  SetCaption();
  SetStatus("Ready");
}

void Controller::AskForChipFor(const std::string& hexFile) {
  std::string name = hexFile;
  if (const auto slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
  SetStatus("Select the chip for " + name);
  ++View.chipSelectFocusRequests;
  Changed(kAreaChips);
}

bool Controller::LoadPendingHexFile() {
  if (PendingHexFile.empty() || View.chipIndex == -1) return false;
  Image.FileNames = {PendingHexFile};
  PendingHexFile.clear();
  return LoadMultipleHexFiles();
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
  request.defaultExt = "hex";
  std::string path;
  if (Op.SaveFileDialog(request, path) && !path.empty()) SaveHexFile(WithHexExtension(path));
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
  View.codeScrollMax = CodeScrollMaximum(View.codeLines.size(), View.codeRows);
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
  // OK: every cell as typed, Enter or not; what it changed needs saving.
  const std::vector<uint16_t> romBefore = Image.RomWords;
  const std::vector<uint8_t> eepromBefore = Image.EepromBytes;
  CodeEdit.ApplyTo(Chip, Image);
  if (Image.RomWords != romBefore || Image.EepromBytes != eepromBefore) Image.DataChanged = true;
  CreateCodeData();
}

void Controller::CodeViewRowsChange(int rows) {
  View.codeRows = std::max(kCodeViewRows, rows);
  View.codeScrollMax = CodeScrollMaximum(View.codeLines.size(), View.codeRows);
  View.codeScrollPos = std::clamp(View.codeScrollPos, 0, View.codeScrollMax);
  Changed(kAreaCodeView);
}

void Controller::CodeEditorShown() {
  // The grids draw their address cells from the value cells (AddressCellText)
  // and start with no current cell; here the value lists are only brought to
  // the chip's sizes in case the dialog was opened without EditHEXCode1Click.
  CodeEdit.Resize(Chip);
  Changed(kAreaDialogs);
}

}  // namespace burnwell

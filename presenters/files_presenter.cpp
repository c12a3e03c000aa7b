// Loading, merging and saving HEX files; the recent entries and the current folder.
#include "presenters/files_presenter.h"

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
#include "presenters/chip_list_presenter.h"
#include "presenters/code_view_presenter.h"
#include "presenters/fuse_presenter.h"
#include "presenters/view_state.h"
#include "production/app_state.h"

namespace burnwell {

namespace {

constexpr const char* kEmptyEntry = "?";
constexpr size_t kRecentCaptionLength = 80;

// The paths of a recent entry: one path, or several joined by '+'. An empty
// text holds no path.
std::vector<std::string> EntryPaths(const std::string& entry) {
  std::vector<std::string> paths;
  if (entry.empty()) return paths;
  size_t start = 0;
  for (;;) {
    const size_t plus = entry.find('+', start);
    paths.push_back(entry.substr(start, plus == std::string::npos ? std::string::npos : plus - start));
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  return paths;
}

std::string JoinPaths(const std::vector<std::string>& paths, size_t count) {
  std::string joined;
  for (size_t i = 0; i < count && i < paths.size(); ++i) {
    if (i > 0) joined += '+';
    joined += paths[i];
  }
  return joined;
}

size_t LastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

std::string FileNameOnly(const std::string& path) {
  const size_t pos = LastSeparator(path);
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

bool ValidEntry(int entry) { return entry >= 0 && entry < 4; }

}  // namespace

FilesPresenter::FilesPresenter(WindowView& window, const ControllerContext& ctx, AppState& app, ViewState& view,
                               ChipListPresenter& chipList, FusePresenter& fuses, CodeViewPresenter& codeView)
    : m_window(window),
      m_ctx(ctx),
      m_app(app),
      m_view(view),
      m_chipList(chipList),
      m_fuses(fuses),
      m_codeView(codeView),
      m_chip(chipList.chip()) {}

bool MakeCurrent(FileSystem& files, AppState& app, const std::string& dir) {
  if (dir.empty() || !files.FolderExists(dir)) return false;
  app.CurrentDir = dir.back() == '/' ? dir : dir + '/';
  return true;
}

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

// ---- The memory image ----

void FilesPresenter::ResetCodeMemory(bool fill, bool forgetFiles) {
  m_document.Reset(m_chip, fill, forgetFiles);
  m_codeView.ClearCodeView();
  m_fuses.SelectFirstEntries();
  m_window.Changed(kAreaCodeView | kAreaDialogs);
}

void FilesPresenter::SetProgrammingDataSize() { m_document.ComputeExtents(m_chip); }

ImageChecksum FilesPresenter::CurrentChecksum() const {
  if (m_view.chipIndex < 0) return ImageChecksum{};
  return ChecksumOf(m_chipList.checksumRules(), m_image, m_chip);
}

// ---- HEX files ----

bool FilesPresenter::FileSaveQuery(bool allowCancel) {
  if (!m_image.DataChanged) return true;
  const MsgAnswer a = m_window.Message(MsgKind::Confirmation, allowCancel ? MsgButtons::YesNoCancel : MsgButtons::YesNo,
                                       "Data file has changed. Do you wish to save it?");
  if (a == MsgAnswer::Cancel) return false;
  if (a == MsgAnswer::Yes) {
    SaveButtClick();
    // A save that did not happen (dialog cancelled, write failed) keeps the
    // work: the caller stops, also after the Yes/No form of the question.
    if (m_image.DataChanged) return false;
  }
  return true;
}

bool FilesPresenter::DoLoadProcedure(bool merge, const std::string& fileName) {
  std::string path = fileName;
  const bool fromDialog = fileName.empty();
  if (fromDialog) {
    SetTheCurrentDirectory();
    FileDialogRequest request;
    request.title = merge ? "Merge HEX File" : "Open HEX File";
    request.filter = kHexFilter;
    request.directory = m_app.WorkDir.empty() ? m_ctx.Locations.dialogDir : m_app.WorkDir;
    if (!m_ctx.Op.OpenFileDialog(request, path) || path.empty()) return false;
    if (!m_ctx.Files.FileExists(path)) {
      // A mistyped name: said, and the image stays as it is.
      m_window.Error(std::string(kHexReadErrorText) + "\r\rThere is no such file: " + path);
      return false;
    }
  }
  m_fuses.UpdateIDedit();
  // The file is read and checked whole before the image is touched: a file
  // that fails leaves the image, its files and the editor as they were.
  const ImageDocument::HexSetRead read = ReadHexFiles({path});
  const bool ok = read.ok;
  if (ok) {
    if (fromDialog && !merge) ResetCodeMemory(true, true);
    if (!merge) m_codeView.editor().Resize(m_chip);
    m_document.Take(m_chip, read.data.front(), merge);
    if (fromDialog) {
      m_image.FileNames.push_back(path);
      AddToRecentFileNamesMenu(path, merge);
    }
    ShowTakenImage(path);
  } else {
    m_window.Changed(kAreaCodeView | kAreaDialogs);
    m_window.SetCaption();
    m_window.SetStatus("Ready");
  }
  return ok;
}

void FilesPresenter::ShowTakenImage(const std::string& lastFile) {
  if (m_chip.is16Bit())
    m_fuses.UpdateFuses16();
  else
    m_fuses.UpdateFuses1214();
  m_app.WorkDir = FolderOf(lastFile);
  m_codeView.CreateCodeData();
  m_window.Changed(kAreaCodeView | kAreaDialogs);
  m_window.SetCaption();
  // What the files hold beyond the chip, and their warnings, stay in view.
  const std::string note = m_document.LoadStatusText(m_chip);
  m_window.SetStatus(note.empty() ? "Ready" : note);
}

bool FilesPresenter::LoadMultipleHexFiles() {
  if (m_view.chipIndex == -1) return false;
  if (m_image.FileNames.empty()) return true;
  // Every file of the set is read and checked before the image is touched;
  // the first that fails leaves the image and the set as they were.
  const std::vector<std::string> files = m_image.FileNames;
  const ImageDocument::HexSetRead read = ReadHexFiles(files);
  if (!read.ok) {
    m_window.SetStatus("Ready");
    return false;
  }
  ResetCodeMemory(true, false);
  m_fuses.UpdateIDedit();
  m_codeView.editor().Resize(m_chip);
  m_document.TakeSet(m_chip, read.data);
  ShowTakenImage(files.back());
  return true;
}

void FilesPresenter::LoadButtClick() {
  if (!m_chipList.IsChipSelected()) return;
  if (!FileSaveQuery(true)) return;
  DoLoadProcedure(false, {});
}

void FilesPresenter::MergeButtClick() {
  if (!m_chipList.IsChipSelected()) return;
  if (m_image.empty()) {
    ResetCodeMemory(true, true);
    DoLoadProcedure(false, {});
  } else {
    DoLoadProcedure(true, {});
  }
}

void FilesPresenter::RefreshButtClick() { LoadMultipleHexFiles(); }

void FilesPresenter::SaveButtClick() {
  if (!m_chipList.IsChipSelected()) return;
  if (m_image.empty()) {
    m_window.Info("Nothing to save");
    return;
  }
  SetTheCurrentDirectory();
  m_window.SetStatus("Saving...");
  FileDialogRequest request;
  request.title = "Save HEX File";
  request.filter = kHexFilter;
  request.directory = m_app.WorkDir.empty() ? m_ctx.Locations.dialogDir : m_app.WorkDir;
  request.overwritePrompt = true;
  request.defaultExt = "hex";
  std::string path;
  if (m_ctx.Op.SaveFileDialog(request, path) && !path.empty()) SaveHexFile(WithHexExtension(path));
  m_window.SetStatus("Program Ready");
}

bool FilesPresenter::SaveHexFile(const std::string& fileName) {
  const std::string idBefore = m_image.IdDigits;
  const bool saved = m_document.Save(m_ctx.Files, fileName, m_chip);
  if (m_image.IdDigits != idBefore) m_window.Changed(kAreaDialogs);  // the ID box shows the padded digits
  if (!saved) {
    m_window.Error("A problem occurred while trying to save the HEX file");
    return false;
  }
  AddToRecentFileNamesMenu(fileName, false);
  m_app.WorkDir = FolderOf(fileName);
  m_window.SetCaption();
  return true;
}

void FilesPresenter::FilesDropped(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  if (!m_chipList.IsChipSelected()) {
    // Kept for the chip the user picks next, as a file named on the command line.
    m_pendingHexFile = paths.front();
    AskForChipFor(m_pendingHexFile);
    return;
  }
  if (!FileSaveQuery(true)) return;
  // The first file as a load, the others merged into it, as through the dialogs.
  const ImageDocument::HexSetRead read = ReadHexFiles(paths);
  if (!read.ok) {
    if (read.error.empty())
      m_window.Error(std::string(kHexReadErrorText) + "\r\rThere is no such file: " + paths[read.failed]);
    m_window.SetStatus("Ready");
    return;
  }
  ResetCodeMemory(true, true);
  m_fuses.UpdateIDedit();
  m_codeView.editor().Resize(m_chip);
  m_document.TakeSet(m_chip, read.data);
  for (size_t i = 0; i < paths.size(); ++i) {
    m_image.FileNames.push_back(paths[i]);
    AddToRecentFileNamesMenu(paths[i], i != 0);
  }
  ShowTakenImage(paths.back());
}

void FilesPresenter::AskForChipFor(const std::string& hexFile) {
  std::string name = hexFile;
  if (const auto slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
  m_window.SetStatus("Select the chip for " + name);
  ++m_view.chipSelectFocusRequests;
  m_window.Changed(kAreaChips);
}

bool FilesPresenter::LoadPendingHexFile() {
  if (m_pendingHexFile.empty() || m_view.chipIndex == -1) return false;
  m_image.FileNames = {m_pendingHexFile};
  m_pendingHexFile.clear();
  return LoadMultipleHexFiles();
}

ImageDocument::HexSetRead FilesPresenter::ReadHexFiles(const std::vector<std::string>& paths) {
  ImageDocument::HexSetRead read =
      ImageDocument::ReadHexFiles(m_ctx.Files, paths, m_chip, HexReadOptions{m_app.EepromOverride}, [this] {
        return m_window.Message(MsgKind::Confirmation, MsgButtons::YesNo, kCoreTypeQuestion) == MsgAnswer::Yes;
      });
  if (!read.ok && !read.error.empty()) m_window.Error(read.error);
  return read;
}

void FilesPresenter::AddToRecentFileNamesMenu(const std::string& path, bool merged) {
  auto& recent = m_app.RecentFiles;
  const auto& files = m_image.FileNames;
  std::string newest = path;
  bool push = true;
  if (merged && files.size() > 1) {
    // A merged file joins the entry of the set it was merged into. When the
    // newest entry does not describe that set (the set came from the command
    // line, or the entry was empty), the whole set becomes a new entry, so
    // that choosing it later loads what is in memory now.
    if (recent[0] == JoinPaths(files, files.size() - 1)) {
      recent[0] += "+" + path;
      push = false;
    } else {
      newest = JoinPaths(files, files.size());
    }
  }
  if (push && recent[0] != newest) {
    for (size_t i = 3; i > 0; --i) recent[i] = recent[i - 1];
    recent[0] = newest;
  }
  SetRecentFileNames();
}

void FilesPresenter::SetRecentFileNames() {
  for (size_t i = 0; i < 4; ++i) {
    const std::string& entry = m_app.RecentFiles[i];
    std::string caption;
    if (entry != kEmptyEntry) {
      for (const auto& p : EntryPaths(entry)) caption += " " + FileNameOnly(p);
      if (caption.size() > kRecentCaptionLength) caption.resize(kRecentCaptionLength);
    }
    m_view.recentCaptions[i] = caption;
  }
  const std::string& newest = m_app.RecentFiles[0];
  if (newest == kEmptyEntry) {
    m_app.WorkDir.clear();
  } else {
    const auto paths = EntryPaths(newest);
    m_app.WorkDir = paths.empty() ? std::string() : FolderOf(paths.back());
  }
  m_window.Changed(kAreaCommands);
}

void FilesPresenter::SetFileNamesListFromFile(int entry) {
  m_image.FileNames.clear();
  if (!ValidEntry(entry)) return;
  const std::string& text = m_app.RecentFiles[static_cast<size_t>(entry)];
  if (text == kEmptyEntry) return;
  for (const auto& p : EntryPaths(text)) m_image.FileNames.push_back(p);
}

bool FilesPresenter::CheckFileNames(int entry) const {
  if (!ValidEntry(entry)) return false;
  const std::string& text = m_app.RecentFiles[static_cast<size_t>(entry)];
  if (text == kEmptyEntry) return false;
  for (const auto& p : EntryPaths(text))
    if (!m_ctx.Files.FileExists(p)) return false;
  return true;
}

void FilesPresenter::RecentFile1Click(int entry) {
  if (!m_chipList.IsChipSelected()) return;
  if (!FileSaveQuery(true)) return;
  if (!ValidEntry(entry) || m_app.RecentFiles[static_cast<size_t>(entry)] == kEmptyEntry) return;
  auto& recent = m_app.RecentFiles;
  const std::string chosen = recent[static_cast<size_t>(entry)];
  for (size_t i = static_cast<size_t>(entry); i > 0; --i) recent[i] = recent[i - 1];
  recent[0] = chosen;
  SetRecentFileNames();
  SetFileNamesListFromFile(0);
  LoadMultipleHexFiles();
  m_window.SetCaption();
}

void FilesPresenter::ForgetMissingRecentFiles() {
  for (int i = 0; i < 4; ++i)
    if (!CheckFileNames(i)) m_app.RecentFiles[static_cast<size_t>(i)] = "?";
  // Gaps at the front close up.
  for (int pass = 0; pass < 4; ++pass) {
    if (m_app.RecentFiles[0] == "?") {
      for (int i = 0; i < 3; ++i)
        m_app.RecentFiles[static_cast<size_t>(i)] = m_app.RecentFiles[static_cast<size_t>(i + 1)];
      m_app.RecentFiles[3] = "?";
    }
  }
  SetRecentFileNames();
}

void FilesPresenter::SetTheCurrentDirectory() {
  if (!MakeCurrent(m_ctx.Files, m_app, m_app.WorkDir)) MakeCurrent(m_ctx.Files, m_app, m_ctx.Locations.dialogDir);
}

}  // namespace burnwell

// Controller: recent files, File Clear, the external IDE launcher, help, the
// About box, the fly window and the option toggles.
#include "base/file_system.h"
#include "image/file_path.h"
#include "app/controller.h"

namespace burnwell {

namespace {

constexpr const char* kEmptyEntry = "?";
constexpr size_t kRecentCaptionLength = 80;
constexpr const char* kInvalidPath = "The path for this file is invalid";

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

// Makes `dir` the current folder (data only: the process's own current folder
// is never changed); false, and nothing changed, when it is no folder.
bool MakeCurrent(FileSystem& files, AppState& app, const std::string& dir) {
  if (dir.empty() || !files.FolderExists(dir)) return false;
  app.CurrentDir = dir.back() == '/' ? dir : dir + '/';
  return true;
}

}  // namespace

// ---- Recent files ----------------------------------------------------------

void Controller::AddToRecentFileNamesMenu(const std::string& path, bool merged) {
  auto& recent = App.RecentFiles;
  const auto& files = Image.FileNames;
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

void Controller::SetRecentFileNames() {
  for (size_t i = 0; i < 4; ++i) {
    const std::string& entry = App.RecentFiles[i];
    std::string caption;
    if (entry != kEmptyEntry) {
      for (const auto& p : EntryPaths(entry)) caption += " " + FileNameOnly(p);
      if (caption.size() > kRecentCaptionLength) caption.resize(kRecentCaptionLength);
    }
    View.recentCaptions[i] = caption;
  }
  const std::string& newest = App.RecentFiles[0];
  if (newest == kEmptyEntry) {
    App.WorkDir.clear();
  } else {
    const auto paths = EntryPaths(newest);
    App.WorkDir = paths.empty() ? std::string() : FolderOf(paths.back());
  }
  Changed(kAreaCommands);
}

void Controller::SetFileNamesListFromFile(int entry) {
  Image.FileNames.clear();
  if (!ValidEntry(entry)) return;
  const std::string& text = App.RecentFiles[static_cast<size_t>(entry)];
  if (text == kEmptyEntry) return;
  for (const auto& p : EntryPaths(text)) Image.FileNames.push_back(p);
}

bool Controller::CheckFileNames(int entry) const {
  if (!ValidEntry(entry)) return false;
  const std::string& text = App.RecentFiles[static_cast<size_t>(entry)];
  if (text == kEmptyEntry) return false;
  for (const auto& p : EntryPaths(text))
    if (!Files.FileExists(p)) return false;
  return true;
}

void Controller::RecentFile1Click(int entry) {
  if (!IsChipSelected()) return;
  if (!FileSaveQuery(true)) return;
  if (!ValidEntry(entry) || App.RecentFiles[static_cast<size_t>(entry)] == kEmptyEntry) return;
  auto& recent = App.RecentFiles;
  const std::string chosen = recent[static_cast<size_t>(entry)];
  for (size_t i = static_cast<size_t>(entry); i > 0; --i) recent[i] = recent[i - 1];
  recent[0] = chosen;
  SetRecentFileNames();
  SetFileNamesListFromFile(0);
  LoadMultipleHexFiles();
  SetCaption();
}

void Controller::SetTheCurrentDirectory() {
  if (!MakeCurrent(Files, App, App.WorkDir)) MakeCurrent(Files, App, Locations.dialogDir);
}

// ---- File Clear, MPLAB Start and Path ---------------------------------------

void Controller::Clear1Click() {
  if (!FileSaveQuery(true)) return;
  ResetCodeMemory(false, true);
  SetCaption();
}

void Controller::Start1Click() {
  if (!Files.FileExists(App.IdePath)) {
    if (!App.StartupPending) Error(kInvalidPath);
    return;
  }
  // Started directly, never through a shell: the path is not a command line.
  if (Op.LaunchProgram(App.IdePath)) FlyWindow1Click();
}

void Controller::Path1Click() {
  FileDialogRequest request;
  request.title = "Set MPLAB Path";
  request.initialName = "*.exe";
  request.defaultExt = "exe";
  request.pathMustExist = true;
  // Without an IDE path the dialog opens in the current folder.
  request.directory = Files.FileExists(App.IdePath) ? FolderOf(App.IdePath) : App.CurrentDir;
  std::string path;
  if (!Op.OpenFileDialog(request, path)) return;
  if (Files.FileExists(path)) {
    App.IdePath = path;
    View[Ctl::MplabPath1].checked = true;
  } else {
    Error(kInvalidPath);
    View[Ctl::MplabPath1].checked = false;
  }
  Changed(kAreaCommands);
}

// ---- Help and About ----------------------------------------------------------

void Controller::Contents1Click() {
  if (OperationRunning() || Timer1Enabled()) return;  // an operation or a reset is under way
  // The help file is found beside the program.
  MakeCurrent(Files, App, App.ProgramDir);
  Op.Help(HelpCommand::Contents, 0);
  SetTheCurrentDirectory();
}

void Controller::HelpButtonClick(int context) {
  MakeCurrent(Files, App, App.ProgramDir);
  Op.Help(HelpCommand::Context, context);
  SetTheCurrentDirectory();
}

void Controller::About1Click() {
  const std::vector<std::string> lines = {
      std::string("USB ") + ModelName(App.BoardModel) + " PICMicro Programmer",
      "",
      kVersionText,
      "",
      std::string("Protocol: ") + kProtocolName,
      "",
      "Web:",
      "https://burnwell.example.org",
      "E-mail:",
      "support@burnwell.example.org",
      "Written by the Burnwell developers",
      "",
      "",
  };
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\r';
    text += lines[i];
  }
  Info(text);
}

// ---- Fly window ----------------------------------------------------------------

void Controller::FlyWindow1Click() {
  View.mainWindowVisible = false;
  View.flyStatusText.clear();
  View.flyShown = true;
  Changed(kAreaWindow | kAreaFly);
}

void Controller::FlyFormClose() {
  View.flyShown = false;
  View.mainWindowVisible = true;
  Changed(kAreaWindow | kAreaFly);
}

// ---- Option toggles ------------------------------------------------------------

void Controller::IgnoreBlankCheck1Click() {
  App.IgnoreBlankCheck = !App.IgnoreBlankCheck;
  View[Ctl::IgnoreBlankCheck1].checked = App.IgnoreBlankCheck;
  Changed(kAreaCommands);
}

void Controller::AutoUpdateFiles1Click() {
  App.AutoUpdateFiles = !App.AutoUpdateFiles;
  View[Ctl::AutoUpdateFiles1].checked = App.AutoUpdateFiles;
  Changed(kAreaCommands);
}

void Controller::ICSPMode1Click() {
  if (!IsChipSelected()) return;
  App.IcspMode = !App.IcspMode;
  View[Ctl::ICSPMode1].checked = App.IcspMode;
  if (App.IcspMode) {
    View.icspLabel = "ICSP";
    Changed(kAreaCommands | kAreaLabels);
    if (App.AutoProgramOn) Info("Auto Program Mode may not work correctly when ICSP is enabled.");
  } else {
    View.icspLabel.clear();
    Changed(kAreaCommands | kAreaLabels);
  }
  DrawTheSocket();
}

void Controller::EepLineModeClick() {
  App.EepromOverride = !App.EepromOverride;
  View[Ctl::EepLineMode].checked = App.EepromOverride;
  Changed(kAreaCommands);
  LoadMultipleHexFiles();
  SetCaption();
}

void Controller::VerifyAfterProgram1Click() {
  App.VerifyAfterProgram = !App.VerifyAfterProgram;
  View[Ctl::VerifyAfterProgram1].checked = App.VerifyAfterProgram;
  User.verifyAfterProgram = App.VerifyAfterProgram;
  Changed(kAreaCommands);
}

}  // namespace burnwell

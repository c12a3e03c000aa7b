// File Clear, the IDE launcher, Path, help, About, the fly window and the option toggles.
#include "presenters/menu_presenter.h"

#include "base/file_system.h"
#include "chips/chip_definition.h"
#include "image/file_path.h"
#include "presenters/chip_list_presenter.h"
#include "presenters/files_presenter.h"
#include "presenters/user_settings.h"
#include "presenters/view_state.h"
#include "production/app_state.h"

namespace burnwell {

namespace {

constexpr const char* kInvalidPath = "The path for this file is invalid";

}  // namespace

void MenuPresenter::Clear1Click() {
  if (!m_files.FileSaveQuery(true)) return;
  m_files.ResetCodeMemory(false, true);
  m_window.SetCaption();
}

void MenuPresenter::Start1Click() {
  if (!m_ctx.Files.FileExists(m_app.IdePath)) {
    if (!m_app.StartupPending) m_window.Error(kInvalidPath);
    return;
  }
  // Started directly, never through a shell: the path is not a command line.
  if (m_ctx.Op.LaunchProgram(m_app.IdePath)) FlyWindow1Click();
}

void MenuPresenter::Path1Click() {
  FileDialogRequest request;
  request.title = "Set MPLAB Path";
  request.initialName = "*.exe";
  request.defaultExt = "exe";
  request.pathMustExist = true;
  // Without an IDE path the dialog opens in the current folder.
  request.directory = m_ctx.Files.FileExists(m_app.IdePath) ? FolderOf(m_app.IdePath) : m_app.CurrentDir;
  std::string path;
  if (!m_ctx.Op.OpenFileDialog(request, path)) return;
  if (m_ctx.Files.FileExists(path)) {
    m_app.IdePath = path;
    m_view[Ctl::MplabPath1].checked = true;
  } else {
    m_window.Error(kInvalidPath);
    m_view[Ctl::MplabPath1].checked = false;
  }
  m_window.Changed(kAreaCommands);
}

void MenuPresenter::Contents1Click() {
  if (m_guard.OperationRunning() || m_guard.Timer1Enabled()) return;  // an operation or a reset is under way
  // The help file is found beside the program.
  MakeCurrent(m_ctx.Files, m_app, m_app.ProgramDir);
  m_ctx.Op.Help(HelpCommand::Contents, 0);
  m_files.SetTheCurrentDirectory();
}

void MenuPresenter::HelpButtonClick(int context) {
  MakeCurrent(m_ctx.Files, m_app, m_app.ProgramDir);
  m_ctx.Op.Help(HelpCommand::Context, context);
  m_files.SetTheCurrentDirectory();
}

void MenuPresenter::About1Click() {
  const std::vector<std::string> lines = {
      std::string("USB ") + ModelName(m_app.BoardModel) + " PICMicro Programmer",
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
  m_window.Info(text);
}

void MenuPresenter::FlyWindow1Click() {
  m_view.mainWindowVisible = false;
  m_view.flyStatusText.clear();
  m_view.flyShown = true;
  m_window.Changed(kAreaWindow | kAreaFly);
}

void MenuPresenter::FlyFormClose() {
  m_view.flyShown = false;
  m_view.mainWindowVisible = true;
  m_window.Changed(kAreaWindow | kAreaFly);
}

void MenuPresenter::IgnoreBlankCheck1Click() {
  m_app.IgnoreBlankCheck = !m_app.IgnoreBlankCheck;
  m_view[Ctl::IgnoreBlankCheck1].checked = m_app.IgnoreBlankCheck;
  m_window.Changed(kAreaCommands);
}

void MenuPresenter::AutoUpdateFiles1Click() {
  m_app.AutoUpdateFiles = !m_app.AutoUpdateFiles;
  m_view[Ctl::AutoUpdateFiles1].checked = m_app.AutoUpdateFiles;
  m_window.Changed(kAreaCommands);
}

void MenuPresenter::ICSPMode1Click() {
  if (!m_chipList.IsChipSelected()) return;
  m_app.IcspMode = !m_app.IcspMode;
  m_view[Ctl::ICSPMode1].checked = m_app.IcspMode;
  if (m_app.IcspMode) {
    m_view.icspLabel = "ICSP";
    m_window.Changed(kAreaCommands | kAreaLabels);
    if (m_app.AutoProgramOn) m_window.Info("Auto Program Mode may not work correctly when ICSP is enabled.");
  } else {
    m_view.icspLabel.clear();
    m_window.Changed(kAreaCommands | kAreaLabels);
  }
  m_chipList.DrawTheSocket();
}

void MenuPresenter::EepLineModeClick() {
  m_app.EepromOverride = !m_app.EepromOverride;
  m_view[Ctl::EepLineMode].checked = m_app.EepromOverride;
  m_window.Changed(kAreaCommands);
  m_files.LoadMultipleHexFiles();
  m_window.SetCaption();
}

void MenuPresenter::VerifyAfterProgram1Click() {
  m_app.VerifyAfterProgram = !m_app.VerifyAfterProgram;
  m_view[Ctl::VerifyAfterProgram1].checked = m_app.VerifyAfterProgram;
  m_user.verifyAfterProgram = m_app.VerifyAfterProgram;
  m_window.Changed(kAreaCommands);
}

}  // namespace burnwell

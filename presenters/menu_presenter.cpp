// File Clear, the IDE launcher, Path, help, About, the fly window and the option toggles.
#include "presenters/menu_presenter.h"

#include "base/file_system.h"
#include "image/file_path.h"
#include "presenters/controller.h"

namespace burnwell {

namespace {

constexpr const char* kInvalidPath = "The path for this file is invalid";

}  // namespace

void MenuPresenter::Clear1Click() {
  if (!m_c.files().FileSaveQuery(true)) return;
  m_c.files().ResetCodeMemory(false, true);
  m_c.SetCaption();
}

void MenuPresenter::Start1Click() {
  if (!m_c.m_ctx.Files.FileExists(m_c.App.IdePath)) {
    if (!m_c.App.StartupPending) m_c.Error(kInvalidPath);
    return;
  }
  // Started directly, never through a shell: the path is not a command line.
  if (m_c.m_ctx.Op.LaunchProgram(m_c.App.IdePath)) FlyWindow1Click();
}

void MenuPresenter::Path1Click() {
  FileDialogRequest request;
  request.title = "Set MPLAB Path";
  request.initialName = "*.exe";
  request.defaultExt = "exe";
  request.pathMustExist = true;
  // Without an IDE path the dialog opens in the current folder.
  request.directory = m_c.m_ctx.Files.FileExists(m_c.App.IdePath) ? FolderOf(m_c.App.IdePath) : m_c.App.CurrentDir;
  std::string path;
  if (!m_c.m_ctx.Op.OpenFileDialog(request, path)) return;
  if (m_c.m_ctx.Files.FileExists(path)) {
    m_c.App.IdePath = path;
    m_c.View[Ctl::MplabPath1].checked = true;
  } else {
    m_c.Error(kInvalidPath);
    m_c.View[Ctl::MplabPath1].checked = false;
  }
  m_c.Changed(kAreaCommands);
}

void MenuPresenter::Contents1Click() {
  if (m_c.OperationRunning() || m_c.Timer1Enabled()) return;  // an operation or a reset is under way
  // The help file is found beside the program.
  MakeCurrent(m_c.m_ctx.Files, m_c.App, m_c.App.ProgramDir);
  m_c.m_ctx.Op.Help(HelpCommand::Contents, 0);
  m_c.files().SetTheCurrentDirectory();
}

void MenuPresenter::HelpButtonClick(int context) {
  MakeCurrent(m_c.m_ctx.Files, m_c.App, m_c.App.ProgramDir);
  m_c.m_ctx.Op.Help(HelpCommand::Context, context);
  m_c.files().SetTheCurrentDirectory();
}

void MenuPresenter::About1Click() {
  const std::vector<std::string> lines = {
      std::string("USB ") + ModelName(m_c.App.BoardModel) + " PICMicro Programmer",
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
  m_c.Info(text);
}

void MenuPresenter::FlyWindow1Click() {
  m_c.View.mainWindowVisible = false;
  m_c.View.flyStatusText.clear();
  m_c.View.flyShown = true;
  m_c.Changed(kAreaWindow | kAreaFly);
}

void MenuPresenter::FlyFormClose() {
  m_c.View.flyShown = false;
  m_c.View.mainWindowVisible = true;
  m_c.Changed(kAreaWindow | kAreaFly);
}

void MenuPresenter::IgnoreBlankCheck1Click() {
  m_c.App.IgnoreBlankCheck = !m_c.App.IgnoreBlankCheck;
  m_c.View[Ctl::IgnoreBlankCheck1].checked = m_c.App.IgnoreBlankCheck;
  m_c.Changed(kAreaCommands);
}

void MenuPresenter::AutoUpdateFiles1Click() {
  m_c.App.AutoUpdateFiles = !m_c.App.AutoUpdateFiles;
  m_c.View[Ctl::AutoUpdateFiles1].checked = m_c.App.AutoUpdateFiles;
  m_c.Changed(kAreaCommands);
}

void MenuPresenter::ICSPMode1Click() {
  if (!m_c.chipList().IsChipSelected()) return;
  m_c.App.IcspMode = !m_c.App.IcspMode;
  m_c.View[Ctl::ICSPMode1].checked = m_c.App.IcspMode;
  if (m_c.App.IcspMode) {
    m_c.View.icspLabel = "ICSP";
    m_c.Changed(kAreaCommands | kAreaLabels);
    if (m_c.App.AutoProgramOn) m_c.Info("Auto Program Mode may not work correctly when ICSP is enabled.");
  } else {
    m_c.View.icspLabel.clear();
    m_c.Changed(kAreaCommands | kAreaLabels);
  }
  m_c.chipList().DrawTheSocket();
}

void MenuPresenter::EepLineModeClick() {
  m_c.App.EepromOverride = !m_c.App.EepromOverride;
  m_c.View[Ctl::EepLineMode].checked = m_c.App.EepromOverride;
  m_c.Changed(kAreaCommands);
  m_c.files().LoadMultipleHexFiles();
  m_c.SetCaption();
}

void MenuPresenter::VerifyAfterProgram1Click() {
  m_c.App.VerifyAfterProgram = !m_c.App.VerifyAfterProgram;
  m_c.View[Ctl::VerifyAfterProgram1].checked = m_c.App.VerifyAfterProgram;
  m_c.m_startup.User.verifyAfterProgram = m_c.App.VerifyAfterProgram;
  m_c.Changed(kAreaCommands);
}

}  // namespace burnwell

// Controller: start-up, shutdown and the settings file.
#include <string>

#include "presenters/command_line.h"
#include "base/file_system.h"
#include "production/settings.h"
#include "presenters/user_settings.h"
#include "presenters/controller.h"

namespace burnwell {

bool Controller::ExecuteStartupProcedures() {
  // 1. Start from the defaults.
  Image.FileNames.clear();
  App.RecentFiles = {"?", "?", "?", "?"};

  // 2. pro.dat, when there is one (else port 1, no chip, model 1, ...).
  const Settings saved = ReadSettingsFile(m_ctx.Files, m_ctx.Locations.SettingsFile());
  ShowSavedOptions(saved);
  // The per-user settings beside it (the window's geometry, Verify After Programming).
  m_startup.User = ReadUserSettingsFile(m_ctx.Files, UserSettingsPath(m_ctx.Locations));
  App.VerifyAfterProgram = m_startup.User.verifyAfterProgram;
  View[Ctl::VerifyAfterProgram1].checked = App.VerifyAfterProgram;

  // 3. The board model, quietly.
  m_commands.SetProgramVersion(App.BoardModel, false);

  // 4. The empty socket while no chip is selected.
  chipList().DrawTheSocket();

  // 5. The chip file; without it there is nothing to work with.
  if (!chipList().CheckAndLoadChipData()) {
    CloseMainWindow();
    return false;
  }
  m_startup.SettingsApplied = true;

  // 6. The command line.
  const CommandLineArgs cl =
      ParseCommandLine(m_startup.CommandLine, [this](const std::string& p) { return m_ctx.Files.FileExists(p); });
  const int port = cl.portGiven ? cl.port : saved.port;
  App.QuickMode = cl.quick;

  // 7. Preselect the remembered or named chip.
  PreselectStartupChip(saved, cl);

  // 8. Recent files whose files are gone are forgotten.
  files().ForgetMissingRecentFiles();

  // 9. The file set: the command line's file, else the newest recent entry.
  // A file named without a chip (the desktop's "Open with") waits for the
  // chip the user selects next.
  if (cl.hexGiven && View.chipIndex == -1) {
    files().SetPendingHexFile(cl.hexFile);
  } else if (cl.hexGiven) {
    Image.FileNames = {cl.hexFile};
  } else {
    files().SetFileNamesListFromFile(0);
  }
  files().LoadMultipleHexFiles();

  // 10. The serial port.
  const bool open = ports().ActivateSerialPort(port);

  // 11.-13. Options that need the dialogs.
  App.IgnoreBlankCheck = saved.ignoreBlankCheck;
  View[Ctl::IgnoreBlankCheck1].checked = App.IgnoreBlankCheck;
  codeView().editor().romHeadings = {"Address", "Code"};
  codeView().editor().eepromHeadings = {"Address", "Data"};
  calibration().SetCalInsertStyle();
  Changed(kAreaCommands);

  if (!files().PendingHexFile().empty()) files().AskForChipFor(files().PendingHexFile());

  // 14. Show the right window and reset the board.
  if (open) {
    if (App.QuickMode) {
      View.mainWindowMinimized = true;
      Changed(kAreaWindow);
    } else if (cl.fly) {
      menus().FlyWindow1Click();
    }
    ports().ResetProgrammer();
  }
  return open;
}

void Controller::ShowSavedOptions(const Settings& saved) {
  ApplySettings(saved, App);
  View[Ctl::AutoUpdateFiles1].checked = App.AutoUpdateFiles;
  View[Ctl::Positive1].checked = App.ResetPositive;
  View[Ctl::Negative1].checked = !App.ResetPositive;
  View[Ctl::EepLineMode].checked = App.EepromOverride;
  View[Ctl::ICSPMode1].checked = App.IcspMode;
  View.icspLabel = App.IcspMode ? "ICSP" : "";
  View[Ctl::MplabPath1].checked = m_ctx.Files.FileExists(App.IdePath);
  Changed(kAreaCommands | kAreaLabels);
}

void Controller::PreselectStartupChip(const Settings& saved, const CommandLineArgs& cl) {
  // A chip named on the command line is a name, never stale: it is selected
  // whenever the list has it, on a first run and after the list changed too.
  if (cl.chipGiven) {
    const int i = chipList().FindChipCBText(cl.chipName);
    if (i != -1) {
      View.chipIndex = i;
      Changed(kAreaChips);
      chipList().PreSelectChip();
      return;
    }
  }
  // The remembered index counts only while the list is the one it was made
  // in: same number of entries, same name at that index.
  const int entries = static_cast<int>(View.chipEntries.size());
  if (saved.savedChipCount != -1 && saved.savedChipCount == entries && saved.chipIndex >= 0 &&
      saved.chipIndex < entries && View.chipEntries[static_cast<size_t>(saved.chipIndex)] == saved.chipName) {
    View.chipIndex = saved.chipIndex;
    Changed(kAreaChips);
    chipList().PreSelectChip();
  }
}

bool Controller::FormCloseQuery() { return files().FileSaveQuery(true); }

void Controller::FormClose() {
  App.CurrentDir = App.ProgramDir;
  if (m_startup.SettingsApplied) {
    Settings s;
    s.port = m_ctx.Serial1.Port();
    s.savedChipCount = static_cast<int>(View.chipEntries.size());
    s.chipIndex = View.chipIndex;
    s.chipName = ChipSelectText();
    CaptureSettings(App, s);
    m_startup.SettingsWriteError.clear();
    const std::string path = m_ctx.Locations.SettingsFile();
    // Per user, the settings folder is made on the first close.
    const bool folder =
        !m_ctx.Locations.perUser || m_ctx.Files.MakeFolders(m_ctx.Locations.userDir, &m_startup.SettingsWriteError);
    if (!folder || !WriteSettingsFile(m_ctx.Files, path, s, &m_startup.SettingsWriteError)) {
      Error("The settings could not be saved to " + path + "\r\r" + m_startup.SettingsWriteError +
            "\r\rThe previous settings file was kept.");
    } else {
      // Beside pro.dat; a failure here costs only the window's place.
      m_startup.User.verifyAfterProgram = App.VerifyAfterProgram;
      std::string ignored;
      WriteUserSettingsFile(m_ctx.Files, UserSettingsPath(m_ctx.Locations), m_startup.User, &ignored);
    }
  }
  m_ctx.Op.Help(HelpCommand::Quit, 0);
}

}  // namespace burnwell

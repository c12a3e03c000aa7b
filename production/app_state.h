#pragma once
// The controller's options and run state, with their initial values.
#include <array>
#include <string>

#include "protocol/board_models.h"
#include "session/run_settings.h"

namespace burnwell {

inline constexpr const char* kVersionText = "v201106 ";
inline constexpr const char* kProductName = "Burnwell";


struct AppState {
  std::string ProgramDir;   // with a trailing separator
  std::string WorkDir;      // working folder of the file dialogs
  // The folder made current by SetTheCurrentDirectory, against which the
  // device list's bare file name is resolved; "" for the folder the program
  // was started in. Kept as data: the process's own current folder never
  // changes.
  std::string CurrentDir;
  std::string CaptionPrefix;
  int BoardModel = 1;
  bool ResetIdleLevel = true;
  bool ResetPositive = true;
  bool AutoUpdateFiles = true;
  bool IgnoreBlankCheck = false;
  bool IcspMode = false;
  bool EepromOverride = false;
  int CalInsertStyle = 1;
  // Program keeps the chip's own EEPROM data: it reads the chip first and
  // programs its EEPROM bytes in place of the file's (run-time only).
  bool KeepEeprom = false;
  // Programming reads the program memory back (EngineSettings::verifyAfterProgram):
  // Options > Verify After Programming, kept in the per-user settings, not pro.dat.
  bool VerifyAfterProgram = true;
  std::array<std::string, 4> RecentFiles{"?", "?", "?", "?"};
  std::string IdePath = "none";
  bool StartupPending = true;
  bool QuickMode = false;
  bool CodeScrollFocused = false;
  bool AutoProgramOn = false;  // the Auto Program check mark (run-time only)
};

// The options of `app` that shape a board's runs (session/run_settings.h maps
// them to the engine's settings).
inline RunSettings RunSettingsOf(const AppState& app) {
  RunSettings s;
  s.boardModel = app.BoardModel;
  s.resetIdleLevel = app.ResetIdleLevel;
  s.icspMode = app.IcspMode;
  s.ignoreBlankCheck = app.IgnoreBlankCheck;
  s.calInsertStyle = app.CalInsertStyle;
  s.quickMode = app.QuickMode;
  s.verifyAfterProgram = app.VerifyAfterProgram;
  return s;
}

}  // namespace burnwell

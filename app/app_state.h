#pragma once
// The controller's options and run state, with their initial values.
#include <array>
#include <string>

#include "protocol/board_models.h"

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

}  // namespace burnwell

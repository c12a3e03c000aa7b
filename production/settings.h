#pragma once
// pro.dat: the program's settings, one value per line, read at start-up and
// written whole on close.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "production/app_state.h"
#include "base/file_system.h"

namespace burnwell {

struct Settings {
  int port = 1;             // line 0
  int savedChipCount = -1;  // line 1
  int chipIndex = -1;       // line 2
  std::string chipName;     // line 3
  bool autoUpdateFiles = true;
  int boardModel = 1;
  bool resetPositive = true;
  bool ignoreBlankCheck = false;
  int calInsertStyle = 1;
  bool eepromOverride = false;
  bool icspMode = false;
  std::string idePath = "none";
  std::array<std::string, 4> recentFiles{"?", "?", "?", "?"};
};

inline constexpr int kSettingsLines = 16;

// Applies the lines of pro.dat to the defaults. `fileExists` decides whether a
// recent entry names an existing file.
Settings ParseSettings(const std::vector<std::string>& lines,
                       const std::function<bool(const std::string&)>& fileExists);

// The 16 lines of pro.dat.
std::vector<std::string> BuildSettings(const Settings& s);

// pro.dat through `files`: the defaults when it is missing or unreadable.
Settings ReadSettingsFile(FileSystem& files, const std::string& path);
// Writes pro.dat whole (beside it first, so a failed write keeps the old
// file); false with `error` set when it could not be written.
bool WriteSettingsFile(FileSystem& files, const std::string& path, const Settings& s, std::string* error);

// The options pro.dat keeps, into the application state (all but the Ignore
// Blank Check option, which start-up applies last) and out of it. The port
// and the chip selection are the window's and are left alone.
void ApplySettings(const Settings& s, AppState& app);
void CaptureSettings(const AppState& app, Settings& s);

}  // namespace burnwell

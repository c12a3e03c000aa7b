#pragma once
// The per-user settings beside pro.dat (burnwell.conf): what pro.dat's fixed
// sixteen lines have no place for, one "key=value" line each. Unknown keys
// and bad values are skipped (the default stays), so an older or newer
// program reads the file without harm.
#include <optional>
#include <string>
#include <vector>

#include "production/file_locations.h"
#include "base/file_system.h"

namespace burnwell {

inline constexpr const char* kUserSettingsFileName = "burnwell.conf";

// Where a window was and how large, on the desktop.
struct WindowGeometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool maximized = false;
  bool operator==(const WindowGeometry&) const = default;
};

struct UserSettings {
  bool verifyAfterProgram = true;  // Options > Verify After Programming
  std::optional<WindowGeometry> mainWindow;
  std::optional<WindowGeometry> productionWindow;
  bool operator==(const UserSettings&) const = default;
};

UserSettings ParseUserSettings(const std::vector<std::string>& lines);
std::vector<std::string> BuildUserSettings(const UserSettings& s);

// "x,y,width,height[,max]"; nothing for text that is not one (a size below
// 1 or above 100000 pixels, a position beyond +-100000).
std::optional<WindowGeometry> ParseWindowGeometry(const std::string& text);
std::string WindowGeometryText(const WindowGeometry& g);

// The file's path: beside pro.dat.
std::string UserSettingsPath(const FileLocations& where);

// The file through `files`: the defaults when it is missing or unreadable.
UserSettings ReadUserSettingsFile(FileSystem& files, const std::string& path);
// Written whole, beside the old file first; false with `error` set on failure.
bool WriteUserSettingsFile(FileSystem& files, const std::string& path, const UserSettings& s, std::string* error);

}  // namespace burnwell

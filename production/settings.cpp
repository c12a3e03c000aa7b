#include "production/settings.h"

#include <cctype>

#include "base/decimal.h"

namespace burnwell {

namespace {

std::string Upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

Settings ParseSettings(const std::vector<std::string>& lines,
                       const std::function<bool(const std::string&)>& fileExists) {
  Settings s;
  const size_t n = lines.size();
  auto has = [&](size_t i) { return i < n; };
  auto number = [&](size_t i, int missing, int bad) {
    if (!has(i)) return missing;
    int v = 0;
    return ParseDecimal(lines[i], v) ? v : bad;
  };
  auto flag = [&](size_t i, bool missing) { return has(i) ? lines[i] == "T" : missing; };

  s.port = number(0, 1, -1);
  s.savedChipCount = number(1, -1, -1);
  s.chipIndex = number(2, -1, -1);
  s.chipName = has(3) ? lines[3] : std::string();
  s.autoUpdateFiles = flag(4, true);
  s.boardModel = number(5, 1, 1);
  s.resetPositive = flag(6, true);
  s.ignoreBlankCheck = flag(7, false);
  s.calInsertStyle = number(8, 1, 1);
  if (s.calInsertStyle > 2) s.calInsertStyle = 1;
  s.eepromOverride = flag(9, false);
  s.icspMode = flag(10, false);
  s.idePath = has(11) ? lines[11] : std::string("none");
  if (n >= static_cast<size_t>(kSettingsLines)) {
    for (size_t i = 0; i < 4; ++i) {
      const std::string& line = lines[12 + i];
      const bool ok = Upper(line).find(".HEX") != std::string::npos && fileExists(line);
      s.recentFiles[i] = ok ? line : "?";
    }
  }
  return s;
}

std::vector<std::string> BuildSettings(const Settings& s) {
  auto b = [](bool v) { return std::string(v ? "T" : "F"); };
  std::vector<std::string> lines = {
      std::to_string(s.port),       std::to_string(s.savedChipCount), std::to_string(s.chipIndex),
      s.chipName,                   b(s.autoUpdateFiles),             std::to_string(s.boardModel),
      b(s.resetPositive),           b(s.ignoreBlankCheck),            std::to_string(s.calInsertStyle),
      b(s.eepromOverride),          b(s.icspMode),                    s.idePath,
  };
  for (const auto& r : s.recentFiles) lines.push_back(r.empty() ? "?" : r);
  return lines;
}

Settings ReadSettingsFile(FileSystem& files, const std::string& path) {
  std::vector<std::string> lines;
  if (!files.FileExists(path) || !ReadTextLines(files, path, lines)) return Settings{};
  return ParseSettings(lines, [&files](const std::string& p) { return files.FileExists(p); });
}

bool WriteSettingsFile(FileSystem& files, const std::string& path, const Settings& s, std::string* error) {
  return WriteTextLines(files, path, BuildSettings(s), error);
}

void ApplySettings(const Settings& s, AppState& app) {
  app.AutoUpdateFiles = s.autoUpdateFiles;
  app.BoardModel = s.boardModel;
  app.ResetPositive = s.resetPositive;
  app.CalInsertStyle = s.calInsertStyle;
  app.EepromOverride = s.eepromOverride;
  app.IcspMode = s.icspMode;
  app.IdePath = s.idePath;
  app.RecentFiles = s.recentFiles;
}

void CaptureSettings(const AppState& app, Settings& s) {
  s.autoUpdateFiles = app.AutoUpdateFiles;
  s.boardModel = app.BoardModel;
  s.resetPositive = app.ResetPositive;
  s.ignoreBlankCheck = app.IgnoreBlankCheck;
  s.calInsertStyle = app.CalInsertStyle;
  s.eepromOverride = app.EepromOverride;
  s.icspMode = app.IcspMode;
  s.idePath = app.IdePath;
  s.recentFiles = app.RecentFiles;
}

}  // namespace burnwell

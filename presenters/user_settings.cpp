#include "presenters/user_settings.h"

#include "base/decimal.h"

namespace burnwell {

namespace {

constexpr int kLimit = 100000;

std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == ',')
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

std::optional<bool> ParseBool(const std::string& v) {
  if (v == "true" || v == "1") return true;
  if (v == "false" || v == "0") return false;
  return std::nullopt;
}

}  // namespace

std::optional<WindowGeometry> ParseWindowGeometry(const std::string& text) {
  const std::vector<std::string> parts = SplitCommas(text);
  if (parts.size() != 4 && parts.size() != 5) return std::nullopt;
  int v[4] = {};
  for (size_t i = 0; i < 4; ++i) {
    if (!ParseDecimal(parts[i], v[i]) || v[i] < -kLimit || v[i] > kLimit) return std::nullopt;
  }
  WindowGeometry g{v[0], v[1], v[2], v[3], false};
  if (g.width < 1 || g.height < 1) return std::nullopt;
  if (parts.size() == 5) {
    if (Trim(parts[4]) != "max") return std::nullopt;
    g.maximized = true;
  }
  return g;
}

std::string WindowGeometryText(const WindowGeometry& g) {
  std::string t = std::to_string(g.x) + "," + std::to_string(g.y) + "," + std::to_string(g.width) + "," +
                  std::to_string(g.height);
  if (g.maximized) t += ",max";
  return t;
}

UserSettings ParseUserSettings(const std::vector<std::string>& lines) {
  UserSettings s;
  for (const std::string& raw : lines) {
    const std::string line = Trim(raw);
    if (line.empty() || line[0] == '#') continue;
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = Trim(line.substr(0, eq));
    const std::string value = Trim(line.substr(eq + 1));
    if (key == "verify-after-program") {
      if (const auto b = ParseBool(value)) s.verifyAfterProgram = *b;
    } else if (key == "main-window") {
      if (const auto g = ParseWindowGeometry(value)) s.mainWindow = g;
    } else if (key == "production-window") {
      if (const auto g = ParseWindowGeometry(value)) s.productionWindow = g;
    }
  }
  return s;
}

std::vector<std::string> BuildUserSettings(const UserSettings& s) {
  std::vector<std::string> lines = {"# Burnwell's per-user settings (pro.dat holds the rest)",
                                    std::string("verify-after-program=") + (s.verifyAfterProgram ? "true" : "false")};
  if (s.mainWindow) lines.push_back("main-window=" + WindowGeometryText(*s.mainWindow));
  if (s.productionWindow) lines.push_back("production-window=" + WindowGeometryText(*s.productionWindow));
  return lines;
}

std::string UserSettingsPath(const FileLocations& where) { return where.userDir + kUserSettingsFileName; }

UserSettings ReadUserSettingsFile(FileSystem& files, const std::string& path) {
  std::vector<std::string> lines;
  if (!files.FileExists(path) || !ReadTextLines(files, path, lines)) return UserSettings{};
  return ParseUserSettings(lines);
}

bool WriteUserSettingsFile(FileSystem& files, const std::string& path, const UserSettings& s, std::string* error) {
  return WriteTextLines(files, path, BuildUserSettings(s), error);
}

}  // namespace burnwell

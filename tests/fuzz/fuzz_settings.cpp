// The settings files (pro.dat and the per-user burnwell.conf) and the command
// line take any bytes without harm.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "presenters/command_line.h"
#include "base/file_io.h"
#include "production/settings.h"
#include "presenters/user_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto lines = burnwell::SplitLines(text);
  const auto exists = [](const std::string& p) { return p.size() % 3 == 0; };
  const burnwell::Settings s = burnwell::ParseSettings(lines, exists);
  const auto written = burnwell::BuildSettings(s);
  if (written.size() != burnwell::kSettingsLines) __builtin_trap();
  // What was written reads back to the same lines.
  if (burnwell::BuildSettings(burnwell::ParseSettings(written, exists)) != written) __builtin_trap();

  // The per-user settings: whatever is read writes back and reads the same.
  const burnwell::UserSettings user = burnwell::ParseUserSettings(lines);
  if (burnwell::ParseUserSettings(burnwell::BuildUserSettings(user)) != user) __builtin_trap();

  std::vector<std::string> args;
  for (const auto& l : lines) args.push_back(l);
  const auto cl = burnwell::ParseCommandLine(args, exists);
  if (!cl.hexGiven && (cl.chipGiven || cl.quick || cl.portGiven)) __builtin_trap();
  return 0;
}

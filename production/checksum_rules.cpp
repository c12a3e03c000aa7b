#include "production/checksum_rules.h"

namespace burnwell {

LoadedChecksumRules LoadChecksumRules(const FileLocations& where, FileSystem& files) {
  LoadedChecksumRules out;
  const std::string own = where.userDir + kChecksumRulesFileName;
  out.path = files.FileExists(own) ? own : where.dataDir + kChecksumRulesFileName;
  std::string text;
  if (!files.FileExists(out.path) || !files.ReadWhole(out.path, text)) return out;
  std::string error;
  if (auto rules = ReadChecksumRules(text, error)) out.rules = std::move(*rules);
  else out.error = out.path + ": " + error;
  return out;
}

}  // namespace burnwell

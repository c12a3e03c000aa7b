#include "production/checksum_rules.h"

#include <vector>

namespace burnwell {

namespace {

std::vector<std::string> Candidates(const FileLocations& where, const std::string& name) {
  std::vector<std::string> paths;
  for (const std::string& dir : {where.userDir, where.dataDir, where.shippedDir}) {
    if (dir.empty()) continue;
    const std::string path = dir + name;
    bool seen = false;
    for (const std::string& p : paths) seen = seen || p == path;
    if (!seen) paths.push_back(path);
  }
  return paths;
}

}  // namespace

std::string ProgramDataFile(const FileLocations& where, FileSystem& files, const std::string& name) {
  const std::vector<std::string> paths = Candidates(where, name);
  for (const std::string& path : paths)
    if (files.FileExists(path)) return path;
  return paths.empty() ? name : paths.back();
}

LoadedChecksumRules LoadChecksumRules(const FileLocations& where, FileSystem& files) {
  LoadedChecksumRules out;
  const std::vector<std::string> paths = Candidates(where, kChecksumRulesFileName);
  for (const std::string& path : paths) {
    out.path = path;
    std::string text;
    if (!files.FileExists(path)) continue;
    if (!files.ReadWhole(path, text)) {
      out.error += (out.error.empty() ? "" : "\n") + path + ": could not be read";
      continue;
    }
    std::string error;
    if (auto rules = ReadChecksumRules(text, error)) {
      out.rules = std::move(*rules);
      out.read = true;
      return out;
    }
    out.error += (out.error.empty() ? "" : "\n") + path + ": " + error;
  }
  return out;
}

ImageChecksum ChecksumOf(const LoadedChecksumRules& rules, const MemoryImage& image, const ChipDefinition& chip) {
  if (!rules.read) return NoRulesFileChecksum(rules.path);
  return ComputeImageChecksum(image, chip, rules.rules.find(chip.ChipName));
}

}  // namespace burnwell

#pragma once
// The checksum rules beside the chip list (checksum-rules.csv): the user's
// copy when one exists, else the shipped one. A missing file means no chip
// has a checksum table; a file that does not read is reported and left out.
#include <string>

#include "production/file_locations.h"
#include "base/file_system.h"
#include "image/image_checksum.h"

namespace burnwell {

inline constexpr const char* kChecksumRulesFileName = "checksum-rules.csv";

struct LoadedChecksumRules {
  ChecksumRulesFile rules;
  std::string path;   // the file read (or looked for)
  std::string error;  // "" when it read (or is absent); else "PATH: line 3, sum: ..."
};

LoadedChecksumRules LoadChecksumRules(const FileLocations& where, FileSystem& files);

}  // namespace burnwell

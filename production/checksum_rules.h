#pragma once
// The checksum rules beside the chip list (checksum-rules.csv): the user's
// copy when one exists, else the one in the settings folder, else the one
// shipped with the program (a settings folder kept from an earlier version
// holds only its chip list). A file that does not read is reported and the
// next one is tried; when none reads, every checksum says so and names the
// file.
#include <string>

#include "base/file_system.h"
#include "chips/chip_definition.h"
#include "image/image_checksum.h"
#include "image/memory_image.h"
#include "production/file_locations.h"

namespace burnwell {

inline constexpr const char* kChecksumRulesFileName = "checksum-rules.csv";
inline constexpr const char* kChipSourcesFileName = "chip-sources.csv";

struct LoadedChecksumRules {
  ChecksumRulesFile rules;
  bool read = false;  // a rules file was read
  std::string path;   // the file read (or, when none read, the one looked for last)
  std::string error;  // "" when it read; else "PATH: line 3, sum: ..." of each file that did not
};

LoadedChecksumRules LoadChecksumRules(const FileLocations& where, FileSystem& files);

// The checksum of `image` for `chip` by the loaded rules, with its source:
// what every place that shows a checksum (and every record that carries one)
// takes.
ImageChecksum ChecksumOf(const LoadedChecksumRules& rules, const MemoryImage& image, const ChipDefinition& chip);

// A program data file (kChecksumRulesFileName, kChipSourcesFileName) to read:
// the user's copy, else the settings folder's, else the shipped one; the
// shipped path when none exists.
std::string ProgramDataFile(const FileLocations& where, FileSystem& files, const std::string& name);

}  // namespace burnwell

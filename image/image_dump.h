#pragma once
// Headless views of the memory image for burnwell-cli: the `dump` text (the
// code view lines, then the ID digits and the chip's fuse words) and the
// `--json` object. Pure functions; the command line only prints them.
#include <string>
#include <vector>

#include "base/json_writer.h"  // JsonString, for the callers that print JSON
#include "image/memory_image.h"

namespace burnwell {

struct ChipDefinition;

// The code view lines, then "ID=<IdDigits>" and "FUSE<i>=XXXX" for each of
// the chip's FuseCount fuse words.
std::vector<std::string> DumpTextLines(const MemoryImage& image, const ChipDefinition& chip);

// One JSON object: chip, rom, eeprom, id, fuses (the chip's FuseCount words),
// rom_extent and eeprom_extent (as SetProgrammingDataSize computes them).
std::string DumpJson(const MemoryImage& image, const ChipDefinition& chip);

}  // namespace burnwell

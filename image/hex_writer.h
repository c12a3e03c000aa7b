#pragma once
// The Intel HEX writer: the memory image as the lines of an INHX8M file
// (12- and 14-bit families) or an INHX32 file (16-bit family), laid out by the
// address map that the reader follows. Program memory and EEPROM are written up
// to the image's RomExtent and EepromExtent (set them first).
#include <string>
#include <string_view>
#include <vector>

#include "image/memory_image.h"

namespace burnwell {

struct ChipDefinition;

// ":" + text + its checksum.
std::string HexRecord(std::string_view text);

// INHX8M lines; false (and no lines) when the image cannot be written, which
// is when its ID text has fewer than four digits.
bool BuildINHX8MLines(const MemoryImage& image, const ChipDefinition& chip, std::vector<std::string>& lines);
// INHX32 lines; the ID digits are padded on the left with "F" to eight.
bool BuildINHX32Lines(const MemoryImage& image, const ChipDefinition& chip, std::vector<std::string>& lines);
// INHX32 for the 16-bit family, INHX8M otherwise.
bool BuildHexLines(const MemoryImage& image, const ChipDefinition& chip, std::vector<std::string>& lines);

// `digits` padded on the left with "F" to `length` characters.
std::string PadIdDigits(const std::string& digits, size_t length);

}  // namespace burnwell

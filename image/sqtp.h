#pragma once
// Serial numbers in chips: where a lot's numbers sit in the chip (its own
// address of the program memory, EEPROM or ID area), how a number becomes the
// words, bytes or digits written there, and the chip maker's ".num" files
// (Intel HEX with one data record per chip; a line whose ':' was turned into
// ';' is a number already used). Pure functions over values.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chips/chip_definition.h"
#include "image/memory_image.h"

namespace burnwell {

enum class SerialArea { Rom, Eeprom, Id };

// "rom", "eeprom", "id".
const char* SerialAreaName(SerialArea area);
std::optional<SerialArea> SerialAreaFromName(std::string_view name);

// Where every number of a lot goes: the chip's own address (a word address in
// program memory, a byte offset in EEPROM, a digit index in the ID) and how
// many words, bytes or digits one number fills.
struct SerialPlace {
  SerialArea area = SerialArea::Rom;
  uint32_t address = 0;
  int units = 0;
  bool operator==(const SerialPlace&) const = default;
};

// One number as the chip holds it: program words, EEPROM bytes or ID digits
// (0..15), from the lowest address up.
using SerialUnits = std::vector<uint16_t>;

// The RETLW opcode of the chip's core with a zero literal: 0x0800 (12-bit),
// 0x3400 (14-bit), 0x0C00 (16-bit).
uint16_t RetlwOpcode(const ChipDefinition& chip);

// Number `number` in `bytes` bytes, least significant byte at the lowest
// address: one program word per byte (a RETLW of it with `retlw`), one EEPROM
// byte per byte, or two ID digits per byte (low digit first). Empty with
// `error` set when the number needs more bytes or the area takes no RETLW.
SerialUnits EncodeSerial(uint64_t number, int bytes, SerialArea area, bool retlw, const ChipDefinition& chip,
                         std::string& error);
// The number the units hold: the low byte of each word or byte, two digits a
// byte in the ID. Units beyond eight bytes are left out.
uint64_t DecodeSerial(const SerialUnits& units, SerialArea area);

// Whether `place` lies inside the chip; `error` says where it does not.
bool PlaceFitsChip(const SerialPlace& place, const ChipDefinition& chip, std::string& error);

// The first chip address of `place` at which the image holds data other than
// the erased value (the image's own data there), or nothing.
std::optional<uint32_t> SerialOverlapsImage(const MemoryImage& image, const ChipDefinition& chip,
                                            const SerialPlace& place);

// Lays the units over the image at `place` (fills an empty image with blanks
// first) and widens the programming extents to cover them.
void OverlaySerial(MemoryImage& image, const ChipDefinition& chip, const SerialPlace& place,
                   const SerialUnits& units);

// The units the image holds at `place` (blank where it lacks data).
SerialUnits UnitsAt(const MemoryImage& image, const ChipDefinition& chip, const SerialPlace& place);

// ---- .num files ----------------------------------------------------------------

struct SqtpRecord {
  int line = 0;        // 1-based line of the file
  bool used = false;   // the line starts with ';'
  SerialUnits units;
};

struct SqtpFile {
  SerialPlace place;
  std::vector<SqtpRecord> records;
};

struct SqtpError {
  int line = 0;  // 1-based; 0 for the file as a whole
  std::string message;
};

// Reads a .num file for `chip`: record types 00, 01 and 04; every data
// record at the same place inside the chip and of the same length. False with
// the line and reason on the first fault.
bool ReadSqtp(const std::vector<std::string>& lines, const ChipDefinition& chip, SqtpFile& file, SqtpError& error);

// A .num file read without naming its chip: as for any chip of the 14-bit
// cores, or of the 16-bit cores when a record lies at 0x200000 or above.
// The lot it becomes names the core ("any 14-bit") until a run binds it to
// its chip, which must read the file's addresses the same way.
inline constexpr const char* kAnyChip14 = "any 14-bit";
inline constexpr const char* kAnyChip16 = "any 16-bit";
bool IsAnyChip(const std::string& chipName);
bool ReadSqtpAnyChip(const std::vector<std::string>& lines, SqtpFile& file, std::string& anyChip, SqtpError& error);
// Whether `place`, read as `anyChip`, lies at the same file addresses for
// `chip` and fits it; false with the reason.
bool PlaceReadsTheSame(const SerialPlace& place, const std::string& anyChip, const ChipDefinition& chip,
                       std::string& error);

// The lines of a .num file holding one record per number, in order, each at
// `place`; an extended address record first when the place needs one; the end
// record last. Empty with `error` set when the place is not in the chip or a
// record would be too long.
std::vector<std::string> WriteSqtp(const ChipDefinition& chip, const SerialPlace& place,
                                   const std::vector<SerialUnits>& numbers, std::string& error);

// The line with its leading ':' turned into ';' (a used number).
std::string MarkSqtpLineUsed(const std::string& line);

}  // namespace burnwell

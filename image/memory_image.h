#pragma once
// The data a Program run writes and a Read run fills: program words, EEPROM
// bytes, ID digits and fuse words of the selected chip, with the HEX files it
// came from. A plain value; the controller owns the one instance.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace burnwell {

struct ChipDefinition;

struct MemoryImage {
  std::vector<uint16_t> RomWords;    // ROMsize entries when filled, none when empty
  std::vector<uint8_t> EepromBytes;  // EEPROMsize entries when filled
  std::string IdDigits = "FFFF";     // the ID edit's text
  int IdMaxLength = 4;               // the ID edit's maximum length (4 or 8)
  std::array<int, 8> FuseWords{0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};  // [1..7]
  std::vector<std::string> FileNames;  // HEX files of the image, in load order
  bool DataChanged = false;
  int RomExtent = 0;     // words worth programming/saving (multiple of 32)
  int EepromExtent = 0;  // bytes worth programming/saving (even)

  bool empty() const { return RomWords.empty() && EepromBytes.empty(); }
};

// ---- Address map of the HEX files (byte addresses) ----------------------------
inline constexpr uint32_t kIdBase14 = 0x4000;        // ID word 0x2000 of the 12/14-bit layout
inline constexpr uint32_t kFuseBase14 = 0x400E;      // fuse word 0x2007
inline constexpr uint32_t kEepromBase14 = 0x4200;    // EEPROM word 0x2100, low byte of each word
inline constexpr uint32_t kFuseBase12 = 0x1FFE;      // fuse word 0x0FFF
inline constexpr uint32_t kIdBase16 = 0x200000;
inline constexpr uint32_t kFuseBase16 = 0x300000;
inline constexpr uint32_t kEepromBase16 = 0xF00000;
inline constexpr int kEepromBlank = 0xFF;
inline constexpr int kMaxFuseWords = 7;

// Byte address of fuse word 1 for the chip's family.
uint32_t FuseBaseAddress(const ChipDefinition& chip);
// Maximum number of ID digits: 8 for the 16-bit family, else 4.
int IdDigitMax(const ChipDefinition& chip);
// The blank ID text: "FFFFFFFF" or "FFFF".
std::string BlankIdDigits(const ChipDefinition& chip);

// Program word w of the image; a word the image lacks reads as ROMblank.
int RomWordOrBlank(const MemoryImage& image, const ChipDefinition& chip, size_t w);
// EEPROM byte e of the image; a byte the image lacks reads as 0xFF.
int EepromByteOrBlank(const MemoryImage& image, size_t e);

// The data part of ResetCodeMemory: forget the files (when asked), empty or
// fill the regions, blank the ID digits and fuse words, clear DataChanged.
void ResetImageData(MemoryImage& image, const ChipDefinition& chip, bool fill, bool forgetFiles);

// How many program words and EEPROM bytes are worth programming or saving:
// trailing blanks left out, program words rounded up to blocks of 32, EEPROM
// bytes rounded up to an even count; a chip with a calibration word keeps its
// full program size.
struct ImageExtents {
  int rom = 0;
  int eeprom = 0;
};
ImageExtents ComputeProgrammingExtents(const MemoryImage& image, const ChipDefinition& chip);

// First and last address of data a file holds where the chip has no room.
struct HexSpan {
  uint32_t first = 0;
  uint32_t last = 0;
  friend bool operator==(const HexSpan&, const HexSpan&) = default;
};
// What of a file lies beyond the chip: program addresses as the chip counts
// them (words for the 12- and 14-bit families, bytes for the 16-bit family)
// and EEPROM byte offsets.
struct HexBeyond {
  std::optional<HexSpan> program;
  std::optional<HexSpan> eeprom;
  bool any() const { return program || eeprom; }
  // Widens this to cover `other` too (the files of a set).
  void add(const HexBeyond& other);
};

// What a file that loaded still has to say about itself.
enum class HexWarningKind {
  NoEndRecord,  // the file ends without an end record: it may have been cut off
  Overlap,      // records give the same address different data (the later one is kept)
  NoData,       // no data record at all: nothing to program
};
struct HexWarning {
  HexWarningKind kind = HexWarningKind::NoData;
  uint64_t address = 0;  // file byte address: the first overlap, or where the data ends
  friend bool operator==(const HexWarning&, const HexWarning&) = default;
};

// The words, bytes, ID digits and fuse words taken from one HEX file.
struct HexFileData {
  std::vector<uint16_t> romWords;    // ROMsize entries
  std::vector<uint8_t> eepromBytes;  // EEPROMsize entries
  std::string idDigits;              // 8 digits (16-bit family) or 4
  std::array<int, 8> fuseWords{};    // [1..7]
  bool hasData = false;              // the file holds at least one data byte
  HexBeyond beyond;                  // its data the chip has no room for
  std::vector<HexWarning> warnings;
  std::string source;                // the file it was read from, when known
};

// A plain load: the image takes everything from the file.
void ApplyLoaded(MemoryImage& image, const HexFileData& file);
// A merge: blank program words and EEPROM bytes of the image (including those
// it lacks) take the file's; data already in the image wins; ID and fuses stay.
void ApplyMerged(MemoryImage& image, const ChipDefinition& chip, const HexFileData& file);

// Keep EEPROM: the image to program when a chip keeps its own EEPROM data:
// `file` with the EEPROM bytes read from the chip (`chipEeprom`, the chip's
// EEPROMsize bytes) in place of its own, but for the addresses in `fromFile`
// (a serial number's bytes), which keep the file's; extents computed again.
MemoryImage WithChipEeprom(const MemoryImage& file, const ChipDefinition& chip, const std::vector<uint8_t>& chipEeprom,
                           const std::vector<size_t>& fromFile = {});
// What keep-EEPROM kept, for the outcome and the log: "128 EEPROM bytes kept
// from the chip (5 not blank)"; with bytes from the file: "126 EEPROM bytes
// kept from the chip (5 not blank), 2 from the image".
std::string KeptEepromText(const std::vector<uint8_t>& chipEeprom, const std::vector<size_t>& fromFile = {});

}  // namespace burnwell

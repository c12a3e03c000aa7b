#pragma once
// The selected chip's parameters as read from its chipinfo.cid record, plus the
// values derived on selection. One instance lives in the controller and is
// rewritten by every selection.
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace burnwell {

// CoreType numbers as the board receives them.
enum CoreTypeIndex : int {
  BIT16_C = 0,
  BIT16_A = 1,
  BIT16_B = 2,
  BIT14_G = 3,
  BIT12_A = 4,
  BIT14_A = 5,
  BIT14_B = 6,
  BIT14_C = 7,
  BIT14_D = 8,
  BIT14_E = 9,
  BIT14_F = 10,
  BIT12_B = 11,
  BIT14_H = 12,
};

// ChipFlags bits sent in the chip parameter block.
enum ChipFlagBits : int {
  kFlagCalWord = 1,
  kFlagBandGap = 2,
  kFlagBit16A = 4,
  kFlagFastPower = 8,
  kFlag16F7x7 = 16,
};

inline constexpr int kMaxOptionLists = 34;
inline constexpr int kOptionEntryBlanks = 40;

// One LISTn line of a record, as the fuse editor's slot n shows it.
struct OptionList {
  int number = 0;                    // n, 1..34
  int fuse = 0;                      // m, the fuse word the list sets (ListFuse[n])
  std::string name;                  // the list name (slot caption)
  std::vector<std::string> entries;  // option name + 40 blanks + value as written
};

struct ChipDefinition {
  std::string ChipName;   // the selector entry (first 8 characters of the name)
  int SocketImage = 0;    // 0, 1, 2, 3, 4, 5 or 8
  int EraseMode = 0;
  bool FlashChip = false;
  bool FastPower = false;
  int PowerSequence = 0;  // 0..4
  int ProgramDelay = 0;
  int ProgramTries = 0;
  int OverProgram = 0;
  int CoreType = 0;       // CoreTypeIndex
  int ROMsize = 0;        // words
  int EepromPrefix = 0;   // first two digits of EEPROMSIZE=, read by nothing
  int EEPROMsize = 0;     // bytes
  std::array<int, 8> FUSEblank{0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};  // [1..7]
  int FuseCount = 0;      // 1, 2 or 7
  bool CPwarn = false;
  bool CALword = false;
  bool BandGap = false;
  bool ICSPonly = false;
  int ChipID = 0xFFFF;
  std::array<int, kMaxOptionLists + 1> ListFuse{};  // [1..34], -1 where no list
  std::vector<OptionList> Lists;                    // the record's option lists in order

  // Derived on selection.
  int ROMblank = 0x3FFF;  // 0xFFFF, 0x3FFF or 0x0FFF
  int ChipFlags = 0;
  bool IDafterROM = false;

  bool is16Bit() const { return ROMblank == 0xFFFF; }
  bool is14Bit() const { return ROMblank == 0x3FFF; }
  bool is12Bit() const { return ROMblank == 0x0FFF; }
  int idDigitCount() const { return is16Bit() ? 8 : 4; }
};

// Keyword tables shared by the checker and the reader.
int CoreTypeFromKeyword(const std::string& keyword);   // -1 when unknown
const char* CoreTypeName(int coreType);                // "BIT14_A", ...; "?" when unknown
int RomBlankForCoreType(int coreType);
int SocketImageFromKeyword(const std::string& keyword);      // "18PIN" -> 2; -1 when unknown
const char* SocketImageKeyword(int socketImage);             // 2 -> "18PIN"; "?" when unknown
int PowerSequenceFromKeyword(const std::string& keyword);    // "VPP1FASTVCC" -> 3; -1 when unknown

// Reads record number `index` (0-based, in the order of the chip selector) of
// a checked and filtered chip list; `entryName` is the selector's entry and
// becomes ChipName. ListFuse is -1 where the record defines no list. The
// derived fields are left at their defaults (DeriveChipFields sets them).
// Empty when the list has no such record.
std::optional<ChipDefinition> ExtractChipInfo(const std::vector<std::string>& lines, int index,
                                              const std::string& entryName);

// ROMblank by core type, ChipFlags, IDafterROM: the values selection derives.
void DeriveChipFields(ChipDefinition& chip);

// Whether the chip's calibration button follows CALword (else it stays
// disabled), and whether the ID label and edit are shown, by core type.
bool CalButtonFollowsCalWord(int coreType);
bool IdEditShown(int coreType);

// The resource name of the socket picture: "sockets" when no chip is
// selected, the board's in-circuit connector in ICSP mode or for chips
// without a socket, otherwise the socket with the chip in place.
std::string SocketPictureName(bool chipSelected, int socketImage, bool icspMode, int boardModel);

}  // namespace burnwell

#pragma once
// The chip configuration file chipinfo.cid: its tokenisers, the syntax check
// that normalises header lines in place, the filter by INCLUDE= flag and board
// model, and the chip selector's names. Pure functions over a list of lines;
// every parser keeps its position in local views, never in globals.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "chips/chip_definition.h"

namespace burnwell {

inline constexpr const char* kChipFileName = "chipinfo.cid";
inline constexpr int kRecordHeaderLines = 18;

// The three load failures, shown as error boxes.
inline constexpr const char* kMsgChipFileMissing = "Chip configuration file is missing or contains no data";
inline constexpr const char* kMsgChipFileNoChips = "Chip configuration file contains no chip information";
inline constexpr const char* kMsgChipFileSyntax = "Chip configuration file contains syntax errors.\r\r";

// The line without any character of code below 33 or of 128 and above.
std::string TrimSpaces(std::string_view line);

// Sets `word` to the next blank-delimited word of `text` and removes it from
// `text` (the blank after it stays). A control character inside the word
// clears `word` and leaves `text` as it was.
void ExtractNextWord(std::string& text, std::string& word);
// The same on a view: `text` is advanced, `word` points into the old text.
void ExtractNextWord(std::string_view& text, std::string_view& word);

// Sets `name` to the next double-quoted name of `text` and removes it with
// its quotes and the blanks around it. An empty `name` means there was none.
void ExtractItemName(std::string& text, std::string& name);
void ExtractItemName(std::string_view& text, std::string_view& name);

// One line of a record's option-list part. Separator: its first word does not
// begin with "LIST"; the record ends there. `expectedList` is the next list
// number of the record, `fuseCount` its number of fuse words. On Good, `out`
// (when given) receives the list with its entries as the fuse editor shows them.
enum class OptionLineKind { Separator, Good, Bad };
OptionLineKind ParseOptionLine(std::string_view line, int expectedList, int fuseCount, OptionList* out);

// Checks every line; returns -1 when the whole list is well formed, otherwise
// the zero-based index of the first bad line. Header lines are normalised in
// place (upper case, no blanks or control characters). `checkChipName` keeps
// the value of the last accepted CHIPNAME= line. A file that ends inside a
// record's header is reported at its last line.
int SyntaxCheckChipList(std::vector<std::string>& lines, std::string& checkChipName);

// The index of every record's CHIPNAME= line in a checked list, found by the
// record structure (18 header lines, LIST lines, one separator), so that a
// separator line that happens to read "CHIPNAME=..." is never taken for a
// record.
std::vector<size_t> FindRecordStarts(const std::vector<std::string>& lines);

// Removes the records marked INCLUDE=N and, for board models 0 and 5, the
// records of chips that are not flash chips or whose name begins with "16C".
void DeleteUnwantedChipData(std::vector<std::string>& lines, int boardModel);

// The chip selector's entries: the first 8 characters of each INCLUDE=Y
// record's name, in file order.
std::vector<std::string> ExtractChipNames(const std::vector<std::string>& lines);

// The syntax error message for line `index` as it stands after the check.
// Very long names and lines are cut so that the message box stays usable.
std::string ChipSyntaxErrorMessage(const std::string& checkChipName, int index, const std::string& line);

// Check, filter and list in one step, as a load does.
struct ChipListResult {
  bool ok = false;
  std::string error;                // the message to show when !ok
  int badLine = -1;                 // index of the first bad line, -1 none
  std::vector<std::string> lines;   // checked, normalised, filtered
  std::vector<std::string> names;   // the selector's entries
};
ChipListResult CheckChipList(std::vector<std::string> lines, int boardModel, std::string& checkChipName);

// The same from a file: a missing, unreadable or empty file gives the
// "missing or contains no data" message.
ChipListResult ReadChipList(const std::string& path, int boardModel, std::string& checkChipName);

}  // namespace burnwell

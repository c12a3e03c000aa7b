#pragma once
// Fuse words and the fuse editor's named options as pure functions: reading an
// option's value back from its entry text, encoding the selected options into
// fuse words, decoding fuse words into selections, the ID digit padding rules,
// the fuse value display's rows, and the text form of option choices that
// burnwell-cli prints and accepts.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "fuses/fuse_slots.h"

namespace burnwell {

// TFuseValFm.
struct FuseValueModel {
  std::string caption = "Fuse Value";
  std::array<std::string, 7> rowCaptions{"Fuse 1", "Fuse 2", "Fuse 3", "Fuse 4", "Fuse 5", "Fuse 6", "Fuse 7"};
  std::array<std::string, 7> values{};
  std::array<bool, 7> rowVisible{true, true, true, true, true, true, true};
};


// The value an option entry carries: either one pattern for the list's own
// fuse word, or ("&" entries) a pattern for fuse word 1 and one for word 2.
struct OptionValue {
  bool valid = false;     // false when the entry has no readable value
  bool twoWords = false;  // an "XXXX&YYYY" entry
  int word1 = 0xFFFF;     // the plain value, or XXXX
  int word2 = 0xFFFF;     // YYYY of an "&" entry
};

// Reads the value from the end of an entry (option name + blanks + value).
OptionValue ParseOptionValue(std::string_view entry);

// The option name of an entry: the text in front of the padding and value.
std::string OptionName(std::string_view entry);

// Fuse word numbers 1..7 by list number 1..34 (-1 where no list).
using ListFuseTable = std::array<int, 35>;
// Fuse words (or their blank values) [1..7]; [0] unused.
using FuseWordTable = std::array<int, 8>;

// Encode: the blank words with the pattern of every selected option of a
// visible slot ANDed into the word its list sets. "&" options set words 1
// and 2 together and only in lists of fuse word 1.
FuseWordTable EncodeFuseWords(const FuseSlots& slots, const ListFuseTable& listFuse, const FuseWordTable& fuseBlank);

// Decode: in every slot with entries select the first option whose bits in the
// list's field (the bits some option of the list clears within romBlank)
// equal those of the fuse words. A list that no option matches keeps its
// selection.
void DecodeFuseWords(FuseSlots& slots, const ListFuseTable& listFuse, int romBlank, const FuseWordTable& fuseWords);

// Selects entry 0 of every slot that has entries (the editor's Default).
void SelectFirstOptions(FuseSlots& slots);

// Empties and hides every slot and hides the ID label and edit.
void ClearFuseSlots(FuseSlots& slots);

// The low `bits` bits of value as '1'/'0', most significant first, for bits
// 2, 4, 5, 7, 8, 10, 11, 12 or 13; any other count gives 14 characters.
std::string DecToBinary(int value, int bits);

// ID digit padding: 'F' in front (the editor's close, the loader) or at the
// end (the editor's activation) until the text has maxLength characters.
std::string PadIdFront(std::string id, int maxLength);
std::string PadIdBack(std::string id, int maxLength);

// The digits the ID edit holds after `text` was typed into an emptied edit and
// the editor closed: upper-cased and padded with 'F' in front. Returns "" and
// sets `id`, or a message (and leaves `id`) when the edit would refuse a
// character or the text is longer than maxLength.
std::string IdDigitsFromText(std::string_view text, int maxLength, std::string& id);

// The fuse value display's captions and visible rows: rows 0..lastRow shown.
void ShowLabels(FuseValueModel& model, int lastRow, bool calibration);

// "list name = option name" for every slot with a caption, in slot order; an
// option of "?" when the list has no selection.
std::vector<std::string> DescribeSelections(const FuseSlots& slots);

// Applies one "List name=Option name" choice: selects that option in the
// first visible list of that caption. Names may themselves hold '=', so every
// '=' is tried as the separator; blanks around the names are ignored when the
// exact text matches nothing. Returns "" on success, otherwise a message
// naming the unknown list or option.
std::string ApplyOptionChoice(FuseSlots& slots, std::string_view choice);

}  // namespace burnwell

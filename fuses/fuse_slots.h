#pragma once
// The fuse editor's 34 option slots as a model: what TFuseEditFM shows and the
// selections that encode into fuse words. Slot n (1..34) is a caption label and
// a drop-down list; the ID label and edit show MemoryImage::IdDigits.
#include <array>
#include <string>
#include <vector>

namespace burnwell {

struct FuseSlot {
  std::string caption;               // the list name; empty when undefined
  std::vector<std::string> entries;  // option name + 40 blanks + value
  int selected = -1;                 // index of the selected entry, -1 none
  bool visible = false;
};

struct FuseSlots {
  std::array<FuseSlot, 35> slot;  // [1..34]; [0] unused
  bool idVisible = false;         // the ID label and ID edit
};

}  // namespace burnwell

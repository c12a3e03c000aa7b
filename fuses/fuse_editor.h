#pragma once
// Editing a chip's configuration: the fuse editor's option slots against the
// image's fuse words and ID, and the calibration dialog's values against the
// image's calibration word and bandgap bits. The window asks the questions;
// these classes only move data between the dialogs and the image.
#include <string>
#include <vector>

#include "chips/chip_definition.h"
#include "fuses/fuse_slots.h"
#include "image/memory_image.h"

namespace burnwell {

class FuseEditor {
 public:
  FuseSlots FuseEdits;  // the editor's 34 option slots and the ID's visibility

  // Every slot hidden, without caption or selection.
  void Clear();
  // A slot for each of the chip's option lists, on its first option.
  void ShowLists(const std::vector<OptionList>& lists);
  // A chip was selected: only its option lists, and the ID edit as its core
  // has it (`image`'s ID length: 8 digits for the 16-bit cores, else 4).
  void ShowChip(const ChipDefinition& chip, MemoryImage& image);
  // Each list with options back on its first (after the image was reset).
  void SelectFirstEntries();
  // The selections as the image's fuse words.
  void Encode(const ChipDefinition& chip, MemoryImage& image) const;
  // The image's fuse words as selections.
  void Decode(const ChipDefinition& chip, const MemoryImage& image);
  // The Default button: every list on its first option and a blank ID.
  void SelectDefaults(MemoryImage& image);
};

// The calibration word's index in `image` when the chip has one and the
// image holds it; -1 otherwise.
int CalibrationIndex(const ChipDefinition& chip, const MemoryImage& image);

// The calibration dialog (TOscCalFm): the word's two bytes and the bandgap
// bits as edited, and what they were when the dialog opened.
class OscalEditor {
 public:
  std::string instruction = "0C";  // red bold caption, two hex digits
  std::string oscal = "FF";        // OSCAL edit
  std::string bandgap = "11";      // bandgap edit
  bool bandgapVisible = false;     // "Bandgap" caption and edit
  bool panelEnabled = true;        // the main panel (disabled while a read runs)
  std::string activatedOscal, activatedBandgap;  // texts captured at FormActivate
  // Whose values the edits were last filled with, and both values, so that
  // the dialog can say which is the chip's and which the image's.
  bool showingChip = false;
  std::string imageOscal;  // the image's calibration byte ("" when the image holds none)
  std::string chipOscal;   // the chip's, as last read ("" before a read)
  // "Image: 48 (shown)\nChip: not read" and the like (two lines).
  std::string SourceText() const;

  // The values the image holds ("FF" and "11" where it holds none).
  void Fill(const ChipDefinition& chip, const MemoryImage& image);
  // The dialog opens: its panel enabled, the texts remembered.
  void Open();
  // What OK finds: a bad edit, the texts as they were, or new values (the
  // OSCAL text is upper-cased on the way).
  enum class OkCheck { BadOscal, BadBandgap, Unchanged, Changed };
  OkCheck CheckForOk();
  // Writes the values into the image's calibration word and, for a chip with
  // bandgap bits, into fuse word 1. False (the image untouched) when the
  // image has no calibration word or a value is not a byte.
  bool WriteInto(const ChipDefinition& chip, MemoryImage& image) const;
};

}  // namespace burnwell

#include "fuses/fuse_editor.h"

#include "base/hex_text.h"
#include "fuses/calibration.h"
#include "fuses/fuse_model.h"

namespace burnwell {

void FuseEditor::Clear() { ClearFuseSlots(FuseEdits); }

void FuseEditor::ShowLists(const std::vector<OptionList>& lists) {
  for (const OptionList& list : lists) {
    FuseSlot& slot = FuseEdits.slot[static_cast<size_t>(list.number)];
    slot.caption = list.name;
    slot.entries = list.entries;
    slot.visible = true;
    slot.selected = slot.entries.empty() ? -1 : 0;
  }
}

void FuseEditor::ShowChip(const ChipDefinition& chip, MemoryImage& image) {
  Clear();
  ShowLists(chip.Lists);
  image.IdMaxLength = chip.is16Bit() ? 8 : 4;
  FuseEdits.idVisible = IdEditShown(chip.CoreType);
}

void FuseEditor::SelectFirstEntries() {
  for (size_t n = 1; n < FuseEdits.slot.size(); ++n) {
    FuseSlot& slot = FuseEdits.slot[n];
    if (!slot.entries.empty()) slot.selected = 0;
  }
}

void FuseEditor::Encode(const ChipDefinition& chip, MemoryImage& image) const {
  image.FuseWords = EncodeFuseWords(FuseEdits, chip.ListFuse, chip.FUSEblank);
}

// The 12-, 14- and 16-bit cores decode alike.
void FuseEditor::Decode(const ChipDefinition& chip, const MemoryImage& image) {
  DecodeFuseWords(FuseEdits, chip.ListFuse, chip.ROMblank, image.FuseWords);
}

void FuseEditor::SelectDefaults(MemoryImage& image) {
  SelectFirstOptions(FuseEdits);
  image.IdDigits = image.IdMaxLength == 4 ? "FFFF" : "FFFFFFFF";
}

int CalibrationIndex(const ChipDefinition& chip, const MemoryImage& image) {
  return CalibrationWordIndex(chip.ROMsize, image.RomWords.size());
}

std::string OscalEditor::SourceText() const {
  const std::string image = imageOscal.empty() ? "none" : imageOscal;
  const std::string chip = chipOscal.empty() ? "not read" : chipOscal;
  return "Image: " + image + (showingChip ? "" : " (shown)") + "\nChip: " + chip + (showingChip ? " (shown)" : "");
}

void OscalEditor::Fill(const ChipDefinition& chip, const MemoryImage& image) {
  oscal = "FF";
  bandgap = "11";
  showingChip = false;
  imageOscal.clear();
  chipOscal.clear();
  if (chip.CALword) {
    const int index = CalibrationIndex(chip, image);
    if (index >= 0) {
      const std::string digits = HexN(image.RomWords[static_cast<size_t>(index)], 4);
      instruction = digits.substr(0, 2);
      oscal = digits.substr(2, 2);
      imageOscal = oscal;
    }
  }
  if (chip.BandGap) bandgap = BandgapText(image.FuseWords[1]);
  bandgapVisible = chip.BandGap;
}

void OscalEditor::Open() {
  panelEnabled = true;
  activatedOscal = oscal;
  activatedBandgap = bandgap;
}

OscalEditor::OkCheck OscalEditor::CheckForOk() {
  if (!ValidOscalText(oscal)) return OkCheck::BadOscal;
  if (!ValidBandgapText(bandgap)) return OkCheck::BadBandgap;
  for (auto& c : oscal)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  return oscal == activatedOscal && bandgap == activatedBandgap ? OkCheck::Unchanged : OkCheck::Changed;
}

bool OscalEditor::WriteInto(const ChipDefinition& chip, MemoryImage& image) const {
  const int hi = VerifyHEX(instruction);
  const int lo = VerifyHEX(oscal);
  const int index = CalibrationIndex(chip, image);
  if (index < 0 || hi < 0 || hi > 0xFF || lo < 0 || lo > 0xFF) return false;
  image.RomWords[static_cast<size_t>(index)] = static_cast<uint16_t>(hi * 256 + lo);
  if (chip.BandGap) image.FuseWords[1] = FuseWord1WithBandgap(image.FuseWords[1], bandgap);
  return true;
}

}  // namespace burnwell

#pragma once
// The chip, the image and its HEX files without a window: the chip list
// checked and filtered for the board model, the chip selected from it, the
// file set loaded (the first file loaded, the others merged) and saved as
// the Save command does, the fuse editor's selections and the image
// checksum. burnwell-cli's commands work on one; a bench opens no board.
// Messages and questions (a file that fails, words wider than the chip's)
// go to `ask`, status lines to `status`.
#include <functional>
#include <string>
#include <vector>

#include "production/checksum_rules.h"
#include "production/file_locations.h"
#include "production/job_control.h"
#include "base/file_system.h"
#include "chips/chip_catalogue.h"
#include "fuses/fuse_editor.h"
#include "image/image_document.h"
#include "protocol/question.h"
#include "session/run_settings.h"

namespace burnwell {

class ChipBench : public JobDesk {
 public:
  ChipBench(FileLocations where, FileSystem& files);

  // Where messages, questions and status lines go (unset: nowhere; questions
  // take their first button's answer).
  std::function<MsgAnswer(const Question&)> ask;
  std::function<void(const std::string&)> status;

  // The options of the runs on the chip (the board model first of all).
  RunSettings settings;
  bool eepromOverride = false;  // HEX files' EEPROM data in the override layout
  bool keepEeprom = false;

  // ---- The chip list and the chip.
  // Reads the chip list for settings.boardModel; false (said) when it fails.
  bool loadChipList();
  const std::vector<std::string>& chipNames() const { return m_names; }
  // Selects `name` (upper case, "PIC" optional) with the image emptied;
  // false when the list has none such. A chip that needs ICSP Mode says so
  // and turns it on.
  bool selectChip(const std::string& name) override;
  bool chipSelected() const { return m_index >= 0; }
  // Forgets the selection (the chip list changed under it).
  void deselect() { m_index = -1; }
  std::string selectedChip() const override;
  const ChipDefinition& chip() const override { return m_catalogue.Chip; }

  // ---- The image and its files.
  MemoryImage& image() override { return m_document.Image; }
  const MemoryImage& image() const override { return m_document.Image; }
  // Every file read and checked before the image is touched; false (said)
  // when one fails, the image then as it was.
  bool loadFileSet(const std::vector<std::string>& files) override;
  // Saves the image as a HEX file (INHX8M or INHX32 by the chip's family);
  // false (said) when it could not be written.
  bool save(const std::string& path);
  // The image emptied for the chip, its files forgotten (before a read).
  void resetImage();
  // The image's words changed (the calibration word put right, a read):
  // the code view would be rebuilt.
  void imageChanged();
  ImageChecksum checksum() const override;
  // The image's document: what its files said when they were read (the data
  // beyond the chip, the warnings).
  const ImageDocument& document() const { return m_document; }
  const LoadedChecksumRules& checksumRules() const { return m_rules; }
  const FileLocations& locations() const { return m_where; }

  // ---- The fuse editor.
  FuseSlots& fuseEdits() override { return m_fuses.FuseEdits; }
  const FuseSlots& fuseEdits() const override { return m_fuses.FuseEdits; }
  void decodeFuses() override { m_fuses.Decode(chip(), image()); }
  void applyFuseEdits() override;

  // ---- JobDesk.
  int boardModel() const override { return settings.boardModel; }
  FileSystem& files() override { return m_files; }
  FileSystem& files() const override { return m_files; }
  JobPolicies policies() const override;
  void setPolicies(const JobPolicies& policies) override;

 private:
  MsgAnswer show(MsgKind kind, MsgButtons buttons, const std::string& text);
  void setStatus(const std::string& text);

  FileLocations m_where;
  FileSystem& m_files;
  LoadedChecksumRules m_rules;
  ChipCatalogue m_catalogue;
  ImageDocument m_document;
  FuseEditor m_fuses;
  std::vector<std::string> m_names;
  int m_index = -1;
};

}  // namespace burnwell

#pragma once
// The image as a document: the memory image with the HEX files it came from
// and its changed flag, read from and saved to HEX files through a file
// system. Questions and messages are the window's; the document only reports.
#include <functional>
#include <string>
#include <vector>

#include "base/file_system.h"
#include "chips/chip_definition.h"
#include "image/hex_reader.h"
#include "image/memory_image.h"

namespace burnwell {

// What a file of the image said about itself when it was read.
struct HexFileNote {
  std::string path;
  bool hasData = false;
  HexBeyond beyond;
  std::vector<HexWarning> warnings;
};

// "The file holds data beyond the 16F628A:\rprogram memory 0x0800-0x0FFF
// (the chip's ends at 0x07FF)" and the EEPROM line likewise; "" when nothing
// lies beyond.
std::string BeyondText(const HexBeyond& beyond, const ChipDefinition& chip);
// The range alone: "program memory 0x0800-0x0FFF, EEPROM 0x0080-0x00FF".
std::string BeyondRanges(const HexBeyond& beyond);
// A warning naming the file and the address: "fw.hex has no end record: it
// may be cut off at address 0x0040".
std::string WarningText(const HexWarning& warning, const std::string& path);

class ImageDocument {
 public:
  MemoryImage Image;
  // The notes of the files the image holds, in load order: emptied with the
  // file set, replaced by a plain load, grown by a merge.
  std::vector<HexFileNote> Notes;

  // The data of every file of the image that lies beyond the chip.
  HexBeyond Beyond() const;
  // Every warning of the files of the image, as texts naming their file.
  std::vector<std::string> WarningTexts() const;
  // The status line after a load: what lies beyond the chip and the
  // warnings in one line, "" when the files said nothing.
  std::string LoadStatusText(const ChipDefinition& chip) const;

  // The image emptied (or filled with blanks) for `chip`; `forgetFiles`
  // also forgets the file set.
  void Reset(const ChipDefinition& chip, bool fill, bool forgetFiles);
  // The words and bytes worth programming or saving.
  void ComputeExtents(const ChipDefinition& chip);

  // A HEX file read into staging buffers, not yet in the image.
  struct HexRead {
    bool ok = false;
    std::string error;  // when !ok: the message to show ("" for a file that is gone or declined)
    HexFileData data;
  };
  // Reads `path` for `chip`: syntax scan, the four passes, the word mask.
  // `acceptWiderWords` is asked when the file holds words wider than the
  // chip's; declining ends the read without a message.
  static HexRead ReadHexFile(FileSystem& files, const std::string& path, const ChipDefinition& chip,
                             HexReadOptions options, const std::function<bool()>& acceptWiderWords);
  // Puts a file read into the image: in place of its data, or merged into it.
  // A file set none of whose files holds data leaves the image empty (with
  // its files): there is nothing to program.
  void Take(const ChipDefinition& chip, const HexFileData& data, bool merge);

  // A set of HEX files read, every one before the image is touched.
  struct HexSetRead {
    bool ok = false;
    size_t failed = 0;              // when !ok: the file that failed
    std::string error;              // when !ok: its message, as HexRead's
    std::vector<HexFileData> data;  // when ok: one per file, in order
  };
  // Reads `paths` in order as ReadHexFile does; the first that fails ends
  // the reading.
  static HexSetRead ReadHexFiles(FileSystem& files, const std::vector<std::string>& paths, const ChipDefinition& chip,
                                 HexReadOptions options, const std::function<bool()>& acceptWiderWords);
  // Puts a set read into the image: the first file in place of its data, the
  // others merged into it.
  void TakeSet(const ChipDefinition& chip, const std::vector<HexFileData>& set);

  // Writes the image as a HEX file (beside the target, renamed over it when
  // complete). On success the file is the image's only file and the image
  // is unchanged; false leaves an existing file as it was.
  bool Save(FileSystem& files, const std::string& path, const ChipDefinition& chip);
};

}  // namespace burnwell

#pragma once
// The Intel HEX reader: a syntax scan of the file's lines, then four passes
// (program memory, EEPROM, ID, fuses) that map file addresses to the regions of
// the selected chip. It works on lines already read and keeps its state in the
// object, so one reader reads one file; the caller copies the result into the
// memory image (plain load or merge).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chips/chip_definition.h"
#include "image/memory_image.h"

namespace burnwell {

struct HexReadOptions {
  bool eepromOverride = false;  // EEPROM records carry one byte per two file bytes
};

enum class HexFailure { None, Syntax, Rom, Eeprom, Id, Fuse };

class HexReader {
 public:
  HexReader(const ChipDefinition& chip, HexReadOptions options = {});

  // Scan and all four passes; false on the first failure (see ErrorMessage).
  // On success the staging buffers hold the file's data; ID digits are cut to
  // four unless the chip is of the 16-bit family. Program words are not masked.
  bool Read(const std::vector<std::string>& lines);

  // -1 when the syntax is correct, else the index of the failing line (reason in HexErrorText).
  int ScanHexFile(const std::vector<std::string>& lines);
  // The passes: -1, or the index of the first line that fails.
  int NewExtractROMData(const std::vector<std::string>& lines);
  int NewExtractEEPROMData(const std::vector<std::string>& lines);
  int NewExtractIDData(const std::vector<std::string>& lines);
  int NewExtractFuseData(const std::vector<std::string>& lines);

  // Some program word is wider than the chip's word (the core-type question).
  bool HasWiderWords() const;
  // AND every program word with the chip's word mask.
  void MaskWords();

  const HexFileData& Data() const { return m_data; }
  HexFileData TakeData() { return std::move(m_data); }
  const std::string& HexErrorText() const { return m_errorText; }
  HexFailure Failure() const { return m_failure; }
  int FailedLine() const { return m_failedLine; }
  // The error box text of the last failure: the syntax form with the line and
  // its reason, or the pass form with the region and the line (lines count
  // from 1).
  std::string ErrorMessage() const;
  // The failure is in the first line, which does not even begin with ':':
  // the file is not Intel HEX at all.
  bool NotHexAtAll() const;

 private:
  void ResetBuffers();
  // After the passes: the data beyond the chip and the warnings of the file.
  void LookAtTheWhole(const std::vector<std::string>& lines);
  int Fail(HexFailure kind, int line, const std::vector<std::string>& lines);

  ChipDefinition m_chip;  // a copy: a reader may outlive the definition it was given
  HexReadOptions m_options;
  HexFileData m_data;
  std::string m_errorText;
  HexFailure m_failure = HexFailure::None;
  int m_failedLine = -1;
  bool m_sawEnd = false;  // the scan met an end record
  std::string m_failedText;
};

// The message for a file that cannot be read.
inline constexpr const char* kHexReadErrorText = "Error loading file";
// The core-type question asked when program words are wider than the chip's.
extern const char* const kCoreTypeQuestion;

}  // namespace burnwell

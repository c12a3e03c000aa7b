#pragma once
// A production job (.bwjob): one JSON file that locks a station to one
// firmware and one set of options, so that every operator programs the same
// thing. It embeds the HEX files themselves with their SHA-256, so a job is
// checked as a whole before anything is sent to a board. doc/job-files.md
// describes the format; this is its reader and writer (pure, no files).
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace burnwell {

inline constexpr const char* kJobFormatName = "burnwell-job";
inline constexpr int kJobFormatVersion = 1;

struct JobHexFile {
  std::string name;     // the file's name when the job was made (no folder)
  std::string content;  // the HEX text as it was in the file
  std::string sha256;   // of `content`, 64 lower-case hex digits
};

struct ProductionJob {
  std::string name;        // shown in the caption, the Production window and the log
  std::string boardModel;  // "R340-S": the board model the job was made for
  std::string chip;        // the chip list's name ("16F628A")
  std::vector<JobHexFile> hex;  // loaded in order: the first loaded, the others merged
  // Fuse editor choices applied after loading, in order: (list name, option name).
  std::vector<std::pair<std::string, std::string>> fuses;
  std::optional<std::string> id;  // ID digits set after loading; none: the file's
  std::string calibrationStyle = "insert";  // "prompt", "insert" or "file"
  std::string blankCheck = "ask";           // "ask" (a chip that is not blank needs consent) or "ignore"
  // "programmed" (programming reads the chip back), "full" (and a verify run
  // of the whole chip after it) or "none" (no read-back: --no-verify).
  std::string verify = "programmed";
  bool keepEeprom = false;                  // program with the chip's own EEPROM data in place of the file's
  std::optional<std::string> expectedChecksum;  // "19FF"; none when the chip has no checksum table
  // The serial-number settings, kept as the JSON text they were written as
  // ("null" when none): filled in by the serial-number feature.
  std::string serialsJson = "null";
};

struct JobReadResult {
  std::optional<ProductionJob> job;
  std::string field;  // the field at fault ("hex[0].sha256"); "" when the text is not JSON
  std::string error;  // what is wrong
  // "JOB: field: error" / "JOB: error" for the messages.
  std::string message(const std::string& path) const;
};

// Reads a job's text: JSON, every field present with the right type and a
// known value, each file's SHA-256 matching its content. The chip name, the
// HEX syntax and the board model are checked by the caller, who knows the
// chip list and the station (production/job_control.h).
JobReadResult ReadProductionJob(std::string_view text);

// The job as JSON text (one object, two-space indented, a line break at the end).
std::string WriteProductionJob(const ProductionJob& job);

// SHA-256 of a text, 64 lower-case hex digits.
std::string Sha256Hex(std::string_view text);
// The job's fingerprint in logs: the SHA-256 of its files' contents one after
// the other (a job of one file: that file's SHA-256).
std::string JobContentSha256(const ProductionJob& job);

}  // namespace burnwell

#pragma once
// The production log: one JSON object per line for every chip operation,
// appended and flushed to disk before the board's next chip, so that a crash
// or a power loss leaves at most a partly written last line.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chips/chip_definition.h"
#include "image/memory_image.h"
#include "protocol/outcome.h"

namespace burnwell {

struct ProductionRecord {
  std::string time;  // ISO 8601, UTC ("2026-12-12T20:51:03Z")
  std::string port;
  std::string board;  // the board's stable identity (BoardIdentity); the port when unknown
  std::string model;
  std::string chip;
  std::string operation;
  std::vector<std::string> files;
  std::optional<std::string> imageSha256;  // ProductionImageSha256 of what was programmed, verified or read
  std::optional<std::string> checksum;   // the image checksum ("19FF"); none without a table or rule
  std::optional<std::string> checksumDocument;  // the chip's programming guide it follows ("DS39589")
  std::optional<std::string> checksumSource;    // "table" (a row of that guide's table) or "rule"
  std::optional<std::string> job;        // the production job's name, when one ran
  std::optional<std::string> jobSha256;  // the SHA-256 of the job's HEX content
  std::optional<std::string> eepromKept; // keep-EEPROM: what was kept ("128 bytes read from the chip")
  std::string outcome;  // the outcome kind ("done", "mismatch", ...)
  std::string message;
  std::optional<MismatchDetail> details;
  std::optional<ChipIdentity> chipId;
  std::optional<CalibrationWords> calibrationBefore;
  std::optional<CalibrationWords> calibrationAfter;
  std::vector<int> config;  // configuration words written
  double durationS = 0;
  std::vector<std::string> warnings;  // the HEX files' warnings (no end record, overlaps, no data)
  std::optional<uint64_t> serial;     // the serial number laid into the chip's image
};

// The record of one board's operation. `image` is what was programmed,
// verified or read (nullptr: none); `fuseCount` the chip's configuration words.
ProductionRecord MakeProductionRecord(const Outcome& outcome, const std::string& port, const std::string& model,
                                      const std::string& chip, int fuseCount, const MemoryImage* image,
                                      long long unixSeconds);

// The SHA-256 (hex) of the words an image programs: the ROM words up to its
// extent, then the EEPROM bytes up to theirs, the ID digits and the
// configuration words, each word as two bytes, low byte first. Two files
// with the same content give the same value.
std::string ImageSha256(const MemoryImage& image, int fuseCount);

// The SHA-256 a production run records for its image (image_sha256), and
// the Production window shows before Start: ImageSha256 of the image every
// chip of the run is programmed with, the words each chip gets for itself
// left out. Those are the chip's calibration word and bandgap bits (hashed
// as the blank word and as zeros: the chip's factory values, or the file's
// when that was agreed to, are in calibration_after), its serial number (the
// run's image, before a number is laid over it, is hashed) and, with
// `keepEeprom`, the EEPROM it keeps (none is hashed). Every chip of a run has
// the same value, and so has every run of the same image.
std::string ProductionImageSha256(const MemoryImage& image, const ChipDefinition& chip, bool keepEeprom);

// One line of JSON, without the line break.
std::string ProductionLogLine(const ProductionRecord& r);
// "2026-12-12T20:51:03Z".
std::string IsoUtc(long long unixSeconds);

class ProductionLog {
 public:
  // Opens `path` for appending (created when missing); nullptr with `error`
  // set when it cannot be opened for writing.
  static std::unique_ptr<ProductionLog> Open(const std::string& path, std::string& error);
  ~ProductionLog();
  ProductionLog(const ProductionLog&) = delete;
  ProductionLog& operator=(const ProductionLog&) = delete;

  // Appends the line and waits until it is on disk; false with `error` set
  // when it could not be written.
  bool Append(const ProductionRecord& r, std::string& error);
  const std::string& path() const { return m_path; }

 private:
  ProductionLog(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}
  int m_fd;
  std::string m_path;
};

// ---- Reading a log back ------------------------------------------------------

struct CalibrationRange {
  int count = 0;
  int min = 0;
  int max = 0;
};

struct PassFail {
  int passed = 0;
  int failed = 0;
};

struct LogSummary {
  int records = 0;
  // Per board identity ("board", else "port" in older lines): chips passed and failed.
  std::map<std::string, PassFail> byBoard;
  std::map<std::string, int> byOutcome;
  std::map<std::string, int> byChip;
  std::map<std::string, int> failuresByKind;  // every outcome but "done"
  // Per chip type: "oscal" and "bandgap" values seen after programming (else before).
  std::map<std::string, std::map<std::string, CalibrationRange>> calibration;
  bool brokenLastLine = false;   // the last line did not parse (skipped)
  std::vector<int> brokenLines;  // other lines that did not parse (1-based)
};

// Summarises the lines of a log.
LogSummary SummariseLog(const std::string& text);

}  // namespace burnwell

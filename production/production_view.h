#pragma once
// What the Production window shows, decided without widgets: what it
// programs (the header), how each outcome counts (a chip that failed is not
// a board that failed), the readable log line of a record, and the consent
// given to each question a run may ask.
#include <string>
#include <vector>

#include "production/production_log.h"
#include "image/memory_image.h"
#include "session/run_settings.h"
#include "protocol/outcome.h"

namespace burnwell {

// How one board's run of one chip counts.
enum class ChipTally {
  Passed,       // programmed (and verified)
  ChipFailed,   // the chip did not take the data
  BoardFailed,  // the port, the board or the link failed: says nothing about the chip
  Declined,     // a question was answered No: the chip was left alone
  Stopped,      // Stop or Cancel
};
ChipTally TallyOf(OutcomeKind kind);
const char* ChipTallyName(ChipTally tally);  // "passed", "chip failed", ...

struct ProductionTotals {
  int passed = 0;
  int chipFailed = 0;
  int boardFailed = 0;
  int declined = 0;
  int stopped = 0;
  void add(ChipTally tally);
  // Passed chips among the chips that were tried (board failures, declined
  // and stopped runs are not chips that failed); -1 while none was tried.
  int yieldPercent() const;
  std::string text() const;  // "Chips: 3 passed, 1 failed, yield 75%   Boards failed: 1   Declined: 0"
};

// The header: which chip, from which files, the image's checksum and the
// configuration words.
struct ProductionHeader {
  std::string chip;      // "16F628A", "(no chip)"
  std::string files;     // the file names without folders, "+" between; "(no file)"
  std::string checksum;  // ImageSha256 of the image (see ProductionImageSha256 for what the log records)
  std::string config;    // "3F18 3FFF" (the chip's configuration words, in order)
};
ProductionHeader MakeProductionHeader(const std::string& chipName, const MemoryImage& image, int fuseCount);

// One log record as a line for people: time, port, chip, operation, verdict
// the message and the serial number
// ("20:51:03  port 2  16F628A  program  passed  serial 5002  1.2 s").
std::string ReadableLogLine(const ProductionRecord& r);

// The Production window's consent, one answer per question, each No (the
// safe answer) unless given. The chip's factory calibration is never
// replaced without consent: without it the chip's own value is kept.
struct ProductionConsent {
  bool programNotBlank = false;      // erase and program chips that are not blank
  bool replaceCalibration = false;   // program the file's calibration over the chip's factory value
  bool unrecognisedChip = false;     // program chips whose device ID is not the selected chip's
};

// A run's settings and the questions it was agreed to, for `consent`: each
// box agrees to its own question (the consent table answers the rest), and
// the calibration box chooses which calibration goes into each chip.
struct ConsentSettings {
  RunSettings settings;
  Agreement agreed;
};
ConsentSettings ApplyConsent(RunSettings base, const ProductionConsent& consent);

}  // namespace burnwell

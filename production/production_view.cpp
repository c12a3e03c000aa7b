/*
 * Turns production results into what a view shows. An outcome kind maps to a chip tally, tallies
 * add up into totals with a yield, an image and a chip give the run's header, and a log record
 * becomes one readable line. ApplyConsent turns the Production window's consent choices into run
 * settings and agreed questions. TallyOf is shared by the totals and the readable line, so both
 * count an outcome the same way.
 */
#include "production/production_view.h"

#include <cstdio>

#include "base/hex_text.h"

namespace burnwell {

namespace {
// Only '/' is taken as a separator; a path without one is returned whole.
std::string NameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

// Refused and Declined both count as declined; a kind outside the enum counts as a board failure.
ChipTally TallyOf(OutcomeKind kind) {
  switch (kind) {
    case OutcomeKind::Done:
      return ChipTally::Passed;
    case OutcomeKind::Mismatch:
      return ChipTally::ChipFailed;
    case OutcomeKind::Refused:
    case OutcomeKind::Declined:
      return ChipTally::Declined;
    case OutcomeKind::Cancelled:
      return ChipTally::Stopped;
    case OutcomeKind::ReceiveError:
    case OutcomeKind::NoResponse:
    case OutcomeKind::Unsupported:
    case OutcomeKind::ResetFailed:
    case OutcomeKind::WrongModel:
    case OutcomeKind::PortError:
      return ChipTally::BoardFailed;
  }
  return ChipTally::BoardFailed;
}

const char* ChipTallyName(ChipTally tally) {
  switch (tally) {
    case ChipTally::Passed:
      return "passed";
    case ChipTally::ChipFailed:
      return "chip failed";
    case ChipTally::BoardFailed:
      return "board failed";
    case ChipTally::Declined:
      return "declined";
    case ChipTally::Stopped:
      return "stopped";
  }
  return "";
}

void ProductionTotals::add(ChipTally tally) {
  switch (tally) {
    case ChipTally::Passed:
      ++passed;
      break;
    case ChipTally::ChipFailed:
      ++chipFailed;
      break;
    case ChipTally::BoardFailed:
      ++boardFailed;
      break;
    case ChipTally::Declined:
      ++declined;
      break;
    case ChipTally::Stopped:
      ++stopped;
      break;
  }
}

// Declined, stopped and board-failed chips are left out of the yield. It rounds down, so 2 passed
// of 3 tried gives 66, and -1 means nothing was tried.
int ProductionTotals::yieldPercent() const {
  const int tried = passed + chipFailed;
  if (tried == 0) return -1;
  return (passed * 100) / tried;
}

// Stopped chips are not shown; a yield of -1 is printed as "-".
std::string ProductionTotals::text() const {
  std::string t = "Chips: " + std::to_string(passed) + " passed, " + std::to_string(chipFailed) + " failed";
  const int y = yieldPercent();
  t += y < 0 ? std::string(", yield -") : ", yield " + std::to_string(y) + "%";
  t += "   Boards failed: " + std::to_string(boardFailed);
  t += "   Declined: " + std::to_string(declined);
  return t;
}

// Configuration words are taken from index 1 up to fuseCount, and not past the end of FuseWords.
// With fuseCount 2 and three words, words 1 and 2 are shown as four hex digits each.
ProductionHeader MakeProductionHeader(const std::string& chipName, const MemoryImage& image, int fuseCount) {
  ProductionHeader h;
  h.chip = chipName.empty() ? "(no chip)" : chipName;
  for (const std::string& f : image.FileNames) h.files += (h.files.empty() ? "" : " + ") + NameOf(f);
  if (h.files.empty()) h.files = "(no file)";
  h.checksum = ImageSha256(image, fuseCount);
  for (int i = 1; i <= fuseCount && i < static_cast<int>(image.FuseWords.size()); ++i)
    h.config += (h.config.empty() ? "" : " ") + HexN(static_cast<unsigned>(image.FuseWords[static_cast<size_t>(i)]), 4);
  if (h.config.empty()) h.config = "-";
  return h;
}

// An outcome name that is not recognised is read as Done, so the line shows "passed" with no
// message.
std::string ReadableLogLine(const ProductionRecord& r) {
  // The time of day of the ISO stamp ("2026-12-12T20:51:03Z").
  std::string time = r.time;
  if (const auto t = time.find('T'); t != std::string::npos) time = time.substr(t + 1);
  if (!time.empty() && time.back() == 'Z') time.pop_back();
  std::string line = time + "  port " + r.port + "  " + r.chip + "  " + r.operation + "  ";
  // The verdict in words; the outcome kind's name names the rest.
  const OutcomeKind kind = OutcomeKindFromName(r.outcome).value_or(OutcomeKind::Done);
  const std::string tally = ChipTallyName(TallyOf(kind));
  line += tally;
  // For a chip that did not pass, the outcome name is added when it differs from the tally's name:
  // "mismatch" gives "chip failed (mismatch)".
  if (r.outcome != tally && TallyOf(kind) != ChipTally::Passed) line += " (" + r.outcome + ")";
  std::string message = r.message;
  for (char& c : message)
    if (c == '\r' || c == '\n') c = ' ';
  if (!message.empty() && TallyOf(kind) != ChipTally::Passed) line += ": " + message;
  if (r.serial) line += "  serial " + std::to_string(*r.serial);
  char duration[32];
  std::snprintf(duration, sizeof duration, "  %.1f s", r.durationS);
  line += duration;
  return line;
}

// Both insert styles are set as plain numbers here: 2 when replacing calibration was agreed to, 1
// otherwise. Each consent ticked adds its question to the agreed list, which starts empty.
ConsentSettings ApplyConsent(RunSettings base, const ProductionConsent& consent) {
  ConsentSettings out;
  out.settings = base;
  // The blank check runs: its question is answered by the table (Yes when
  // agreed to, and for a chip in its factory state).
  out.settings.ignoreBlankCheck = false;
  // No one answers a calibration question at N boards: the chip's own value
  // goes in unless the file's was agreed to.
  out.settings.calInsertStyle = consent.replaceCalibration ? 2 : 1;
  if (consent.programNotBlank) out.agreed.questions.push_back(QuestionId::ProgramNotBlank);
  if (consent.replaceCalibration) out.agreed.questions.push_back(QuestionId::CalibrationDiffers);
  if (consent.unrecognisedChip) out.agreed.questions.push_back(QuestionId::UnrecognisedChip);
  return out;
}

}  // namespace burnwell

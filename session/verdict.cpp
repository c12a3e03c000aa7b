#include "session/verdict.h"

#include "base/hex_text.h"

namespace burnwell {

int ExitCodeFor(OutcomeKind kind) {
  switch (kind) {
    case OutcomeKind::Done:
      return kExitOk;
    case OutcomeKind::Refused:
    case OutcomeKind::Mismatch:
    case OutcomeKind::Declined:
    case OutcomeKind::Cancelled:
      return kExitFailed;
    case OutcomeKind::ReceiveError:
    case OutcomeKind::NoResponse:
    case OutcomeKind::Unsupported:
    case OutcomeKind::ResetFailed:
    case OutcomeKind::WrongModel:
    case OutcomeKind::PortError:
      return kExitBoard;
  }
  return kExitBoard;
}

bool OnlyCalibrationNotErased(const BlankDetail& b) {
  return b.calibrationOnly && b.rom && b.eeprom && b.id && b.config;
}

Verdict VerdictFor(const Outcome& outcome) {
  if (!outcome.ok()) return {false, ExitCodeFor(outcome.kind)};
  if (outcome.operation == Operation::BlankCheck && outcome.blank) {
    const BlankDetail& b = outcome.blank.value();
    if (!(b.rom && b.eeprom && b.id && b.config)) return {false, kExitFailed};
  }
  return {true, kExitOk};
}

Verdict VerdictWithoutOutcome() { return {false, kExitBoard}; }

Verdict AutoProgramVerdict(int chipsPassed, int chipsFailed, const Outcome& end) {
  if (chipsFailed > 0) return {false, kExitFailed};
  if (chipsPassed > 0) return {true, kExitOk};
  const int code = ExitCodeFor(end.kind);
  return {code == kExitOk, code};
}

std::optional<std::string> KeptCalibrationNote(const Outcome& outcome, bool calibrationDeclined) {
  if (outcome.operation != Operation::Program) return std::nullopt;
  const bool declined = outcome.kind == OutcomeKind::Declined && calibrationDeclined;
  if (!outcome.calibrationFromChip && !declined) return std::nullopt;
  std::string text = "Chip calibration kept";
  if (outcome.calibrationBefore && outcome.calibrationBefore->oscal)
    text += ": 0x" + HexN(static_cast<unsigned>(*outcome.calibrationBefore->oscal) & 0xFFu, 2);
  if (declined) text += " (not programmed)";
  return text;
}

}  // namespace burnwell

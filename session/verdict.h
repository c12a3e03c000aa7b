#pragma once
// Whether a board command passed, and the exit code that says so. Every
// front (the command line for one board or several, the Production window,
// the production log) takes pass/fail and the exit code from here, from the
// typed outcome and never from its texts.
#include <optional>
#include <string>

#include "protocol/outcome.h"

namespace burnwell {

enum ExitCode : int {
  kExitOk = 0,      // success
  kExitFailed = 1,  // the operation reported a failure, or a question stopped it
  kExitUsage = 2,   // bad input or usage: nothing was sent
  kExitBoard = 3,   // board or port failure
};

struct Verdict {
  bool passed = false;
  int exitCode = kExitBoard;
  friend bool operator==(const Verdict&, const Verdict&) = default;
};

// The exit code of an operation that ended in `kind`: 0 done; 1 the
// operation failed or was stopped (refused, mismatch, declined, cancelled);
// 3 the board or the port failed.
int ExitCodeFor(OutcomeKind kind);

// How a board command that ended in `outcome` is judged. A blank check that
// ran to its end passes only when every area reads erased; a chip erased but
// for its factory calibration word counts as blank.
Verdict VerdictFor(const Outcome& outcome);

// A command that ended without any outcome (the program was closed under it).
Verdict VerdictWithoutOutcome();

// The Auto Program loop of one board: it failed when a chip failed, passed
// when chips passed; a loop that saw no chip is judged by how it ended (`end`).
Verdict AutoProgramVerdict(int chipsPassed, int chipsFailed, const Outcome& end);

// The status line after a program run that kept the chip's calibration
// ("Chip calibration kept: 0x80"), or that stopped because the user kept it
// (`calibrationDeclined`: the calibration question was answered other than
// Yes; " (not programmed)" then); nothing for other runs.
std::optional<std::string> KeptCalibrationNote(const Outcome& outcome, bool calibrationDeclined);

// The chip is erased but for its factory calibration word.
bool OnlyCalibrationNotErased(const BlankDetail& blank);

}  // namespace burnwell

// burnwell-cli --json for the board commands: the session's last outcome as
// one object on standard output.
#include <iostream>

#include "app/cli/cli.h"
#include "app/cli/cli_json.h"

namespace burnwell::cli {

void PrintOutcomeJson(Session& s, int exitCode) {
  const Controller& c = s.controller();
  JsonRun run;
  run.command = s.opt.command;
  run.port = s.opt.port;
  run.boardModel = c.App.BoardModel;
  run.chip = c.View.chipIndex >= 0 ? c.Chip.ChipName : "";
  run.exitCode = exitCode;
  run.outcome = c.LastOutcome;
  if (!run.outcome) {
    // The port did not open: the only way a board command ends without an outcome
    // (a usage error prints no object).
    run.fallbackKind = OutcomeKind::PortError;
    for (const auto& m : s.shown()) run.fallbackMessages.push_back(m.text);
  }
  run.fuseDifferences = s.fuseDifferences;
  std::cout << OutcomeJson(run) << "\n" << std::flush;
}

}  // namespace burnwell::cli

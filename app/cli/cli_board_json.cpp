// burnwell-cli --json for the board commands: the session's last outcome as
// one object on standard output.
#include <iostream>

#include "app/cli/cli.h"
#include "app/cli/cli_json.h"
#include "fuses/fuse_diff.h"
#include "image/image_dump.h"
#include "serial/board_identity.h"

namespace burnwell::cli {

void PrintOutcomeJson(Session& s, int exitCode) {
  const Controller& c = s.controller();
  JsonRun run;
  run.command = s.opt.command;
  run.port = s.opt.port;
  run.board = ports::MachineBoardIdentities({s.opt.port}).front();
  run.boardModel = c.app().BoardModel;
  run.chip = c.view().chipIndex >= 0 ? c.chip().ChipName : "";
  run.exitCode = exitCode;
  run.outcome = c.lastOutcome();
  if (!run.outcome) {
    // The port did not open: the only way a board command ends without an outcome
    // (a usage error prints no object).
    run.fallbackKind = OutcomeKind::PortError;
    for (const auto& m : s.shown()) run.fallbackMessages.push_back(m.text);
  }
  if (run.outcome && run.outcome->kind == OutcomeKind::Refused && run.outcome->messages.empty()) {
    // Refused by the program's own checks: the messages it showed for the command.
    for (size_t i = s.shownAtCommand; i < s.shown().size(); ++i) run.outcome->messages.push_back(s.shown()[i].text);
  }
  if (run.outcome && run.outcome->mismatch && run.outcome->mismatch->area == MemoryArea::Config)
    run.fuseDifferences =
        FuseMismatchNames(c.chip(), c.image().FuseWords, run.outcome->mismatch->address, run.outcome->mismatch->actual);
  if (!c.image().empty()) run.checksumJson = ChecksumJson(c.files().CurrentChecksum());
  if (!s.opt.jobName.empty())
    run.jobJson = "{\"name\": " + JsonString(s.opt.jobName) + ", \"sha256\": " + JsonString(s.opt.jobSha256) + "}";
  if (c.production().keptEeprom()) run.eepromKeptJson = JsonString(*c.production().keptEeprom());
  std::cout << OutcomeJson(run) << "\n" << std::flush;
}

void PrintOutcomeText(Session& s) {
  const Controller& c = s.controller();
  std::string text;
  if (c.lastOutcome()) {
    text = c.lastOutcome()->conclusion;
    if (text.empty() && !c.lastOutcome()->messages.empty()) text = c.lastOutcome()->messages.back();
  } else if (!s.shown().empty()) {
    text = s.shown().back().text;
  }
  for (auto& ch : text)
    if (ch == '\r') ch = '\n';
  if (!text.empty()) std::cout << text << "\n" << std::flush;
}

}  // namespace burnwell::cli

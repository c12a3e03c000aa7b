// burnwell-cli --json for the board commands: the session's last outcome as
// one object on standard output.
#include <iostream>

#include "cli/cli.h"
#include "cli/cli_json.h"
#include "base/json_writer.h"
#include "session/questions.h"
#include "image/image_dump.h"
#include "serial/board_identity.h"

namespace burnwell::cli {

JsonRun OutcomeRunOf(const Session& s, int exitCode) {
  const ChipBench& b = s.bench();
  JsonRun run;
  run.command = s.opt.command;
  run.port = s.opt.port;
  run.board = ports::MachineBoardIdentities({s.opt.port}).front();
  run.boardModel = b.settings.boardModel;
  run.chip = b.chipSelected() ? b.chip().ChipName : "";
  run.exitCode = exitCode;
  run.outcome = s.lastOutcome;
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
  if (run.outcome) run.fuseDifferences = ConfigMismatchLines(*run.outcome, b.chip(), b.image().FuseWords);
  if (!b.image().empty()) {
    const ImageChecksum sum = b.checksum();
    run.checksumJson = ChecksumJson(sum);
    if (sum.ok()) run.checksumDocumentJson = JsonString(sum.document);
    run.checksumSourceJson = ChecksumSourceJson(sum);
  }
  if (!s.opt.jobName.empty())
    run.jobJson = "{\"name\": " + JsonString(s.opt.jobName) + ", \"sha256\": " + JsonString(s.opt.jobSha256) + "}";
  if (s.keptEeprom) run.eepromKeptJson = JsonString(*s.keptEeprom);
  run.beyondJson = BeyondJson(b.document().Beyond());
  run.warnings = b.document().WarningTexts();
  return run;
}

void PrintOutcomeJson(const Session& s, int exitCode) { std::cout << OutcomeJson(OutcomeRunOf(s, exitCode)) << "\n" << std::flush; }

void PrintOutcomeText(const Session& s) {
  std::string text;
  if (s.lastOutcome) {
    text = s.lastOutcome->conclusion;
    if (text.empty() && !s.lastOutcome->messages.empty()) text = s.lastOutcome->messages.back();
  } else if (!s.shown().empty()) {
    text = s.shown().back().text;
  }
  text = MessageText(text);
  if (!text.empty()) std::cout << text << "\n" << std::flush;
}

}  // namespace burnwell::cli

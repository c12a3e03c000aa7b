// burnwell-cli board commands: program, verify, read, blank, erase, chip-id,
// protocol, reset and the debug vector, each the window's command run to its
// end. The exit code follows how the engine concluded the operation.
#include <iostream>
#include <string>

#include "app/cli/cli.h"
#include "session/verdict.h"
#include "app/cli/cli_host.h"
#include "app/cli/cli_json.h"

namespace burnwell::cli {

namespace {

int ExitFor(Session& s) {
  const Controller& c = s.controller();
  // No outcome: the run ended without one (the window was closed under it).
  return (c.lastOutcome() ? VerdictFor(*c.lastOutcome()) : VerdictWithoutOutcome()).exitCode;
}

// A line of the command's own text: on standard output, or on standard error
// when standard output carries the --json object.
void Say(Session& s, const std::string& line) {
  if (s.opt.json) std::cerr << line << "\n" << std::flush;
  else s.out(line);
}

int RunAndWait(Session& s, void (Controller::*command)()) {
  (s.controller().*command)();
  s.waitIdle();
  return ExitFor(s);
}

int RunAndWait(Session& s, void (DebugVectorPresenter::*command)()) {
  (s.controller().debugVector().*command)();
  s.waitIdle();
  return ExitFor(s);
}

CliOperator* OperatorOf(Session& s) { return dynamic_cast<CliOperator*>(&s.controller().context().Op); }

// The arguments were checked and the files loaded before the board was
// contacted (CheckBeforeBoard).
int RunProgram(Session& s) {
  const int rc = RunAndWait(s, &Controller::ProgButtClick);
  // A job's "full" verify policy: the whole chip compared after programming.
  if (rc != kExitOk || !s.opt.fullVerify) return rc;
  return RunAndWait(s, &Controller::VerfButtClick);
}
int RunVerify(Session& s) { return RunAndWait(s, &Controller::VerfButtClick); }

int RunRead(Session& s) {
  const int rc = RunAndWait(s, &Controller::ReadButtClick);
  if (rc != kExitOk) return rc;
  Controller& c = s.controller();
  Say(s, "Read " + std::to_string(c.image().RomWords.size()) + " program words, " +
        std::to_string(c.image().EepromBytes.size()) + " EEPROM bytes, ID " + c.image().IdDigits);
  if (!s.opt.output.empty() && !c.files().SaveHexFile(s.opt.output)) return kExitFailed;
  return kExitOk;
}

int RunBlank(Session& s) {
  // A flash chip offers the erase choice: take "Erase Check".
  if (CliOperator* op = OperatorOf(s)) op->eraseDialogResult = true;
  const int rc = RunAndWait(s, &Controller::BlankButtClick);
  const auto& blank = s.controller().lastOutcome() ? s.controller().lastOutcome()->blank : std::nullopt;
  if (rc == kExitOk && blank && OnlyCalibrationNotErased(*blank) && s.opt.verbosity > 0)
    Say(s, "The chip is blank except for its factory calibration.");
  return rc;
}

int RunErase(Session& s) {
  // The Blank command with "Erase Chip" chosen in the erase choice dialog.
  if (CliOperator* op = OperatorOf(s)) {
    op->eraseDialogResult = true;
    op->eraseChip = true;
  }
  return RunAndWait(s, &Controller::BlankButtClick);
}

int RunChipId(Session& s) { return RunAndWait(s, &Controller::ReadChipID1Click); }
int RunProtocol(Session& s) { return RunAndWait(s, &Controller::Version1Click); }
int RunReset(Session& s) { return RunAndWait(s, &Controller::Reset1Click); }
int RunDebugRead(Session& s) { return RunAndWait(s, &DebugVectorPresenter::ReadDebugClick); }

int RunDebugWrite(Session& s) {
  // Debug.address was set from the checked argument.
  if (CliOperator* op = OperatorOf(s)) op->debugDialogResult = true;
  return RunAndWait(s, &DebugVectorPresenter::WriteDebugClick);
}

const Registration kProgram{{"program", "program FILE... [--yes] [--ignore-blank] [--no-verify]",
                             "program the chip with HEX files (blank check, erase when agreed or when only the factory calibration is there, verify)", RunProgram,
                             Needs::Board}};
const Registration kVerify{{"verify", "verify FILE...", "compare the chip with HEX files", RunVerify, Needs::Board}};
const Registration kRead{{"read", "read [-o OUT.hex]", "read the chip; save it with -o", RunRead, Needs::Board}};
const Registration kBlank{{"blank", "blank", "blank-check the chip (exit 1 when not blank; a factory calibration word alone counts as blank)", RunBlank, Needs::Board}};
const Registration kErase{{"erase", "erase [--yes]", "erase a flash chip, keeping its calibration", RunErase,
                           Needs::Board}};
const Registration kChipId{{"chip-id", "chip-id", "read the chip's ID and revision", RunChipId, Needs::Board}};
const Registration kProtocol{{"protocol", "protocol", "ask the board for its protocol name", RunProtocol,
                              Needs::Board}};
const Registration kReset{{"reset", "reset", "reset the board and wait for its identification", RunReset,
                           Needs::Board}};
const Registration kDebugRead{{"debug-read", "debug-read", "read the debug vector of an 18F chip", RunDebugRead,
                               Needs::Board}};
const Registration kDebugWrite{{"debug-write", "debug-write [0x]ADDR [--yes]",
                                "write a GOTO ADDR into the debug vector of an 18F chip", RunDebugWrite,
                                Needs::Board}};

}  // namespace

}  // namespace burnwell::cli

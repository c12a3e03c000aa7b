// burnwell-cli board commands on one board: program, verify, read, blank,
// erase, chip-id, protocol, reset and the debug vector, each run to its end
// on the board's session after the checks every front makes
// (session/questions.h). The exit code follows the verdict on the outcome.
#include <iostream>
#include <string>

#include "cli/cli.h"
#include "cli/cli_board_host.h"
#include "cli/cli_json.h"
#include "fuses/debug_vector.h"
#include "session/questions.h"
#include "session/verdict.h"

namespace burnwell::cli {

namespace {

BoardHost& Host(Session& s) { return static_cast<BoardHost&>(s); }

int ExitFor(const Session& s) {
  // No outcome: the run ended without one.
  return (s.lastOutcome ? VerdictFor(*s.lastOutcome) : VerdictWithoutOutcome()).exitCode;
}

// A line of the command's own text: on standard output, or on standard error
// when standard output carries the --json object.
void Say(Session& s, const std::string& line) {
  if (s.opt.json) std::cerr << line << "\n" << std::flush;
  else s.out(line);
}

// The checks of `op` before anything is sent, answered on the command line.
// False (refused) when they stop it.
bool CheckFirst(BoardHost& h, Operation op, Operation refusedAs) {
  ChipBench& b = h.bench();
  PreStartFront front;
  front.ask = [&h](const Question& q) { return h.printer().ask(q); };
  // There is no fuse editor without a window: the fuses stay as they are.
  front.imageChanged = [&b] { b.imageChanged(); };
  front.chipCalibrationKept = b.settings.calInsertStyle == 1;
  if (const auto stop = CheckBeforeStart(op, b.chip(), b.image(), front)) {
    h.refuse(refusedAs, *stop);
    return false;
  }
  return true;
}

// Starts `op` on the session and waits for its end; the exit code.
int StartAndWait(BoardHost& h, Operation op) {
  h.start(op, [op](BoardSession& session) { return session.begin(op); });
  h.waitIdle();
  return ExitFor(h);
}

int Program(BoardHost& h) {
  if (!h.beginCommand(Operation::Program, true)) return ExitFor(h);
  if (!CheckFirst(h, Operation::Program, Operation::Program)) return ExitFor(h);
  ChipBench& b = h.bench();
  h.printer().progressMax(b.chip().ROMsize);
  h.keptEeprom.reset();
  if (b.keepEeprom && b.chip().EEPROMsize > 0) {
    h.printer().status("Reading the chip's EEPROM to keep it...");
    h.start(Operation::Read, [](BoardSession& session) { return session.beginProgramKeepingEeprom(); });
    h.waitIdle();
    return ExitFor(h);
  }
  return StartAndWait(h, Operation::Program);
}

int Verify(BoardHost& h) {
  if (!h.beginCommand(Operation::Verify, true)) return ExitFor(h);
  if (!CheckFirst(h, Operation::Verify, Operation::Verify)) return ExitFor(h);
  h.printer().progressMax(h.bench().chip().ROMsize);
  return StartAndWait(h, Operation::Verify);
}

// The arguments were checked and the files loaded before the board was
// contacted (CheckBeforeBoard).
int RunProgram(Session& s) {
  const int rc = Program(Host(s));
  // A job's "full" verify policy: the whole chip compared after programming.
  if (rc != kExitOk || !s.opt.fullVerify) return rc;
  return Verify(Host(s));
}

int RunVerify(Session& s) { return Verify(Host(s)); }

int RunRead(Session& s) {
  const int rc = ReadTheChip(Host(s));
  if (rc != kExitOk) return rc;
  const MemoryImage& image = s.bench().image();
  Say(s, "Read " + std::to_string(image.RomWords.size()) + " program words, " +
             std::to_string(image.EepromBytes.size()) + " EEPROM bytes, ID " + image.IdDigits);
  if (!s.opt.output.empty() && !s.bench().save(s.opt.output)) return kExitFailed;
  return kExitOk;
}

int RunBlank(Session& s) {
  BoardHost& h = Host(s);
  if (!h.beginCommand(Operation::BlankCheck, true)) return ExitFor(h);
  h.printer().progressMax(h.bench().chip().ROMsize);
  // A flash chip offers the erase choice: "Erase Check" is taken.
  const int rc = StartAndWait(h, Operation::BlankCheck);
  const auto& blank = s.lastOutcome ? s.lastOutcome->blank : std::nullopt;
  if (rc == kExitOk && blank && OnlyCalibrationNotErased(*blank) && s.opt.verbosity > 0)
    Say(s, "The chip is blank except for its factory calibration.");
  return rc;
}

int RunErase(Session& s) {
  // The Blank command with "Erase Chip" chosen in the erase choice dialog.
  BoardHost& h = Host(s);
  if (!h.beginCommand(Operation::BlankCheck, true)) return ExitFor(h);
  h.printer().progressMax(h.bench().chip().ROMsize);
  if (!CheckFirst(h, Operation::Erase, Operation::Erase)) return ExitFor(h);
  return StartAndWait(h, Operation::Erase);
}

int RunChipId(Session& s) {
  BoardHost& h = Host(s);
  if (!h.beginCommand(Operation::ChipId, true)) return ExitFor(h);
  if (!CheckFirst(h, Operation::ChipId, Operation::ChipId)) return ExitFor(h);
  return StartAndWait(h, Operation::ChipId);
}

int RunProtocol(Session& s) {
  BoardHost& h = Host(s);
  if (!h.beginCommand(Operation::ProtocolQuery, false)) return ExitFor(h);
  return StartAndWait(h, Operation::ProtocolQuery);
}

int RunReset(Session& s) {
  BoardHost& h = Host(s);
  if (!h.beginCommand(Operation::Reset, false)) return ExitFor(h);
  h.start(Operation::Reset, [](BoardSession& session) {
    session.engine().beginReset();
    return true;
  });
  h.waitIdle();
  return ExitFor(h);
}

int RunDebugRead(Session& s) {
  BoardHost& h = Host(s);
  if (!h.beginCommand(Operation::ReadDebug, true)) return ExitFor(h);
  return StartAndWait(h, Operation::ReadDebug);
}

int RunDebugWrite(Session& s) {
  BoardHost& h = Host(s);
  if (!h.beginCommand(Operation::WriteDebug, true)) return ExitFor(h);
  // The debug dialog's edit holds the checked address: upper case, no prefix.
  DebugVectorEditor debug;
  std::string digits = s.opt.args.at(0);
  if (digits.size() > 2 && (digits[1] == 'x' || digits[1] == 'X')) digits = digits.substr(2);
  for (char& ch : digits)
    if (ch >= 'a' && ch <= 'f') ch = static_cast<char>(ch - 'a' + 'A');
  debug.address = digits;
  debug.Close();
  if (h.printer().ask(WriteDebugVectorQuestion(debug.display)) != MsgAnswer::Yes) {
    h.refuse(Operation::WriteDebug);
    return ExitFor(h);
  }
  const std::array<uint8_t, 3> bytes{debug.bytes[0], debug.bytes[1], debug.bytes[2]};
  h.start(Operation::WriteDebug, [&bytes](BoardSession& session) {
    return session.engine().beginWriteDebug(session.chip(), session.chipName(), bytes);
  });
  h.waitIdle();
  return ExitFor(h);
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

int ReadTheChip(BoardHost& h) {
  if (!h.beginCommand(Operation::Read, true)) return ExitFor(h);
  ChipBench& b = h.bench();
  if (b.image().DataChanged) {
    // Unsaved changes cannot be saved without a window: the read stops.
    h.printer().ask(DataChangedQuestion());
    h.refuse(Operation::Read);
    return ExitFor(h);
  }
  b.resetImage();
  h.printer().progressMax(b.chip().ROMsize);
  return StartAndWait(h, Operation::Read);
}

}  // namespace burnwell::cli

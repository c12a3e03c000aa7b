#pragma once
// The machine-readable end of a board command (burnwell-cli --json): one JSON
// object built from the operation's typed outcome, never from message texts.
// The schema is described in doc/json-outcomes.md; kJsonOutcomeVersion
// changes whenever a key changes meaning or goes away.
#include <optional>
#include <string>
#include <vector>

#include "image/memory_image.h"
#include "protocol/outcome.h"

namespace burnwell::cli {

inline constexpr int kJsonOutcomeVersion = 1;

struct JsonRun {
  std::string command;  // the command as typed ("program", "chip-id", ...)
  std::string port;     // --port as given
  std::string board;    // the board's stable identity (serial/board_identity.h); "" unknown
  int boardModel = -1;  // the selected model; the outcome's own model wins where it has one
  std::string chip;     // the selected chip, "" when none
  int exitCode = 0;
  // The board command's outcome. Absent when the run ended without one (the
  // port did not open): `fallbackKind` and `fallbackMessages` stand in then.
  std::optional<Outcome> outcome;
  OutcomeKind fallbackKind = OutcomeKind::PortError;
  std::vector<std::string> fallbackMessages;
  // Fuse options whose selection differs ("Watchdog Timer: file Disabled, chip Enabled").
  std::vector<std::string> fuseDifferences;
  // The image checksum of what was programmed, verified or read, as a JSON
  // value ("\"19FF\"" or null).
  std::string checksumJson = "null";
  // Its programming guide and source ("\"table\"" or "\"rule\""), JSON values.
  std::string checksumDocumentJson = "null";
  std::string checksumSourceJson = "null";
  // Production job and keep-EEPROM facts, as JSON values (null when none).
  std::string jobJson = "null";
  std::string eepromKeptJson = "null";
  // What the loaded HEX files hold beyond the chip (a JSON object or null)
  // and their warnings.
  std::string beyondJson = "null";
  std::vector<std::string> warnings;
};



// The object on one line, without a line break.
std::string OutcomeJson(const JsonRun& run);
// `beyond` as JSON: null, or {"program": {"first": N, "last": N}, "eeprom":
// {...}} with the areas that have data beyond the chip.
std::string BeyondJson(const HexBeyond& beyond);

}  // namespace burnwell::cli

namespace burnwell::cli {

class Session;

// What the --json object of a board command that ended with `exitCode` says.
JsonRun OutcomeRunOf(const Session& s, int exitCode);
// Prints it.
void PrintOutcomeJson(const Session& s, int exitCode);
// -q: the text that concluded the board command (or the last message shown).
void PrintOutcomeText(const Session& s);

}  // namespace burnwell::cli

#pragma once
// How one board operation ended, as data. Exit codes, JSON, logs and the
// window's boxes read this; none of them looks at the message texts.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace burnwell {

enum class Operation {
  None,
  Program,
  Verify,
  Read,
  BlankCheck,
  Erase,
  ChipId,
  ReadCalibration,
  WriteDebug,
  ReadDebug,
  ProtocolQuery,
  Reset,        // the reset line pulsed; the board must identify itself
  AutoProgram,  // the chip insertion/removal loop between programming runs
};

enum class OutcomeKind {
  Done,          // ended as intended (completion, data verified, board connected...)
  Refused,       // stopped before anything was sent (guard, question, nothing to do)
  Mismatch,      // data read back differs, or the board reported a bad word
  Declined,      // the user stopped it at a question after it had started
  Cancelled,     // Cancel during a stream, or the loop switched off
  ReceiveError,  // an unexpected reply
  NoResponse,    // silence after the probe
  Unsupported,   // the firmware answered the probe with "??"
  ResetFailed,   // the board did not identify itself after a reset
  WrongModel,    // the board is another model than the one selected
  PortError,     // the port could not be opened, or went away
};

enum class MemoryArea { Rom, Eeprom, Id, Config, Calibration };

struct MismatchDetail {
  MemoryArea area = MemoryArea::Rom;
  long address = 0;  // word address (ROM, configuration), byte offset (EEPROM), digit index (ID)
  long expected = 0;
  long actual = 0;
};

struct ChipIdentity {
  int deviceId = 0;  // the device ID bits of the chip word
  int revision = 0;
};

struct BlankDetail {  // true where the area reads erased
  bool rom = true;
  bool eeprom = true;
  bool id = true;
  bool config = true;
  bool calibrationOnly = false;  // ROM erased but for the factory calibration word
};

struct CalibrationWords {
  std::optional<int> oscal;    // the calibration word's low byte
  std::optional<int> bandgap;  // the bandgap bits (0..3) of configuration word 1
};

struct Outcome {
  Operation operation = Operation::None;
  OutcomeKind kind = OutcomeKind::Done;
  std::vector<std::string> messages;  // the exact texts shown, in order
  std::string conclusion;             // the text that concluded it, "" when none
  std::optional<MismatchDetail> mismatch;
  std::optional<ChipIdentity> chip;
  std::optional<BlankDetail> blank;
  std::optional<CalibrationWords> calibrationBefore;  // as the handshake read it
  std::optional<CalibrationWords> calibrationAfter;   // as written (program, erase)
  bool calibrationFromChip = false;  // the image's calibration was replaced by the chip's
  // The run ended done after the program memory (the EEPROM of a chip
  // without any) was read back and matched the image, to its last word.
  bool verified = false;
  // A command that changes the chip (erase, program memory, EEPROM, ID and
  // configuration, calibration, debug vector) was sent: the chip may hold
  // part of the image, whatever the outcome says.
  bool written = false;
  int boardModel = -1;               // the model the board reported, -1 when none
  long long durationMs = 0;
  size_t bytesSent = 0;
  size_t bytesReceived = 0;

  bool ok() const { return kind == OutcomeKind::Done; }
};

const char* OperationName(Operation op);  // "program", "verify", ...
const char* OutcomeKindName(OutcomeKind kind);  // "done", "mismatch", ...
const char* MemoryAreaName(MemoryArea area);    // "rom", "eeprom", ...

}  // namespace burnwell

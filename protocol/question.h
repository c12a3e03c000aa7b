#pragma once
// A box for the user: its kind, its buttons and the answer.
#include <string>

namespace burnwell {

enum class MsgKind { Information, Error, Confirmation };
enum class MsgButtons { Ok, YesNo, YesNoCancel };
enum class MsgAnswer { Ok, Yes, No, Cancel };

// Which box it is, so that a front can decide on it without reading its text.
enum class QuestionId {
  Notice,              // an OK box: a result, an error or an instruction
  UnrecognisedChip,    // the chip's device ID is not the selected chip's: continue anyway?
  CalibrationDiffers,  // the file's calibration differs from the chip's: which to use?
  ProgramNotBlank,     // the blank check before programming found data: (erase and) program anyway?
  CodeProtection,      // the chip's code protection cannot be erased: program anyway?
  ErasedFuses,         // the fuses are at their erased values: edit them before programming?
  CalibrationWordOdd,  // the calibration word is missing or not in its instruction form: put it right?
  EraseChip,           // erase the whole chip?
  DataChanged,         // the image has unsaved changes: save them before reading?
  WriteDebugVector,    // write the debug vector?
  DataBeyondChip,      // the HEX files hold data the chip has no room for: program the rest?
};

struct Question {
  MsgKind kind = MsgKind::Information;
  MsgButtons buttons = MsgButtons::Ok;
  std::string text;  // lines separated by '\r'
  QuestionId id = QuestionId::Notice;
  // The calibration-form question of a run that replaces the image's
  // calibration word with the chip's own: its answer cannot harm the chip.
  bool chipCalibrationKept = false;
};

}  // namespace burnwell

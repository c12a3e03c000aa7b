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
};

struct Question {
  MsgKind kind = MsgKind::Information;
  MsgButtons buttons = MsgButtons::Ok;
  std::string text;  // lines separated by '\r'
  QuestionId id = QuestionId::Notice;
};

}  // namespace burnwell

#pragma once
// The questions and notices a board command shows before it sends anything,
// each with its QuestionId and its exact text, and the checks that decide
// whether a command may start. The window, the command line, gang runs and
// the Production window all ask these; how each one answers is the consent
// table's business (session/consent.h).
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "chips/chip_definition.h"
#include "fuses/fuse_model.h"
#include "image/memory_image.h"
#include "protocol/outcome.h"
#include "protocol/question.h"

namespace burnwell {

// The exact texts.
inline constexpr const char* kNothingToProgram = "Nothing to program";
inline constexpr const char* kNothingToVerify = "Nothing to verify";
inline constexpr const char* kChipIdUnsupported = "Chip ID is not supported for this device.";
inline constexpr const char* kPortProblem = "There appears to be a problem accessing the COM Port";
inline constexpr const char* kSelectProcessor = "Please select a processor";
inline constexpr const char* kPortInactive = "COM port innactive, cannot execute selected function.";

Question NoticeQuestion(MsgKind kind, const std::string& text);
// The chip's code protection cannot be erased (YesNo); only for such chips.
std::optional<Question> CodeProtectionQuestion(const ChipDefinition& chip);
// The image's fuses are at the chip's erased values (YesNoCancel).
std::optional<Question> ErasedFusesQuestion(const ChipDefinition& chip, const MemoryImage& image);
// The image's calibration word is not in its instruction form (YesNoCancel).
std::optional<Question> CalibrationWordQuestion(const ChipDefinition& chip, const MemoryImage& image);
// Puts the calibration word into its instruction form (the Yes to the question above).
void FixCalibrationWord(const ChipDefinition& chip, MemoryImage& image);
Question EraseChipQuestion();
Question DataChangedQuestion();
// `display`: the debug vector's code as the debug dialog shows it.
Question WriteDebugVectorQuestion(const std::string& display);
// The image's HEX files hold data beyond the chip (YesNo); `text` says what
// (BeyondText).
Question DataBeyondChipQuestion(const std::string& text);

// A verify's configuration word mismatch by name: for each option list the
// chip's word changes, "List name: file Option A, chip Option B" (`fileWords`
// with the mismatching word read as the chip's). Empty unless `run` holds a
// mismatch in the configuration words.
std::vector<std::string> ConfigMismatchLines(const Outcome& run, const ChipDefinition& chip,
                                             const FuseWordTable& fileWords);
// The details shown under `question` (one line each): the lines above when it
// is the error box that reports `run`'s configuration mismatch; "" otherwise.
std::string QuestionDetails(const Question& question, const Outcome& run, const ChipDefinition& chip,
                            const FuseWordTable& fileWords);

// The guards every board command passes first, in order: a chip is selected
// (when `needChip`), the port is open. Returns the notice of the first that
// fails, or nothing when the command may go on.
std::optional<Question> CommandGuardNotice(bool needChip, bool chipSelected, bool portActive);
// How a command that stopped before anything was sent ended, with the text
// shown (or none).
Outcome RefusedOutcome(Operation op, const std::string& text = {});

// What a check before a command needs from the front that runs it.
struct PreStartFront {
  // Shows a box (a question or a notice) and returns the answer.
  std::function<MsgAnswer(const Question&)> ask;
  // The user wants to edit the fuses before programming (the fuse editor).
  std::function<void()> editFuses;
  // The image was changed by an answer (the calibration word put right).
  std::function<void()> imageChanged;
  // The run replaces the image's calibration word with the chip's own (the
  // "insert" calibration style).
  bool chipCalibrationKept = false;
};

// The checks `op` makes before anything is sent, with their questions, in
// order. Returns the text that stopped it ("" when a question did), or
// nothing when the command may start. Program, Verify, Erase and ChipId ask;
// the others have nothing to check. Program that may start has the image's
// programming extents set.
std::optional<std::string> CheckBeforeStart(Operation op, const ChipDefinition& chip, MemoryImage& image,
                                            const PreStartFront& front);

}  // namespace burnwell

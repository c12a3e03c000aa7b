#include "session/questions.h"

#include "fuses/calibration.h"
#include "fuses/fuse_diff.h"
#include "fuses/fuse_editor.h"

namespace burnwell {

namespace {

Question Ask(MsgButtons buttons, std::string text, QuestionId id) {
  Question q;
  q.kind = MsgKind::Confirmation;
  q.buttons = buttons;
  q.text = std::move(text);
  q.id = id;
  return q;
}

}  // namespace

Question NoticeQuestion(MsgKind kind, const std::string& text) {
  Question q;
  q.kind = kind;
  q.buttons = MsgButtons::Ok;
  q.text = text;
  q.id = QuestionId::Notice;
  return q;
}

std::optional<Question> CommandGuardNotice(bool needChip, bool chipSelected, bool portActive) {
  if (needChip && !chipSelected) return NoticeQuestion(MsgKind::Information, kSelectProcessor);
  if (!portActive) return NoticeQuestion(MsgKind::Error, kPortInactive);
  return std::nullopt;
}

Outcome RefusedOutcome(Operation op, const std::string& text) {
  Outcome o;
  o.operation = op;
  o.kind = OutcomeKind::Refused;
  o.conclusion = text;
  if (!text.empty()) o.messages.push_back(text);
  return o;
}

std::optional<Question> CodeProtectionQuestion(const ChipDefinition& chip) {
  if (!chip.CPwarn) return std::nullopt;
  return Ask(MsgButtons::YesNo,
             "WARNING!\r\rThis device has code protection that cannot be erased.\rDo you wish to continue?",
             QuestionId::CodeProtection);
}

std::optional<Question> ErasedFusesQuestion(const ChipDefinition& chip, const MemoryImage& image) {
  const int words = chip.FuseCount == 1 ? 1 : chip.FuseCount == 2 ? 2 : 7;
  for (int k = 1; k <= words; ++k)
    if (image.FuseWords[static_cast<size_t>(k)] != chip.FUSEblank[static_cast<size_t>(k)]) return std::nullopt;
  return Ask(MsgButtons::YesNoCancel,
             "The FUSES are set to the default erased values.\r\rDo you wish to edit the fuses before programming?",
             QuestionId::ErasedFuses);
}

std::optional<Question> CalibrationWordQuestion(const ChipDefinition& chip, const MemoryImage& image) {
  if (!chip.CALword) return std::nullopt;
  // Without program words there is no calibration word to put right.
  const int index = CalibrationIndex(chip, image);
  if (index < 0) return std::nullopt;
  const int w = image.RomWords[static_cast<size_t>(index)];
  if (CalibrationWordInForm(w, chip.ROMblank)) return std::nullopt;
  return Ask(MsgButtons::YesNoCancel, OscalFormQuestion(chip.ROMblank, w), QuestionId::CalibrationWordOdd);
}

void FixCalibrationWord(const ChipDefinition& chip, MemoryImage& image) {
  const int index = CalibrationIndex(chip, image);
  if (index < 0) return;
  auto& w = image.RomWords[static_cast<size_t>(index)];
  w = static_cast<uint16_t>(CalibrationWordInFormOf(w, chip.ROMblank));
}

Question EraseChipQuestion() {
  return Ask(MsgButtons::YesNo, "This will totally erase the chip.\r\rDo you wish to continue?",
             QuestionId::EraseChip);
}

Question DataChangedQuestion() {
  return Ask(MsgButtons::YesNoCancel, "Data file has changed.\r\rDo you wish to save it?", QuestionId::DataChanged);
}

Question WriteDebugVectorQuestion(const std::string& display) {
  return Ask(MsgButtons::YesNo,
             "Code to be programmed into debug vector...\r\r" + display + "\r\r" +
                 "To program the DEBUG vector, the DEBUG option must have" + "\r" +
                 "been enabled in the fuses when the 18F452 chip was programmed." + "\r" +
                 "The DEBUG location must be blank." + "\r" + "Code protection must be disabled." + "\r\r" +
                 "Proceed...",
             QuestionId::WriteDebugVector);
}

Question DataBeyondChipQuestion(const std::string& text) {
  return Ask(MsgButtons::YesNo, text + "\r\rThat data cannot be programmed. Program the rest?", QuestionId::DataBeyondChip);
}

std::optional<std::string> CheckBeforeStart(Operation op, const ChipDefinition& chip, MemoryImage& image,
                                            const PreStartFront& front) {
  const auto notice = [&front](const char* text) -> std::optional<std::string> {
    front.ask(NoticeQuestion(MsgKind::Information, text));
    return std::string(text);
  };
  switch (op) {
    case Operation::Program: {
      if (image.empty()) return notice(kNothingToProgram);
      if (const auto q = CodeProtectionQuestion(chip); q && front.ask(*q) != MsgAnswer::Yes) return std::string();
      if (const auto q = ErasedFusesQuestion(chip, image)) {
        const MsgAnswer a = front.ask(*q);
        if (a == MsgAnswer::Cancel) return std::string();
        if (a == MsgAnswer::Yes && front.editFuses) front.editFuses();
      }
      if (auto q = CalibrationWordQuestion(chip, image)) {
        q->chipCalibrationKept = front.chipCalibrationKept;
        const MsgAnswer a = front.ask(*q);
        if (a == MsgAnswer::Cancel) return std::string();
        if (a == MsgAnswer::Yes) {
          FixCalibrationWord(chip, image);
          if (front.imageChanged) front.imageChanged();
        }
      }
      // What the run programs: the image up to its last word that is not blank.
      const ImageExtents ext = ComputeProgrammingExtents(image, chip);
      image.RomExtent = ext.rom;
      image.EepromExtent = ext.eeprom;
      return std::nullopt;
    }
    case Operation::Verify:
      if (image.empty()) return notice(kNothingToVerify);
      return std::nullopt;
    case Operation::Erase:
      if (!chip.FlashChip) return std::string();
      if (front.ask(EraseChipQuestion()) != MsgAnswer::Yes) return std::string();
      return std::nullopt;
    case Operation::ChipId:
      if (chip.ChipID == 0xFFFF || chip.CoreType == BIT12_A) return notice(kChipIdUnsupported);
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

std::vector<std::string> ConfigMismatchLines(const Outcome& run, const ChipDefinition& chip,
                                             const FuseWordTable& fileWords) {
  if (!run.mismatch || run.mismatch->area != MemoryArea::Config) return {};
  return FuseMismatchNames(chip, fileWords, run.mismatch->address, run.mismatch->actual);
}

std::string QuestionDetails(const Question& question, const Outcome& run, const ChipDefinition& chip,
                            const FuseWordTable& fileWords) {
  // The error box that concludes the run is the one that reports its mismatch.
  if (question.kind != MsgKind::Error || run.kind != OutcomeKind::Mismatch || question.text != run.conclusion) return {};
  std::string details;
  for (const auto& line : ConfigMismatchLines(run, chip, fileWords)) details += line + "\n";
  return details;
}

}  // namespace burnwell

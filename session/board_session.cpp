#include "session/board_session.h"

#include <utility>

namespace burnwell {

struct BoardSession::KeepRun {
  MemoryImage fileImage;  // what the run programs, but for the EEPROM
  MemoryImage read;       // the chip's EEPROM as read
  std::vector<size_t> fromImage;  // EEPROM addresses the image keeps
  bool readDone = false;
};

BoardSession::BoardSession(BoardLink& link, Clock& clock, BoardSessionListener& listener, RunMode mode)
    : m_listener(listener),
      m_mode(mode),
      m_engine(link, clock, *this),
      m_keepNext(clock.createTimer([this] { programKeptImage(); }, true)) {}

BoardSession::~BoardSession() = default;

void BoardSession::setSettings(const RunSettings& settings) {
  m_engine.setSettings(EngineSettingsFor(settings, m_mode));
}

void BoardSession::selectChip(const ChipDefinition& chip, std::string name) {
  m_chip = chip;
  m_chipName = std::move(name);
}

std::optional<std::string> BoardSession::checkBeforeStart(Operation op, const PreStartFront& front) {
  return CheckBeforeStart(op, m_chip, *m_image, front);
}

bool BoardSession::begin(Operation op) {
  Engine& e = m_engine;
  switch (op) {
    case Operation::Program: return e.beginProgram(m_chip, m_chipName, *m_image);
    case Operation::Verify: return e.beginVerify(m_chip, m_chipName, *m_image);
    case Operation::Read: return e.beginRead(m_chip, m_chipName, *m_image);
    case Operation::BlankCheck: return e.beginBlankCheck(m_chip, m_chipName);
    case Operation::Erase: return e.beginErase(m_chip, m_chipName);
    case Operation::ChipId: return e.beginChipId(m_chip, m_chipName);
    case Operation::ReadCalibration: return e.beginReadCalibration(m_chip, m_chipName);
    case Operation::ReadDebug: return e.beginReadDebug(m_chip, m_chipName);
    case Operation::ProtocolQuery: return e.beginProtocolQuery();
    case Operation::AutoProgram: return e.beginAutoProgram();
    default: return false;
  }
}

bool BoardSession::beginProgramKeepingEeprom(std::vector<size_t> fromImage) {
  m_keptEeprom.reset();
  m_keep = std::make_unique<KeepRun>();
  m_keep->fileImage = *m_image;
  m_keep->fromImage = std::move(fromImage);
  ResetImageData(m_keep->read, m_chip, false, true);
  if (m_engine.beginRead(m_chip, m_chipName, m_keep->read)) return true;
  m_keep.reset();
  return false;
}

void BoardSession::engineOutcome(const Outcome& outcome) {
  if (!m_keep || m_keep->readDone || outcome.operation != Operation::Read) {
    m_listener.engineOutcome(outcome);
    return;
  }
  if (!outcome.ok()) {
    // Fail-safe: without the chip's EEPROM nothing is written to the chip.
    m_keep.reset();
    Outcome failed = outcome;
    failed.operation = Operation::Program;
    failed.messages.push_back(kKeepEepromNotRead);
    failed.conclusion = kKeepEepromNotRead;
    m_listener.engineOutcome(failed);
    return;
  }
  // The programming starts once the engine has come back from the read.
  m_keep->readDone = true;
  m_keepNext->start(0);
}

void BoardSession::programKeptImage() {
  if (!m_keep) return;
  const std::unique_ptr<KeepRun> keep = std::move(m_keep);
  *m_image = WithChipEeprom(keep->fileImage, m_chip, keep->read.EepromBytes, keep->fromImage);
  m_listener.engineImageChanged(false);
  // The bar spans the program memory again, as at the start of any program run.
  m_listener.engineProgressMax(m_chip.ROMsize);
  if (!m_engine.beginProgram(m_chip, m_chipName, *m_image)) {
    Outcome o;  // the port went away between the steps
    o.operation = Operation::Program;
    o.kind = OutcomeKind::PortError;
    m_listener.engineOutcome(o);
    return;
  }
  m_keptEeprom = KeptEepromText(keep->read.EepromBytes, keep->fromImage);
}

void BoardSession::engineQuestion(const Question& question) {
  const auto answer = ConsentAnswer(question, m_mode, m_agreed, m_engine.runOutcome());
  if (!answer) {
    m_listener.engineQuestion(question);
    return;
  }
  m_listener.sessionAnswered(question, *answer);
  m_engine.answer(*answer);
}

}  // namespace burnwell

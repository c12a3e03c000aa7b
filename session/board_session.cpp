#include "session/board_session.h"

#include <utility>

namespace burnwell {

BoardSession::BoardSession(BoardLink& link, Clock& clock, BoardSessionListener& listener, RunMode mode)
    : m_listener(listener), m_mode(mode), m_engine(link, clock, *this) {}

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

// Engine: Read Chip Info, the calibration read, the debug vector and the
// Auto Program loop. The first two need nothing beyond the handshake, which
// has already fetched the configuration block; the debug vector of 18F chips
// has its own states; the loop waits for a chip, hands it to a programming
// run and waits for its removal.
#include <string>

#include "base/hex_text.h"
#include "protocol/board_commands.h"
#include "protocol/engine.h"
#include "protocol/engine_states.h"

namespace burnwell {

using namespace board;

namespace {
constexpr int kSettleMs = 200;  // a chip just inserted or removed settles in the socket
}

bool Engine::beginChipId(const ChipDefinition& chip, const std::string& chipName) {
  if (!beginOperation(Operation::ChipId, chip, chipName, nullptr, State::None)) return false;
  m_chipIdRequest = true;
  return true;
}

bool Engine::beginReadCalibration(const ChipDefinition& chip, const std::string& chipName) {
  if (!beginOperation(Operation::ReadCalibration, chip, chipName, nullptr, State::None)) return false;
  m_chipIdRequest = false;
  return true;
}

bool Engine::beginWriteDebug(const ChipDefinition& chip, const std::string& chipName,
                             const std::array<uint8_t, 3>& bytes) {
  if (!beginOperation(Operation::WriteDebug, chip, chipName, nullptr, State::WriteDebugVoltages)) return false;
  m_debugBytes = bytes;
  return true;
}

bool Engine::beginReadDebug(const ChipDefinition& chip, const std::string& chipName) {
  return beginOperation(Operation::ReadDebug, chip, chipName, nullptr, State::ReadDebugVoltages);
}

void Engine::reportChipIdentity(int chipWord) {
  leaveCommandMode();
  stopWatchdog();
  if (m_chipIdRequest) {
    const int revision = chipWord & 0x1F;
    const int device = chipWord & 0x3FE0;
    // Built by appending: GCC 12 at -O3 misreads "literal" + std::string (-Wrestrict).
    std::string text = "[";
    text += m_chipName;
    text += "]   Version " + std::to_string(revision) + "\r\rChip ID = " + HexN(static_cast<unsigned>(device), 4);
    tell(MsgKind::Information, text, [this] { startWatchdog(); });
    return;
  }
  const int word1 = m_configBlock[11] * 256 + m_configBlock[10];
  m_listener.engineCalibrationRead(HexN(m_configBlock[24], 2), std::string(1, (word1 & 0x2000) ? '1' : '0') +
                                                                   ((word1 & 0x1000) ? '1' : '0'));
  startWatchdog();
}

bool Engine::beginAutoProgram() {
  if (busy() || !m_link.Active()) return false;
  openRun(Operation::AutoProgram);
  m_autoProgram = true;
  m_listener.engineBusy();
  m_resetPending = false;  // a board exchange: silence gets the probe
  send({kEnterCommandMode, kWaitForInsertion});
  m_state = State::AutoInsertionAck;
  startWatchdog();
  return true;
}

void Engine::chipInfoStep(int length) {
  switch (m_state) {
    case State::WriteDebugVoltages:
      if (!expect("V")) break;
      setStatus("QBasic vector write...");
      sendWrite({kWriteDebugVector, m_debugBytes[0], m_debugBytes[1], m_debugBytes[2]});
      m_state = State::WriteDebugResult;
      m_rx.clear();
      break;
    case State::WriteDebugResult: {
      if (length != 1) break;
      const uint8_t b = m_rx[0];
      if (b != 'Y' && b != 'N') {
        m_rxError = true;
        break;
      }
      m_rx.clear();
      sendByte(kVoltagesOff);
      m_state = State::LeaveAfterReply;
      stopWatchdog();
      setStatus("QBasic vector write result...");
      if (b == 'Y') {
        tell(MsgKind::Information, "QBasic Vector programmed", [this] { startWatchdog(); });
      } else {
        note(OutcomeKind::Mismatch, "ERROR: QBasic Vector not programmed");
        tell(MsgKind::Error, "ERROR: QBasic Vector not programmed", [this] { startWatchdog(); });
      }
      break;
    }
    case State::ReadDebugVoltages:
      if (!expect("V")) break;
      setStatus("QBasic vector read...");
      sendByte(kReadDebugVector);
      m_state = State::ReadDebugResult;
      m_rx.clear();
      break;
    case State::ReadDebugResult: {
      if (length != 4) break;
      std::string text = "Debug Vector\r\r0x";
      for (size_t i = 0; i < 4; ++i) {
        text += ' ';
        text += HexN(m_rx[i], 2);
      }
      m_rx.clear();
      sendByte(kVoltagesOff);
      m_state = State::LeaveAfterReply;
      stopWatchdog();
      setStatus("QBasic vector read result...");
      tell(MsgKind::Information, text, [this] { startWatchdog(); });
      break;
    }
    default:
      break;  // not this step's state: the dispatch never sends it here
  }
}

void Engine::autoProgramStep(int /*length*/) {
  switch (m_state) {
    case State::AutoInsertionAck:  // the board waits for a chip: no time limit from here on
      if (!expect("PA")) break;
      m_rx.clear();
      m_state = State::AutoAwaitInsertion;
      stopWatchdog();
      setStatus("Waiting for chip insertion...");
      m_listener.engineAutoStatus("Waiting for chip insertion...");
      break;
    case State::AutoAwaitInsertion:  // a chip is in the socket
      if (!expect("Y")) break;
      m_rx.clear();
      stopWatchdog();
      startDelay(kSettleMs, State::AutoChipSettle);
      break;
    case State::AutoRemovalAck:  // the board waits for the chip's removal
      if (!expect("PA")) break;
      m_rx.clear();
      m_state = State::AutoAwaitRemoval;
      stopWatchdog();
      setStatus("Waiting for chip removal...");
      m_listener.engineAutoStatus("Waiting for chip removal...");
      break;
    case State::AutoAwaitRemoval:  // the socket is empty: wait for the next chip
      if (!expect("Y")) break;
      stopWatchdog();
      m_rx.clear();
      startDelay(kSettleMs, State::AutoRemovalSettle);
      break;
    default:
      break;  // not this step's state: the dispatch never sends it here
  }
}

// ---- Names ------------------------------------------------------------------------

const char* OperationName(Operation op) {
  switch (op) {
    case Operation::None: return "none";
    case Operation::Program: return "program";
    case Operation::Verify: return "verify";
    case Operation::Read: return "read";
    case Operation::BlankCheck: return "blank";
    case Operation::Erase: return "erase";
    case Operation::ChipId: return "chip-id";
    case Operation::ReadCalibration: return "read-calibration";
    case Operation::WriteDebug: return "debug-write";
    case Operation::ReadDebug: return "debug-read";
    case Operation::ProtocolQuery: return "protocol";
    case Operation::Reset: return "reset";
    case Operation::AutoProgram: return "auto-program";
  }
  return "none";
}

const char* OutcomeKindName(OutcomeKind kind) {
  switch (kind) {
    case OutcomeKind::Done: return "done";
    case OutcomeKind::Refused: return "refused";
    case OutcomeKind::Mismatch: return "mismatch";
    case OutcomeKind::Declined: return "declined";
    case OutcomeKind::Cancelled: return "cancelled";
    case OutcomeKind::ReceiveError: return "receive_error";
    case OutcomeKind::NoResponse: return "no_response";
    case OutcomeKind::Unsupported: return "unsupported";
    case OutcomeKind::ResetFailed: return "reset_failed";
    case OutcomeKind::WrongModel: return "wrong_model";
    case OutcomeKind::PortError: return "port_error";
  }
  return "done";
}

const char* MemoryAreaName(MemoryArea area) {
  switch (area) {
    case MemoryArea::Rom: return "rom";
    case MemoryArea::Eeprom: return "eeprom";
    case MemoryArea::Id: return "id";
    case MemoryArea::Config: return "config";
    case MemoryArea::Calibration: return "calibration";
  }
  return "rom";
}

}  // namespace burnwell

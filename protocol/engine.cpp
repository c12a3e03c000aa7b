// Engine: the receive step, the handshake every chip operation begins with,
// the end of a run, the board's identification after a reset, the protocol
// query, the probe after silence, the watchdog and the timed waits. The
// operations' own states live in engine_program.cpp, engine_read_verify.cpp
// and engine_chip_info.cpp.
#include "protocol/engine.h"

#include <algorithm>
#include <string>

#include "base/hex_text.h"
#include "protocol/board_commands.h"
#include "protocol/board_models.h"
#include "protocol/engine_states.h"

namespace burnwell {

using namespace board;

namespace {

constexpr int kTickMs = 100;        // the watchdog's tick
constexpr int kWatchdogLimit = 14;  // ticks without a byte
constexpr int kProbeGrace = 10;     // the probe gets the last 4 ticks
constexpr int kResetHoldMs = 1000;  // the board's reset pulse

}  // namespace

Engine::Engine(BoardLink& link, Clock& clock, EngineListener& listener)
    : m_link(link),
      m_clock(clock),
      m_listener(listener),
      m_state(State::Idle),
      m_target(State::None),
      m_afterBlank(State::None),
      m_afterReadback(State::None) {
  m_watchdog = m_clock.createTimer([this] { watchdogTick(); }, false);
  m_delay = m_clock.createTimer([this] { delayElapsed(); }, true);
  m_link.setEvents(this);
}

Engine::~Engine() { m_link.setEvents(nullptr); }

// ---- Replies and sends -----------------------------------------------------

bool Engine::rxEquals(const char* reply) const {
  const std::string expected(reply);
  return m_rx.size() == expected.size() && std::equal(m_rx.begin(), m_rx.end(), expected.begin(), [](uint8_t a, char b) {
           return a == static_cast<uint8_t>(b);
         });
}

bool Engine::expect(const char* reply) {
  if (rxEquals(reply)) return true;
  m_rxError = true;
  return false;
}

void Engine::rxDrop(size_t count) {
  if (count >= m_rx.size()) {
    m_rx.clear();
    return;
  }
  m_rx.erase(m_rx.begin(), m_rx.begin() + static_cast<std::ptrdiff_t>(count));
}

void Engine::send(const uint8_t* data, size_t size) {
  if (size == 0) return;
  if (m_run.open) m_run.outcome.bytesSent += size;
  m_listener.engineTraffic(true, data, size, stateName());
  if (size == 1)
    m_link.SendByte(data[0]);
  else
    m_link.SendString(data, size);
}

void Engine::send(std::initializer_list<uint8_t> bytes) { send(bytes.begin(), bytes.size()); }

void Engine::voltageStep(uint8_t command) {
  if (m_chip.is16Bit()) {
    send({kVoltagePrefix16, command == kVoltagesOff ? uint8_t('v') : uint8_t('V')});
  } else {
    sendByte(command);
  }
}

void Engine::leaveCommandMode() {
  sendByte(kLeaveCommandMode);
  m_state = State::Leaving;
}

void Engine::startWatchdog() { m_watchdog->start(kTickMs); }
void Engine::stopWatchdog() { m_watchdog->stop(); }

void Engine::startDelay(int ms, State waitState) {
  m_state = waitState;
  m_delay->start(ms);
}

// ---- Runs, questions and the way back to idle ---------------------------------

void Engine::openRun(Operation op) {
  m_run = Run{};
  m_run.open = true;
  m_run.operation = op;
  m_run.outcome.operation = op;
  m_run.startMs = m_clock.nowMs();
}

void Engine::note(OutcomeKind kind, const std::string& text) {
  if (!m_run.open || m_run.concluded) return;
  m_run.concluded = true;
  m_run.outcome.kind = kind;
  // Without a text of its own the run is concluded by the last box shown.
  if (!text.empty()) m_run.outcome.conclusion = text;
}

void Engine::ask(MsgKind kind, MsgButtons buttons, const std::string& text, std::function<void(MsgAnswer)> then,
                 QuestionId id) {
  if (m_run.open) {
    m_run.outcome.messages.push_back(text);
    if (!m_run.concluded) m_run.outcome.conclusion = text;
  }
  m_onAnswer = std::move(then);
  // Last: the listener may answer at once, and the answer goes on from here.
  m_listener.engineQuestion(Question{kind, buttons, text, id});
}

void Engine::tell(MsgKind kind, const std::string& text, std::function<void()> then) {
  ask(kind, MsgButtons::Ok, text, [then = std::move(then)](MsgAnswer) {
    if (then) then();
  });
}

void Engine::answer(MsgAnswer a) {
  if (!m_onAnswer) return;
  auto goOn = std::move(m_onAnswer);
  m_onAnswer = nullptr;
  goOn(a);
  if (m_inStep) return;  // answered from inside a step: the step goes on
  if (m_rxHeld) {
    m_rxHeld = false;
    bytesArrived();
    return;
  }
  finishRunIfIdle();
}

bool Engine::awaitingAnswer() const { return static_cast<bool>(m_onAnswer); }

bool Engine::busy() const {
  return m_state != State::Idle || m_watchdog->active() || m_delay->active() || awaitingAnswer();
}

void Engine::returnToIdle(bool showReady) {
  stopWatchdog();
  m_delay->stop();
  // From here a running watchdog waits for the board's identification.
  m_resetPending = true;
  m_state = State::Idle;
  m_rx.clear();
  m_watchdogTicks = 0;
  m_cancelRequested = false;
  m_rxError = false;
  m_blankFlags = 0;
  m_chipIdRequest = false;
  m_fusesPending = false;
  m_verifyBeforeConfig = false;
  m_romReadback = false;
  m_probeSent = false;
  m_autoProgram = false;
  m_image = nullptr;  // the operation's image is the caller's again
  m_listener.engineIdle(showReady);
  m_link.AbortRx();
}

void Engine::finishRunIfIdle() {
  if (!m_run.open || busy()) return;
  Outcome outcome = std::move(m_run.outcome);
  if (!m_run.concluded) {
    // Ended without a conclusion of its own: stopped from outside.
    outcome.kind = OutcomeKind::Cancelled;
  }
  outcome.durationMs = m_clock.nowMs() - m_run.startMs;
  if (!outcome.ok()) outcome.verified = false;  // a run that failed vouches for nothing
  m_run = Run{};
  m_listener.engineOutcome(outcome);
}

void Engine::receiveError() {
  m_rxError = false;
  note(OutcomeKind::ReceiveError, "Received data error.");
  returnToIdle(false);
  if (m_settings.quickMode) {
    m_listener.engineQuickRunEnded();
    return;
  }
  setStatus("Error...");
  tell(MsgKind::Error, "Received data error.\r\rAbout to apply reset...", [this] { resetBoard(); });
}

bool Engine::abortOnCancel() {
  if (!m_cancelRequested) return false;
  note(OutcomeKind::Cancelled);
  returnToIdle(true);
  resetBoard();
  if (m_settings.quickMode) m_listener.engineQuickRunEnded();
  return true;
}

void Engine::oweRestOfStream(int streamBytesLeft) {
  // The board finishes a read stream it has started; what it still sends
  // after the engine has stopped looking must not be taken for the next reply.
  m_rxDiscard = streamBytesLeft > 0 ? streamBytesLeft : 0;
  m_streamLeft = 0;
}

// ---- Inputs -----------------------------------------------------------------

void Engine::bytesArrived() {
  if (m_inStep) {
    // Bytes announced while a step runs (a listener called back): take them
    // when the running step has finished.
    m_rxAgain = true;
    return;
  }
  m_inStep = true;
  do {
    m_rxAgain = false;
    if (holdingInput()) {
      // A question, the reset pulse or a timed wait holds the operation; the
      // bytes stay with the link until it goes on.
      m_rxHeld = true;
      break;
    }
    m_watchdogTicks = 0;
    uint8_t chunk[256];
    size_t got = 0;
    const char* state = stateName();
    uint8_t b = 0;
    while (m_link.ReadByte(b) == 1) {
      chunk[got++] = b;
      if (got == sizeof chunk) {
        m_listener.engineTraffic(false, chunk, got, state);
        if (m_run.open) m_run.outcome.bytesReceived += got;
        got = 0;
      }
      if (m_rxDiscard > 0) {
        --m_rxDiscard;
        continue;
      }
      m_rx.push_back(b);
    }
    if (got > 0) {
      m_listener.engineTraffic(false, chunk, got, state);
      if (m_run.open) m_run.outcome.bytesReceived += got;
    }
    if (m_rx.empty()) continue;
    step(static_cast<int>(m_rx.size()));
    if (m_rxError) receiveError();
  } while (m_rxAgain && !holdingInput());
  if (m_rxAgain) m_rxHeld = true;
  m_inStep = false;
  finishRunIfIdle();
}

bool Engine::holdingInput() const {
  return awaitingAnswer() || m_state == State::ResetHold || m_state == State::Delay ||
         m_state == State::PortSettle || m_state == State::PortPulse || m_state == State::AutoChipSettle ||
         m_state == State::AutoRemovalSettle;
}

void Engine::linkLost(const std::string& reason) {
  // The link has closed the port. Whatever was under way ends here; the user
  // can reopen the port once the board is back.
  const bool wasBusy = busy();
  m_onAnswer = nullptr;
  m_rxHeld = false;
  returnToIdle(true);
  m_resetPending = false;
  std::string text = "The connection to the programmer board was lost";
  if (!reason.empty()) text += " (" + reason + ")";
  text += wasBusy ? ".\r\rThe operation was stopped and the port closed." : ".\r\rThe port was closed.";
  text += "\rCheck the cable and the board, then use Turn Serial On or Port.";
  note(OutcomeKind::PortError, text);
  m_listener.engineLinkLost();
  if (m_settings.quickMode) {
    m_listener.engineQuickRunEnded();
    finishRunIfIdle();
    return;
  }
  tell(MsgKind::Error, text, {});
  if (!m_inStep) finishRunIfIdle();
}

void Engine::cancel() {
  if (m_autoProgram) {
    // Ends the loop: the return to idle switches Auto Program off.
    note(OutcomeKind::Cancelled);
    resetBoard();
    finishRunIfIdle();
    return;
  }
  m_cancelRequested = true;
}

void Engine::stop(bool showReady) {
  m_onAnswer = nullptr;
  m_rxHeld = false;
  returnToIdle(showReady);
  finishRunIfIdle();
}

// ---- Operation start --------------------------------------------------------

bool Engine::beginOperation(Operation op, const ChipDefinition& chip, const std::string& chipName, MemoryImage* image,
                            State target) {
  const bool continuingLoop = m_autoProgram && m_state == State::AutoChipReady && op == Operation::Program;
  if ((busy() && !continuingLoop) || !m_link.Active()) return false;
  m_chip = chip;
  m_chipName = chipName;
  m_image = image;
  const bool autoProgram = m_autoProgram;
  if (continuingLoop) {
    // The loop's waiting ends without an outcome of its own; the chip's run begins.
    m_run = Run{};
  }
  openRun(op);
  m_autoProgram = autoProgram;
  m_resetPending = false;
  m_listener.engineBusy();
  sendChipParameters();
  m_transferCount = 0;
  // Each run's blank check stands on its own (the Auto Program loop goes from
  // chip to chip without the return to idle that clears it).
  m_blankFlags = 0;
  m_rx.clear();
  m_watchdogTicks = 0;
  m_streamLeft = 0;
  m_rxDiscard = 0;
  m_state = State::HandshakeParams;
  m_cancelRequested = false;
  m_target = target;
  m_probeSent = false;
  startWatchdog();
  setStatus(m_chip.ChipID == 0xFFFF ? std::string("Initializing...") : "Checking for " + m_chipName + "...");
  return true;
}

void Engine::sendChipParameters() {
  const int rom = m_chip.ROMsize;
  const int eeprom = m_chip.EEPROMsize;
  int power = m_chip.PowerSequence;
  if (m_settings.icspMode) {
    // In circuit only the plain sequences exist: 2 runs as 1, 4 as 3.
    if (power == 2) power = 1;
    if (power == 4) power = 3;
  }
  send({kEnterCommandMode, kChipParameters});
  send({static_cast<uint8_t>(rom >> 8), static_cast<uint8_t>(rom)});
  send({static_cast<uint8_t>(eeprom >> 8), static_cast<uint8_t>(eeprom)});
  for (int v : {m_chip.CoreType, m_chip.ChipFlags, m_chip.ProgramDelay, power, m_chip.EraseMode, m_chip.ProgramTries,
                m_chip.OverProgram})
    sendByte(static_cast<uint8_t>(v));
}

bool Engine::beginProtocolQuery() {
  if (busy() || !m_link.Active()) return false;
  openRun(Operation::ProtocolQuery);
  // A board exchange, not a reset: silence gets the probe, so that firmware
  // without the query is reported as such.
  m_resetPending = false;
  send({kEnterCommandMode, kQueryProtocol});
  m_state = State::ProtocolQuery;
  startWatchdog();
  return true;
}

void Engine::beginReset() {
  if (!m_run.open) openRun(Operation::Reset);
  resetBoard();
  finishRunIfIdle();
}

void Engine::resetBoard() {
  returnToIdle(false);
  m_listener.engineBusy();
  m_resetPending = true;
  m_rxDiscard = 0;
  const auto hold = [this] {
    setStatus("Resetting Burnwell...", true);
    startDelay(kResetHoldMs, State::ResetHold);
  };
  if (!setResetLine(!m_settings.resetIdleLevel, hold)) return;
  hold();
}

bool Engine::setResetLine(bool level, const std::function<void()>& then) {
  if (!m_link.Active()) return true;
  // A port without a reset line (raw TCP): the user resets the board, told
  // once per pulse, when the line would leave its idle level.
  if (const std::string missing = m_link.MissingResetLine(); !missing.empty()) {
    if (level == m_settings.resetIdleLevel) return true;
    tell(MsgKind::Error, missing, then);
    return false;
  }
  m_link.SetModemLine(ModemLine::DTR, level);
  return true;
}

void Engine::beginPortOpened(int settleMs, int pulseMs) {
  if (!m_run.open) openRun(Operation::Reset);
  m_pulseMs = pulseMs;
  m_resetPending = true;
  m_listener.engineBusy();
  startDelay(settleMs, State::PortSettle);
}

void Engine::delayElapsed() {
  switch (m_state) {
    case State::ResetHold:
    case State::PortSettle:
      if (m_state == State::PortSettle && m_pulseMs > 0) {
        const auto pulse = [this] { startDelay(m_pulseMs, State::PortPulse); };
        m_state = State::Delay;
        if (setResetLine(!m_settings.resetIdleLevel, pulse)) pulse();
        break;
      }
      [[fallthrough]];
    case State::PortPulse:
      // The board leaves reset and identifies itself, in the idle state.
      setResetLine(m_settings.resetIdleLevel, {});
      m_state = State::Idle;
      m_resetPending = true;
      m_watchdogTicks = 0;
      startWatchdog();
      break;
    case State::AutoChipSettle:
      m_state = State::AutoChipReady;
      m_listener.engineChipInserted();
      break;
    case State::AutoRemovalSettle:
      send({kEnterCommandMode, kWaitForInsertion});
      startWatchdog();
      m_state = State::AutoInsertionAck;
      break;
    default:
      break;
  }
  if (m_rxHeld && !holdingInput()) {
    m_rxHeld = false;
    bytesArrived();
    return;
  }
  finishRunIfIdle();
}

void Engine::watchdogTick() {
  if (awaitingAnswer()) return;  // the user holds the operation
  // Nothing can arrive before a board on another machine is connected; the
  // link reports it lost when the connection is not made.
  if (m_link.Connecting()) return;
  if (++m_watchdogTicks != kWatchdogLimit) return;
  if (m_resetPending) {
    returnToIdle(false);
    setStatus("Reset error...");
    const std::string port = m_link.Active() ? "COM " + std::to_string(m_link.Port()) : std::string("None");
    const int model = m_settings.boardModel;
    const std::string switchNote = (model == 1 || model == 2) ? "Serial / USB switch\r" : "";
    note(OutcomeKind::ResetFailed, "Reset failed.");
    m_resetPending = false;
    tell(MsgKind::Error,
         "Reset failed. Please check...\r\rCommunications port, currently [ " + port + " ]\r" + switchNote +
             "Board connections and power\r" + "Mode =  [ " + ModelName(model) +
             " ], make sure this setting matches programmer board",
         [this] { setStatus("Ready"); });
    finishRunIfIdle();
    return;
  }
  if (m_probeSent) {
    returnToIdle(false);
    setStatus("Error...");
    note(OutcomeKind::NoResponse, "The board is not responding");
    tell(MsgKind::Error, "The board is not responding\r\rAbout to apply reset...", [this] { resetBoard(); });
    finishRunIfIdle();
    return;
  }
  // First silence of an operation: ask the board whether it understood.
  returnToIdle(false);
  sendByte(kProbe);
  m_state = State::Probe;
  m_probeSent = true;
  m_watchdogTicks = kProbeGrace;
  m_resetPending = false;
  startWatchdog();
}

// ---- The state table ------------------------------------------------------------

void Engine::step(int length) {
  switch (kOwnerOf[static_cast<size_t>(m_state)]) {
    case StepOwner::Wait: break;  // a timed wait or no state: the bytes stay in the buffer
    case StepOwner::Identification: identificationStep(length); break;
    case StepOwner::Handshake: handshakeStep(length); break;
    case StepOwner::Ending: endingStep(length); break;
    case StepOwner::Stream: streamStep(length); break;
    case StepOwner::Erase: eraseStep(length); break;
    case StepOwner::EraseBeforeProgram: eraseBeforeProgramStep(length); break;
    case StepOwner::ProgramRom: programRomStep(length); break;
    case StepOwner::ProgramEeprom: programEepromStep(length); break;
    case StepOwner::ProgramConfig: programConfigStep(length); break;
    case StepOwner::ConfigReadback: configReadbackStep(length); break;
    case StepOwner::ChipInfo: chipInfoStep(length); break;
    case StepOwner::AutoProgram: autoProgramStep(length); break;
  }
}

// The board identifies itself after a reset with 'B' + model.
void Engine::identificationStep(int length) {
  switch (m_state) {
    case State::Idle: {  // the board identifies itself after a reset with 'B' + model
      if (length < 2) {
        m_rx.clear();
        break;
      }
      const int model = m_rx[1];
      if (m_rx[0] != 'B' || model > 5) {
        returnToIdle(false);
        break;
      }
      if (m_run.open) m_run.outcome.boardModel = model;
      if (model == m_settings.boardModel) {
        setStatus(std::string(ModelName(model)) + " board connected", true);
        note(OutcomeKind::Done);
        returnToIdle(false);
        m_listener.engineBoardConnected();
      } else {
        returnToIdle(false);
        setStatus("System matching...");
        tell(MsgKind::Information,
             std::string("Program mode = ") + ModelName(m_settings.boardModel) + ", connected board = " +
                 ModelName(model) + ".\r\rWill attempt to match the board",
             [this, model] { m_listener.engineOtherModel(model); });
      }
      break;
    }
    default:
      break;  // not this step's state: the dispatch never sends it here
  }
}

// The handshake every chip operation begins with.
void Engine::handshakeStep(int length) {
  switch (m_state) {
    case State::HandshakeParams:  // "P" answered, "I" for the chip parameters
      if (length != 2) break;
      if (!expect("PI")) break;
      m_rx.clear();
      sendByte(kQueryModel);
      m_state = State::HandshakeModel;
      break;
    case State::HandshakeModel:  // the board's model number, or "X"
      if (length == 1) takeBoardModel();
      break;
    case State::HandshakeReenter:
      if (!takeOneByteReply(length, 'P')) break;
      sendByte(kVoltagesOn);
      m_state = State::HandshakeVoltagesOn;
      break;
    case State::HandshakeVoltagesOn:
      replyThenSend("V", kReadConfiguration, State::HandshakeConfig);
      break;
    case State::HandshakeConfig:  // 'C' + the 26-byte configuration block
      if (length == 27) takeConfigBlock();
      break;
    case State::HandshakeVoltagesOff:  // voltages off: check the chip's identity, then the operation proper
      if (expect("v")) checkChipIdentity();
      break;
    default:
      break;  // not this step's state: the dispatch never sends it here
  }
}

bool Engine::takeOneByteReply(int length, char reply) {
  if (length != 1) return false;
  if (!rxIs(reply)) {
    m_rxError = true;
    return false;
  }
  m_rx.clear();
  return true;
}

void Engine::replyThenSend(const char* reply, uint8_t command, State next) {
  if (!expect(reply)) return;
  m_rx.clear();
  sendByte(command);
  m_state = next;
}

void Engine::takeBoardModel() {
  const int model = m_rx[0];
  m_rx.clear();
  if (model == 'X') {
    sendByte(kEnterCommandMode);
    m_state = State::HandshakeReenter;
  } else if (model > 5) {
    m_rxError = true;
  } else if (model == m_settings.boardModel) {
    m_run.outcome.boardModel = model;
    sendByte(kVoltagesOn);
    m_state = State::HandshakeVoltagesOn;
  } else {
    m_run.outcome.boardModel = model;
    leaveCommandMode();
    setStatus("Error...");
    stopWatchdog();
    note(OutcomeKind::WrongModel);
    tell(MsgKind::Error,
         std::string("You are trying to connect to [ ") + ModelName(m_settings.boardModel) + " ]\r\rPlease select [ " +
             ModelName(model) + " ] to match your programmer board.",
         [this] { startWatchdog(); });
  }
}

void Engine::takeConfigBlock() {
  if (m_rx[0] == 0x00) return;  // not taken; the watchdog ends the wait
  if (m_rx[0] != 'C') {
    m_rxError = true;
    return;
  }
  voltageStep(kVoltagesOff);
  std::copy(m_rx.begin() + 1, m_rx.begin() + 27, m_configBlock.begin());
  m_rx.clear();
  m_state = State::HandshakeVoltagesOff;
}

void Engine::checkChipIdentity() {
  m_rx.clear();
  const int word = m_configBlock[1] * 256 + m_configBlock[0];
  const int device = word & 0x3FE0;
  m_run.outcome.chip = ChipIdentity{device, word & 0x1F};
  if (m_chip.CALword || m_chip.BandGap) m_run.outcome.calibrationBefore = calibrationOf(m_configBlock.data());
  if (m_chip.ChipID != 0xFFFF && m_chip.ChipID != device) {
    confirmUnrecognisedChip(word);
    return;
  }
  startTargetOperation(word);
}

void Engine::confirmUnrecognisedChip(int word) {
  stopWatchdog();
  setStatus("Confirming...");
  const std::string name = m_chipName;
  ask(MsgKind::Confirmation, MsgButtons::YesNo,
      "The programmer does not recognise the [" + name + "] processor\r\rContinue anyway?",
      [this, name, word](MsgAnswer a) {
        if (a != MsgAnswer::Yes) {
          note(OutcomeKind::Declined, "The programmer does not recognise the [" + name + "] processor");
          leaveCommandMode();
          startWatchdog();
          return;
        }
        startTargetOperation(word);
      },
      QuestionId::UnrecognisedChip);
}

void Engine::startTargetOperation(int chipWord) {
  if (m_target == State::None) {
    reportChipIdentity(chipWord);
    return;
  }
  if (m_run.operation == Operation::Verify && m_settings.verifyTakesChipCalibration) takeChipCalibration();
  startWatchdog();
  m_state = m_target;
  voltageStep(kVoltagesOn);
}

// The end of a run, the protocol query and the probe.
void Engine::endingStep(int length) {
  switch (m_state) {
    case State::LeaveAfterReply:  // the answer to the last command: leave command mode
      m_rx.clear();
      leaveCommandMode();
      break;
    case State::Leaving:
      if (length != 1) break;
      if (!rxIs('Q')) {
        m_rxError = true;
        break;
      }
      note(OutcomeKind::Done);
      if (m_settings.quickMode) {
        returnToIdle(true);
        m_listener.engineQuickRunEnded();
      } else if (m_autoProgram) {
        // The chip's run is over: report it, then wait for the chip's removal.
        m_rx.clear();
        Outcome outcome = std::move(m_run.outcome);
        outcome.durationMs = m_clock.nowMs() - m_run.startMs;
        if (!outcome.ok()) outcome.verified = false;
        openRun(Operation::AutoProgram);
        m_listener.engineOutcome(outcome);
        send({kEnterCommandMode, kWaitForRemoval});
        m_state = State::AutoRemovalAck;
      } else {
        returnToIdle(true);
      }
      break;
    case State::ProtocolQuery: {  // 'P' + the 4-character protocol name
      if (length != 5) break;
      const std::string name(m_rx.begin() + 1, m_rx.end());
      setStatus("Protocol Number...");
      stopWatchdog();
      leaveCommandMode();
      m_rx.clear();
      const std::string verdict =
          name == kProtocolName
              ? "System is matched."
              : "System missmatch.\r\rPlease use old Burnwell to update firmware to match new Burnwell.";
      tell(MsgKind::Information,
           std::string("Burnwell: ") + kProtocolName + "   Firmware: " + name + "\r\r" + verdict,
           [this] { startWatchdog(); });
      break;
    }
    case State::Probe:  // the probe's answer: "??" = the last command is unknown to the firmware
      if (!rxEquals("??")) break;
      setStatus("Function Error...");
      note(OutcomeKind::Unsupported, "Received function not supported by this firmware version.");
      returnToIdle(false);
      tell(MsgKind::Error, "Received function not supported by this firmware version.",
           [this] { setStatus("Ready"); });
      break;
    default:
      break;  // not this step's state: the dispatch never sends it here
  }
}

const char* Engine::stateName() const {
  switch (m_state) {
#define BW_STATE(name) \
  case State::name:    \
    return #name;
    BW_STATE(None) BW_STATE(Idle) BW_STATE(ResetHold) BW_STATE(Delay) BW_STATE(PortSettle) BW_STATE(PortPulse)
    BW_STATE(Probe) BW_STATE(ProtocolQuery) BW_STATE(LeaveAfterReply) BW_STATE(Leaving)
    BW_STATE(HandshakeParams) BW_STATE(HandshakeModel) BW_STATE(HandshakeReenter) BW_STATE(HandshakeVoltagesOn)
    BW_STATE(HandshakeConfig) BW_STATE(HandshakeVoltagesOff)
    BW_STATE(ReadVoltagesOn) BW_STATE(ReadRom) BW_STATE(ReadEepromVoltages) BW_STATE(ReadEeprom) BW_STATE(ReadDone)
    BW_STATE(VerifyVoltagesOn) BW_STATE(VerifyRom) BW_STATE(VerifyEepromVoltages) BW_STATE(VerifyEeprom)
    BW_STATE(VerifyResult)
    BW_STATE(BlankVoltagesOn) BW_STATE(BlankRom) BW_STATE(BlankEepromVoltages) BW_STATE(BlankEeprom)
    BW_STATE(BlankResult) BW_STATE(EraseFirstVoltages) BW_STATE(EraseFirst)
    BW_STATE(EraseVoltagesOn) BW_STATE(EraseDone) BW_STATE(EraseRestoreCalibration) BW_STATE(EraseResult)
    BW_STATE(EraseNoRom) BW_STATE(EraseCheckVoltages) BW_STATE(EraseCheckRom) BW_STATE(EraseCheckEepromVoltages)
    BW_STATE(EraseCheckEeprom) BW_STATE(EraseCheckResult)
    BW_STATE(ProgramRomStart) BW_STATE(ProgramRom) BW_STATE(ProgramEepromStart) BW_STATE(ProgramEeprom)
    BW_STATE(EepromReadbackVoltages) BW_STATE(EepromReadback) BW_STATE(ProgramIdConfig) BW_STATE(IdConfigWritten)
    BW_STATE(IdWritten16) BW_STATE(FusesWritten16)
    BW_STATE(ReadbackVoltagesOff) BW_STATE(ReadbackVoltagesOn) BW_STATE(ReadbackConfig)
    BW_STATE(ConfigCheck) BW_STATE(VerifyAfterId16) BW_STATE(FuseCheck16)
    BW_STATE(WriteDebugVoltages) BW_STATE(WriteDebugResult) BW_STATE(ReadDebugVoltages) BW_STATE(ReadDebugResult)
    BW_STATE(AutoInsertionAck) BW_STATE(AutoAwaitInsertion) BW_STATE(AutoChipSettle) BW_STATE(AutoChipReady)
    BW_STATE(AutoRemovalAck) BW_STATE(AutoAwaitRemoval) BW_STATE(AutoRemovalSettle)
#undef BW_STATE
  }
  return "?";
}

}  // namespace burnwell

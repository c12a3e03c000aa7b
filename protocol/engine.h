#pragma once
// One programmer board: the protocol state machine that drives it. The engine
// reacts to received bytes, timer ticks, operation starts, answers and
// cancel, and acts only through its link, its clock and its listener. It
// never blocks and never waits inside a call: a wait is a timer and a state,
// a question is a state that holds the operation until answer() arrives.
// Nothing in it is shared, so several engines run side by side in one thread.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chips/chip_definition.h"
#include "image/memory_image.h"
#include "protocol/board_link.h"
#include "protocol/clock.h"
#include "protocol/outcome.h"
#include "protocol/question.h"

namespace burnwell {

enum class StreamMode;  // Read, Verify or the blank check (engine_states.h)

// What an engine reports. Every call comes from inside one of the engine's
// inputs; a listener may call the engine back (answer, start) from it.
class EngineListener {
 public:
  virtual ~EngineListener() = default;
  virtual void engineStatus(const std::string& text, bool refreshNow) = 0;
  virtual void engineProgressMax(int max) = 0;
  virtual void engineProgress(int position) = 0;
  // A box for the user; the operation waits until Engine::answer. An OK-only
  // box is answered with MsgAnswer::Ok.
  virtual void engineQuestion(const Question& question) = 0;
  // The engine has started talking to the board (commands are busy).
  virtual void engineBusy() = 0;
  // The engine is back at idle; `showReady` puts "Ready" in the status line.
  virtual void engineIdle(bool showReady) = 0;
  // The operation started with begin...() has ended.
  virtual void engineOutcome(const Outcome& outcome) = 0;
  // The image of the operation changed: words read from the chip
  // (`wordsRead`), or the chip's calibration put into it.
  virtual void engineImageChanged(bool /*wordsRead*/) {}
  // The chip's calibration word and bandgap bits, as "XX" and "BB" text.
  virtual void engineCalibrationRead(const std::string& /*oscal*/, const std::string& /*bandgap*/) {}
  // The board identified itself as the selected model after a reset.
  virtual void engineBoardConnected() {}
  // The link reported the port gone; the engine is idle.
  virtual void engineLinkLost() {}
  // A one-shot run from an IDE (quick mode) is over: the program closes.
  virtual void engineQuickRunEnded() {}
  // The board identified itself as another model; the user has been told.
  virtual void engineOtherModel(int /*model*/) {}
  // Auto Program: a chip sits in the socket. Start the programming run with
  // beginProgram to go on; otherwise the loop waits until cancelled.
  virtual void engineChipInserted() {}
  // Auto Program: the loop's state for the fly window ("Waiting for chip ...").
  virtual void engineAutoStatus(const std::string& /*text*/) {}
  // Every byte written to or read from the board, with the state that handled it.
  virtual void engineTraffic(bool /*sent*/, const uint8_t* /*data*/, size_t /*size*/, const char* /*state*/) {}
};

// Options that shape how operations run; the window's menu settings.
struct EngineSettings {
  int boardModel = 1;           // the model selected (0..5)
  bool resetIdleLevel = true;   // DTR level while the board runs
  bool icspMode = false;        // in-circuit: plain power sequences only
  bool quickMode = false;       // one-shot run from an IDE: no completion boxes, no error box before closing
  bool ignoreBlankCheck = false;
  int calInsertStyle = 1;       // 0 ask, 1 insert the chip's original, 2 use the file's
  // Verify with style 1: the chip's calibration word and bandgap bits stand
  // for the image's (a verify in a later run than the programming).
  bool verifyTakesChipCalibration = false;
  // Programming reads the whole program memory back and compares it before
  // the run counts as done, on the cores whose sequence does not read it back
  // by itself (12-bit and 14-bit cores; 16-bit cores always do).
  bool verifyAfterProgram = true;
};

class Engine : public BoardLinkEvents {
 public:
  Engine(BoardLink& link, Clock& clock, EngineListener& listener);
  ~Engine() override;
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  void setSettings(const EngineSettings& settings) { m_settings = settings; }
  const EngineSettings& settings() const { return m_settings; }

  // ---- Operations. Each returns false (and reports nothing) when the
  // engine is busy or the port is closed. `chipName` is the selector's text
  // for the chip; `image` must outlive the operation.
  bool beginProgram(const ChipDefinition& chip, const std::string& chipName, MemoryImage& image);
  bool beginVerify(const ChipDefinition& chip, const std::string& chipName, MemoryImage& image);
  // Read empties nothing: the caller hands over an emptied image.
  bool beginRead(const ChipDefinition& chip, const std::string& chipName, MemoryImage& image);
  bool beginBlankCheck(const ChipDefinition& chip, const std::string& chipName);
  bool beginErase(const ChipDefinition& chip, const std::string& chipName);
  bool beginChipId(const ChipDefinition& chip, const std::string& chipName);
  bool beginReadCalibration(const ChipDefinition& chip, const std::string& chipName);
  bool beginWriteDebug(const ChipDefinition& chip, const std::string& chipName, const std::array<uint8_t, 3>& bytes);
  bool beginReadDebug(const ChipDefinition& chip, const std::string& chipName);
  bool beginProtocolQuery();
  // The reset pulse (reset level for 1 s), then the board's identification.
  void beginReset();
  // The port has just been opened: after `settleMs` the line goes to its idle
  // level; with `pulseMs` > 0 the board is first held in reset that long.
  // Then the board's identification is awaited.
  void beginPortOpened(int settleMs, int pulseMs);
  // The Auto Program loop: wait for a chip, report it, program, wait for its removal...
  bool beginAutoProgram();

  // ---- Inputs.
  void answer(MsgAnswer answer);  // the pending question's answer
  void cancel();                  // Cancel: streams end at their next block; Auto Program ends at once
  // Ends whatever runs and returns to idle (the window's ResetSerial).
  void stop(bool showReady);
  // BoardLinkEvents: bytes arrived / the port went away.
  void bytesArrived() override;
  void linkLost(const std::string& reason) override;

  // ---- State.
  bool busy() const;             // an operation, a reset or a probe is outstanding
  bool awaitingAnswer() const;   // a question holds the operation
  bool autoProgramOn() const { return m_autoProgram; }
  Operation operation() const { return m_run.operation; }
  // The configuration block of the last handshake.
  const std::array<uint8_t, 26>& configBlock() const { return m_configBlock; }
  // The blank flags of the last blank check (1 ROM, 2 EEPROM, 4 ID, 8 fuses, 16 calibration only).
  int lastBlankFlags() const { return m_lastBlankFlags; }
  // The state handling bytes now, by name (for traces).
  const char* stateName() const;
  // Milliseconds since the running operation began (the last one, when idle).
  long long runElapsedMs() const { return m_clock.nowMs() - m_run.startMs; }
  // What the running operation has found so far (its blank check...).
  const Outcome& runOutcome() const { return m_run.outcome; }

  enum class State;

 private:
  // ---- Running an operation.
  bool beginOperation(Operation op, const ChipDefinition& chip, const std::string& chipName, MemoryImage* image,
                      State target);
  void sendChipParameters();
  void step(int length);                 // the current state's step: its owner (engine_states.h) takes the bytes
  void identificationStep(int length);
  void handshakeStep(int length);
  void endingStep(int length);
  void eraseBeforeProgramStep(int length);
  void programRomStep(int length);
  void programEepromStep(int length);
  void programConfigStep(int length);
  void streamStep(int length);  // Read, Verify and the blank check, by the state's mode
  void eraseStep(int length);
  void chipInfoStep(int length);
  void autoProgramStep(int length);
  void configReadbackStep(int length);
  void watchdogTick();
  void delayElapsed();

  // ---- The steps' own pieces, by state group.
  // Handshake.
  void takeBoardModel();
  void takeConfigBlock();
  void checkChipIdentity();
  void confirmUnrecognisedChip(int chipWord);
  void startTargetOperation(int chipWord);  // the operation proper, after the handshake
  // Programming.
  void startRomStream();
  void sendRomBlock();
  void reportRomWordFailed();
  void startEepromStream();
  void sendEepromPair();
  void finishEepromStream();
  void finishProgramWithoutRom();
  void toIdAndConfig();  // after ROM and EEPROM: the ROM read-back when due, then the ID and configuration words
  bool romReadbackDue() const;
  void sendIdAndConfig();
  void checkWrittenConfig();
  void checkWrittenFuses16();
  // Read and verify.
  void startRomRead(State next, const char* status);
  void startStream(StreamMode mode);
  bool takeBlocks(MemoryArea area, StreamMode mode);  // false: a mismatch ended the stream
  void romStreamDone(StreamMode mode);
  void eepromReadDone();
  void takeBlankEepromReply();
  void imageReadWithoutConfig();
  void eepromVoltagesOn(State next);  // 'V', then the EEPROM read stream
  void eepromVerified();
  // Blank check and erase.
  void takeBlankRomReplies();
  void startErase();
  void restoreCalibration();
  void reportEraseResult(int length);
  void takeEepromEraseReplies();
  bool eraseCheckDue() const;
  void takeEraseCheckRomReplies();
  void eraseCheckResult();
  std::string blankResultText(int flags) const;

  // ---- Replies and sends.
  bool rxEquals(const char* reply) const;
  bool expect(const char* reply);  // the whole reply is `reply`, else a receive error
  bool rxIs(char reply) const { return m_rx.size() == 1 && m_rx[0] == static_cast<uint8_t>(reply); }
  void rxDrop(size_t count);
  void send(std::initializer_list<uint8_t> bytes);
  void send(const uint8_t* data, size_t size);
  void sendByte(uint8_t b) { send({b}); }
  // Sends a command that changes the chip; the run's outcome says so.
  void sendWrite(const uint8_t* data, size_t size) {
    if (m_run.open) m_run.outcome.written = true;
    send(data, size);
  }
  void sendWrite(std::initializer_list<uint8_t> bytes) { sendWrite(bytes.begin(), bytes.size()); }
  // A one-byte reply that must be `reply`: taken (true), not yet complete, or a receive error.
  bool takeOneByteReply(int length, char reply);
  void replyThenSend(const char* reply, uint8_t command, State next);  // `reply`, then `command`; on to `next`
  void voltageStep(uint8_t command);  // 0x02 'V'/'v' on 16-bit cores, else the command byte
  void leaveCommandMode();            // 0x01, then the board's 'Q' ends the run
  void startWatchdog();
  void stopWatchdog();
  void startDelay(int ms, State next);
  // Drives the reset line (DTR); false when the user was asked to reset the
  // board by hand instead (`then` goes on once they have answered).
  bool setResetLine(bool level, const std::function<void()>& then);

  // ---- Ending.
  void note(OutcomeKind kind, const std::string& text = {});
  void ask(MsgKind kind, MsgButtons buttons, const std::string& text, std::function<void(MsgAnswer)> then,
           QuestionId id = QuestionId::Notice);
  void tell(MsgKind kind, const std::string& text, std::function<void()> then);  // an OK box
  void returnToIdle(bool showReady);
  void resetBoard();                 // the reset pulse, from any state
  void receiveError();
  bool abortOnCancel();
  // A streamed word differs from the image: the stream is cut short, the
  // mismatch reported and the run ended.
  void endStreamOnMismatch(MemoryArea area, int expected, int read);
  void oweRestOfStream(int streamBytesLeft);
  void finishRunIfIdle();
  bool holdingInput() const;
  void setStatus(const std::string& text, bool refreshNow = false) { m_listener.engineStatus(text, refreshNow); }
  void setProgressMax(int max) { m_listener.engineProgressMax(max); }
  void setProgress(int position) { m_listener.engineProgress(position); }

  // ---- Operation pieces.
  void reportChipIdentity(int chipWord);
  void programAfterBlankCheck();
  void continueProgramAfterBlankQuestion();
  bool calibrationCheck(std::function<void(bool goOn)> then);
  void takeChipCalibration();
  void startEepromRead(State next);
  void readFinished();
  void blankCheckResult();
  void beginConfigReadback(State after);
  void verifyResult();
  int configWord(int k) const;
  static int configWordOf(const uint8_t* block, int k);
  std::string configIdDigits(size_t count) const;
  std::string fuseName(int k) const;
  long fuseAddress(int k) const;
  bool idMismatch(std::string& text, MismatchDetail& detail) const;
  bool fuseMismatch(const uint8_t* block, int count, std::string& text, MismatchDetail& detail) const;
  int fuseWordsChecked() const;
  bool chipHasReadableId() const;
  CalibrationWords calibrationOf(const uint8_t* block) const;

  BoardLink& m_link;
  Clock& m_clock;
  EngineListener& m_listener;
  EngineSettings m_settings;
  std::unique_ptr<Timer> m_watchdog;  // 100 ms ticks while a reply is awaited
  std::unique_ptr<Timer> m_delay;     // one-shot waits (reset pulse, settling)

  // The operation's inputs.
  ChipDefinition m_chip;
  std::string m_chipName;
  MemoryImage* m_image = nullptr;
  std::array<uint8_t, 3> m_debugBytes{};

  // Protocol state.
  State m_state;
  State m_target;        // where the handshake goes on
  State m_afterBlank;    // where programming starts after the blank check (or None: a plain blank check)
  State m_afterReadback; // where the configuration read-back goes on
  std::deque<uint8_t> m_rx;  // received, not yet taken: taken from the front, a deque keeps that cheap
  std::array<uint8_t, 26> m_configBlock{};
  std::array<uint8_t, 26> m_readback{};
  int m_watchdogTicks = 0;
  int m_transferCount = 0;
  int m_blankFlags = 0;
  int m_lastBlankFlags = 0;
  std::string m_blankText;
  bool m_cancelRequested = false;
  bool m_rxError = false;
  bool m_resetPending = false;
  bool m_probeSent = false;
  bool m_chipIdRequest = false;
  bool m_fusesPending = false;
  bool m_verifyBeforeConfig = false;
  bool m_romReadback = false;  // programming: the ROM read-back before the ID and configuration words
  bool m_autoProgram = false;
  int m_streamLeft = 0;  // bytes of the current read stream not yet consumed
  int m_rxDiscard = 0;   // bytes of an abandoned stream still to drop
  bool m_inStep = false;   // a step (or an input) is running
  bool m_rxAgain = false;  // bytes were announced while it ran
  bool m_rxHeld = false;   // bytes wait with the link until the operation goes on
  int m_pulseMs = 0;       // the reset pulse after a port was opened

  // The question that holds the operation.
  std::function<void(MsgAnswer)> m_onAnswer;

  // The run: from an operation's start until the engine is idle again.
  struct Run {
    bool open = false;
    bool concluded = false;
    Operation operation = Operation::None;
    Outcome outcome;
    long long startMs = 0;
  } m_run;
  void openRun(Operation op);
};

}  // namespace burnwell

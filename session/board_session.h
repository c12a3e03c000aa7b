#pragma once
// One board running one command at a time: its link, its engine, the engine
// settings, the selected chip and the image the command works on. The
// session answers the questions its way of running answers by itself
// (session/consent.h) and hands the rest, with every other engine event, to
// its listener. Nothing here knows a window: the main window's presenter,
// burnwell-cli, gang runs and the Production window each hold one session
// per board.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "chips/chip_definition.h"
#include "image/memory_image.h"
#include "protocol/board_link.h"
#include "protocol/clock.h"
#include "protocol/engine.h"
#include "session/consent.h"
#include "session/questions.h"
#include "session/run_settings.h"
#include "session/verdict.h"

namespace burnwell {

// Why a program run that keeps the chip's EEPROM programmed nothing.
// Auto Program with keep-EEPROM is refused, with this text, on every front:
// the loop programs each chip as it arrives, with no read before it.
inline constexpr const char* kAutoProgramKeepsNoEeprom =
    "Keep EEPROM is on: Auto Program cannot read each chip's EEPROM first.\r\rTurn Keep EEPROM off to use Auto "
    "Program.";
inline constexpr const char* kKeepEepromNotRead =
    "Keep EEPROM: the chip's EEPROM could not be read, so nothing was programmed.";

// Whether Program keeps the chip's EEPROM: asked for (`keepEeprom`), and the
// chip has an EEPROM to keep.
inline bool KeepsEeprom(bool keepEeprom, const ChipDefinition& chip) { return keepEeprom && chip.EEPROMsize > 0; }

// What a session reports: the engine's events, and the questions it answered
// by itself.
class BoardSessionListener : public EngineListener {
 public:
  // `question` was answered `answer` without asking anyone.
  virtual void sessionAnswered(const Question& /*question*/, MsgAnswer /*answer*/) {}
};

class BoardSession : private EngineListener {
 public:
  BoardSession(BoardLink& link, Clock& clock, BoardSessionListener& listener, RunMode mode = RunMode::Interactive);
  ~BoardSession() override;
  BoardSession(const BoardSession&) = delete;
  BoardSession& operator=(const BoardSession&) = delete;

  // ---- How it runs.
  RunMode mode() const { return m_mode; }
  // Gang and Production window: what the run was agreed to beforehand
  // (--yes: everything; the Production window: its consent boxes' questions).
  void setAgreed(Agreement agreed) { m_agreed = std::move(agreed); }
  void setSettings(const RunSettings& settings);
  const EngineSettings& engineSettings() const { return m_engine.settings(); }

  // ---- What it works on.
  // The chip as the selector names it; copied.
  void selectChip(const ChipDefinition& chip, std::string name);
  const ChipDefinition& chip() const { return m_chip; }
  const std::string& chipName() const { return m_chipName; }
  // The image of program, verify and read: the session's own, or `image`
  // (which must outlive the session's use of it) after useImage.
  MemoryImage& image() { return *m_image; }
  const MemoryImage& image() const { return *m_image; }
  void useImage(MemoryImage& image) { m_image = &image; }

  // ---- Running.
  // The checks and questions of `op` before anything is sent (CheckBeforeStart
  // on the session's chip and image).
  std::optional<std::string> checkBeforeStart(Operation op, const PreStartFront& front);
  // Starts `op` (Program, Verify, Read, BlankCheck, Erase, ChipId,
  // ReadCalibration, ReadDebug, ProtocolQuery) on the chip and image; false
  // when the engine is busy or the port closed.
  bool begin(Operation op);
  Engine& engine() { return m_engine; }
  const Engine& engine() const { return m_engine; }

  // ---- Program keeping the chip's EEPROM.
  // Reads the chip's EEPROM first, then programs the image with the chip's
  // EEPROM bytes in place of its own (the image is changed: the listener
  // hears engineImageChanged(false) before the programming starts). Fail-safe:
  // when the read fails nothing is programmed, and the listener's outcome is
  // the read's as a failed Program with kKeepEepromNotRead as its conclusion.
  // The read's own outcome is not passed on. False when the read could not start.
  // `fromImage`: EEPROM addresses whose bytes the image gives every chip
  // (a serial number's), kept from the image and verified as such.
  bool beginProgramKeepingEeprom(std::vector<size_t> fromImage = {});
  // Between the start of the read and the start of the programming.
  bool keepingEeprom() const { return m_keep != nullptr; }
  // What the running or last program run kept ("128 EEPROM bytes kept from
  // the chip (5 not blank)"); nothing for any other operation.
  const std::optional<std::string>& keptEeprom() const { return m_keptEeprom; }
  // Busy with a command: the engine, or a keep-EEPROM run between its steps.
  bool busy() const { return m_engine.busy() || keepingEeprom(); }

 private:
  // EngineListener: the listener's, but for the questions the session answers.
  void engineStatus(const std::string& text, bool refreshNow) override { m_listener.engineStatus(text, refreshNow); }
  void engineProgressMax(int max) override { m_listener.engineProgressMax(max); }
  void engineProgress(int position) override { m_listener.engineProgress(position); }
  void engineQuestion(const Question& question) override;
  void engineBusy() override {
    m_keptEeprom.reset();  // a new operation: nothing kept yet
    m_listener.engineBusy();
  }
  void engineIdle(bool showReady) override { m_listener.engineIdle(showReady); }
  void engineOutcome(const Outcome& outcome) override;
  void engineImageChanged(bool wordsRead) override { m_listener.engineImageChanged(wordsRead); }
  void engineCalibrationRead(const std::string& oscal, const std::string& bandgap) override {
    m_listener.engineCalibrationRead(oscal, bandgap);
  }
  void engineBoardConnected() override { m_listener.engineBoardConnected(); }
  void engineLinkLost() override { m_listener.engineLinkLost(); }
  void engineQuickRunEnded() override { m_listener.engineQuickRunEnded(); }
  void engineOtherModel(int model) override { m_listener.engineOtherModel(model); }
  void engineChipInserted() override { m_listener.engineChipInserted(); }
  void engineAutoStatus(const std::string& text) override { m_listener.engineAutoStatus(text); }
  void engineTraffic(bool sent, const uint8_t* data, size_t size, const char* state) override {
    m_listener.engineTraffic(sent, data, size, state);
  }

  BoardSessionListener& m_listener;
  RunMode m_mode;
  Agreement m_agreed;
  ChipDefinition m_chip;
  std::string m_chipName;
  MemoryImage m_ownImage;
  MemoryImage* m_image = &m_ownImage;
  Engine m_engine;
  // Keep EEPROM: the image to program while the chip's EEPROM is read.
  struct KeepRun;
  std::unique_ptr<KeepRun> m_keep;
  std::optional<std::string> m_keptEeprom;
  std::unique_ptr<Timer> m_keepNext;  // programs once the read has ended
  void programKeptImage();
};

}  // namespace burnwell

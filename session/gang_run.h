#pragma once
// Several boards at once: one board session per board, each on its own link,
// all on one clock and one event loop. The chip, the image and the checks
// that come before anything is sent are made once by the front; then every
// board runs the same operation on its own, and a board that fails never
// touches the others. Questions are answered by the consent table (gang or
// Production window), since nobody sits in front of N boxes at once; each
// board is judged by the verdict every front shares.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/memory_image.h"
#include "protocol/board_link.h"
#include "protocol/clock.h"
#include "protocol/engine.h"
#include "protocol/outcome.h"
#include "session/board_session.h"

namespace burnwell {

// The operations a run may put on every board.
enum class MultiOperation { Program, Verify, Read, BlankCheck, Erase, ChipId };

// Whether the image for a board's next chip is ready: a serial number may
// still be on its way (the board waits and asks again), or the chip must not
// be programmed at all.
enum class ChipImageReady { Ready, Wait, Refused };

// One board of a run as the caller hands it in: the text naming it and its
// link, which the run opens (as port `linkPort`) and drives.
struct MultiBoardEntry {
  std::string port;
  BoardLink* link = nullptr;
  int linkPort = 1;
};

// Where a board stands.
struct MultiBoardState {
  enum class Phase { Connecting, Running, Finished };
  Phase phase = Phase::Connecting;
  std::string status;  // the engine's status line
  int progressMax = 0;
  int progress = 0;
  std::optional<Outcome> outcome;  // set when Finished
  Verdict verdict;                 // when Finished
  int exitCode = 3;                // the verdict's exit code (when Finished)
  std::vector<std::string> messages;  // every box the engine showed, in order
  int passed = 0;                  // Auto Program: chips programmed and verified
  int failed = 0;                  // Auto Program: chips that failed
  MemoryImage image;               // the image the board worked on (read: what it read)
  std::optional<std::string> eepromKept;  // keep-EEPROM: what was kept from the chip
};

class MultiBoardRun {
 public:
  struct Hooks {
    // A board's status or progress changed.
    std::function<void(size_t board)> changed;
    // A board has finished (its outcome and exit code are set).
    std::function<void(size_t board)> finished;
    // Auto Program: one chip's programming run has ended (the board goes on
    // waiting for the chip's removal and the next chip).
    std::function<void(size_t board, const Outcome& outcome)> chipDone;
    // Program: called before each chip is programmed with the image it is to
    // get (a serial number is laid over it here). Wait: asked again shortly;
    // Refused (with the reason): the board ends with a refused outcome and
    // nothing sent for that chip.
    std::function<ChipImageReady(size_t board, MemoryImage& image, std::string& why)> prepareImage;
    // Keep-EEPROM: the EEPROM addresses whose bytes prepareImage gives each
    // chip (a serial number's); they are programmed and verified from the
    // image, the rest of the EEPROM from the chip.
    std::vector<size_t> imageEeprom;
  };

  // `mode` is Gang or ProductionWindow; `settings` shape every engine (the
  // board model all boards must be); `chip` and `chipName` the chip; `image`
  // the image to program or verify (read starts from it as the emptied
  // template); `agreed`: the questions agreed to beforehand (--yes: all).
  // Everything is copied.
  MultiBoardRun(Clock& clock, std::vector<MultiBoardEntry> boards, MultiOperation op, RunMode mode,
                const RunSettings& settings, const ChipDefinition& chip, std::string chipName,
                const MemoryImage& image, const Agreement& agreed, Hooks hooks);
  ~MultiBoardRun();
  MultiBoardRun(const MultiBoardRun&) = delete;
  MultiBoardRun& operator=(const MultiBoardRun&) = delete;

  // Program only, before start(): each board runs the Auto Program loop on
  // its own instead (waits for a chip, programs it, waits for its removal,
  // ...) until stopAll().
  void setAutoProgram(bool on) { m_auto = on && m_op == MultiOperation::Program; }
  bool autoProgram() const { return m_auto; }
  // Program only, before start(): each board reads its chip's EEPROM first and
  // programs the image with that EEPROM in place of the image's; a board whose
  // read fails programs nothing (not with Auto Program).
  void setKeepEeprom(bool on) { m_keepEeprom = on && m_op == MultiOperation::Program; }
  // Program only, before start(): a verify run follows each programming that passed.
  void setVerifyAfter(bool on) { m_verifyAfter = on && m_op == MultiOperation::Program; }

  // Opens every port and resets every board; each board starts the
  // operation as soon as it has identified itself.
  void start();
  // Every board has finished.
  bool done() const;
  // Stops what still runs (Cancelled for boards not finished).
  void stopAll();

  size_t size() const { return m_boards.size(); }
  const MultiBoardState& state(size_t board) const;
  const std::string& port(size_t board) const;
  MultiOperation operation() const { return m_op; }

 private:
  struct Board;
  void finish(Board& b, Outcome outcome);
  void beginOperation(Board& b);
  // The image for the next chip of a Program run; Refused finishes the
  // board, Wait asks again on the board's next step.
  ChipImageReady prepareChipImage(Board& b);

  Clock& m_clock;
  MultiOperation m_op;
  RunMode m_mode;
  RunSettings m_settings;
  ChipDefinition m_chip;
  std::string m_chipName;
  Agreement m_agreed;
  bool m_auto = false;
  bool m_keepEeprom = false;
  bool m_verifyAfter = false;
  MemoryImage m_image;  // the image every chip gets
  Hooks m_hooks;
  std::vector<std::unique_ptr<Board>> m_boards;
};

Operation OperationOf(MultiOperation op);
const char* MultiOperationName(MultiOperation op);

}  // namespace burnwell

#pragma once
// One production run: one operation on every board of a board list at once
// (or the Auto Program loop on each), with the consent given beforehand,
// serial numbers, the production log and the counts. burnwell-cli's runs on
// several boards (and with --log, --job or --serials) and the Production
// window are its two views: each opens what it names (the log, the serial
// store), hands in the request and its boards' links, runs the event loop
// and shows what the run tells it. The rules of a run are here once: the
// board list's check, the record of each chip, what a log that cannot be
// written does, how each chip counts and the run's exit code.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "chips/chip_definition.h"
#include "image/image_checksum.h"
#include "production/checksum_rules.h"
#include "image/memory_image.h"
#include "production/production_log.h"
#include "production/production_view.h"
#include "protocol/board_link.h"
#include "protocol/clock.h"
#include "session/gang_run.h"

namespace burnwell {

class PortMap;
class SerialRun;

// ---- The board list --------------------------------------------------------

// "1, /dev/ttyUSB3,virtual:R450" as its entries, the blanks around each dropped.
std::vector<std::string> SplitBoardList(const std::string& list);

// Why a board list cannot be used.
struct BoardListProblem {
  enum class Kind { EmptyEntry, Unusable, NoSuchPort, Twice };
  Kind kind = Kind::EmptyEntry;
  size_t position = 0;  // of the entry, from 1
  std::string entry;
  std::string detail;  // Unusable: why; NoSuchPort: the device the entry stands for
  // In words, the list called `list` ("the --port list").
  std::string text(const std::string& list) const;
};

// Every entry checked before anything is opened: none empty, each naming
// something that exists, and no board named twice: numbers are resolved
// through `map` and device paths followed to the device they lead to, so
// "1" and the device it stands for are one board. Virtual boards are each a
// board of their own: "virtual:R340-S" may appear several times.
std::optional<BoardListProblem> CheckBoardList(const std::vector<std::string>& entries, const PortMap& map);

// What each board of the list is called wherever a run names it (its rows,
// log lines, records and summary): its entry, except that a virtual board
// without a state file of its own is "virtual#N", N its position in the
// list, so that several virtual boards are told apart.
std::vector<std::string> RunBoardNames(const std::vector<std::string>& entries);

// ---- A run -----------------------------------------------------------------

// The production job a run comes from (none: an empty name).
struct ProductionJobFacts {
  std::string name;
  std::string sha256;
  std::vector<std::string> files;
};

struct ProductionRequest {
  MultiOperation op = MultiOperation::Program;
  RunMode mode = RunMode::Gang;    // Gang (burnwell-cli) or ProductionWindow
  std::vector<std::string> boards;  // the board list's entries (CheckBoardList)
  RunSettings settings;            // every engine's (the board model all boards must be)
  Agreement agreed;                // the questions agreed to beforehand (--yes: all)
  ChipDefinition chip;
  std::string chipName;            // as the chip list names it
  MemoryImage image;               // what is programmed or verified (read: the emptied template)
  const LoadedChecksumRules* checksumRules = nullptr;  // none: no checksum in the records
  std::vector<std::string> warnings;  // the HEX files' warnings, in the records of program and verify
  bool autoProgram = false;        // Program only: each board runs the Auto Program loop
  bool keepEeprom = false;         // Program only: each chip keeps its EEPROM data
  bool verifyAfter = false;        // Program only: a verify run after each programming that passed
  ProductionJobFacts job;
  // Unix seconds for the records; unset: the system's clock.
  std::function<long long()> now;
};

// The checks a run of `op` makes before any board is contacted (Program:
// the code protection, the erased fuses and the calibration word's form),
// made once on `image` for every board with each question answered by the
// consent table for `mode` and `agreed`: no box is shown. Returns why the
// run must not start (the question or notice that stopped it, in words), or
// nothing; `image` is then the one to hand to the run (Program: its extents
// set, its calibration word put into form where that was the answer).
std::optional<std::string> CheckRunBeforeStart(MultiOperation op, RunMode mode, const Agreement& agreed,
                                               const RunSettings& settings, const ChipDefinition& chip,
                                               MemoryImage& image);

// Why a request cannot run as asked, before anything is opened (nothing:
// it can): Auto Program with keep-EEPROM (kAutoProgramKeepsNoEeprom). The
// board list is checked by CheckBoardList.
std::optional<std::string> CheckProductionRequest(const ProductionRequest& request);

// The record of one chip on the board at `port` (its lasting identity
// `board`) that ended in `outcome`, working on `image` (the chip's own: its
// serial number, its calibration): what every line of the production log
// says, for the runs here and the main window's Auto Program alike. Its
// image_sha256 is the ProductionImageSha256 of the request's image (of
// `image` for a read), the same for every chip of the run.
ProductionRecord MakeChipRecord(const ProductionRequest& request, const std::string& port, const std::string& board,
                                const Outcome& outcome, const MemoryImage& image,
                                const std::optional<std::string>& eepromKept);

// A board's chips so far.
struct BoardCounts {
  int passed = 0;
  int failed = 0;       // chips that did not take the data
  int boardFailed = 0;  // the port, the board or the link failed
};

// One chip as it ended: how it counted, and its record (when a log is kept).
struct ProductionChip {
  Outcome outcome;
  ChipTally tally = ChipTally::Passed;
  bool passed = false;  // the verdict
  std::optional<ProductionRecord> record;
};

class ProductionRun {
 public:
  // What a view hears (all optional).
  struct Events {
    std::function<void(size_t board)> changed;  // status or progress
    // A chip has ended and been counted (and logged when a log is kept).
    std::function<void(size_t board, const ProductionChip& chip)> chipEnded;
    std::function<void(size_t board)> finished;
    // A record could not be written: no further chip starts (chips already
    // running end and are counted); the run fails.
    std::function<void(const std::string& why)> logFailed;
  };
  // The links of the run's boards: a link (and the port to open it on) for
  // each entry of the board list, alive as long as the run.
  using LinkFor = std::function<std::pair<BoardLink*, int>(const std::string& entry)>;

  // The request must have passed CheckBoardList and CheckProductionRequest.
  // `log` (none: no log) is the run's from now on. `serials` (none: no
  // numbers) stay their owner's, who keeps them alive as long as the run
  // and finishes them once the run is done (burnwell-cli on its thread, the
  // Production window off it): the run hands each chip its number and
  // settles it as the chip ends. Each board gets its link from `links` and
  // its lasting identity (by-id name, USB serial, HOST:PORT) from the
  // machine. Nothing is sent before start().
  ProductionRun(Clock& clock, ProductionRequest request, const LinkFor& links, std::unique_ptr<ProductionLog> log,
                SerialRun* serials, Events events);
  ~ProductionRun();
  ProductionRun(const ProductionRun&) = delete;
  ProductionRun& operator=(const ProductionRun&) = delete;

  void start();
  void stopAll();
  // Every board has finished.
  bool done() const;

  const ProductionRequest& request() const { return m_request; }
  size_t size() const { return m_boards->size(); }
  const MultiBoardRun& boards() const { return *m_boards; }
  const MultiBoardState& state(size_t board) const { return m_boards->state(board); }
  // The board's name (RunBoardNames).
  const std::string& port(size_t board) const { return m_boards->port(board); }
  const std::string& identity(size_t board) const { return m_identities.at(board); }
  const BoardCounts& counts(size_t board) const { return m_counts.at(board); }
  const ProductionTotals& totals() const { return m_totals; }
  SerialRun* serials() { return m_serials; }
  // Why the log stopped taking records ("" while it takes them).
  const std::string& logError() const { return m_logError; }
  // The worst board's exit code, raised to a failure when a record could not
  // be written or the serial numbers stopped.
  int exitCode() const;

 private:
  void chipEnded(size_t board, const Outcome& outcome);
  void boardFinished(size_t board);

  ProductionRequest m_request;
  std::vector<std::string> m_identities;
  std::vector<std::string> m_names;
  std::unique_ptr<ProductionLog> m_log;
  SerialRun* m_serials = nullptr;
  Events m_events;
  std::vector<BoardCounts> m_counts;
  ProductionTotals m_totals;
  std::string m_logError;
  std::unique_ptr<MultiBoardRun> m_boards;
};

}  // namespace burnwell

#pragma once
// The Production window's presenter: the main window's chip and image
// programmed on several boards at once through one production run (the
// same run as burnwell-cli's), a row per board, the totals, the last lines
// of the production log and the serial numbers' line. The window only shows
// what it is told and hands in what its fields say.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "production/production_run.h"
#include "production/production_view.h"
#include "production/serial_supply.h"

namespace burnwell {

class BoardLink;
class Clock;
class Controller;
class SerialRun;
class BackgroundSerialRun;

// The links of one run: a link (and the port number to open it on) for each
// entry of the board list; they live as long as the set.
class ProductionLinkSet {
 public:
  virtual ~ProductionLinkSet() = default;
  virtual std::pair<BoardLink*, int> add(const std::string& entry) = 0;
};
using ProductionLinkSetFactory = std::function<std::unique_ptr<ProductionLinkSet>()>;

class ProductionWindowPresenter {
 public:
  // One board's row.
  struct Row {
    std::string port;
    std::string board;  // the board's lasting identity (by-id name, USB serial, HOST:PORT)
    std::string model;
    std::string state;
    int percent = 0;
    std::string outcome;
    int passed = 0;       // chips
    int failed = 0;       // chips that did not take the data
    int boardFailed = 0;  // port, board or link failures
  };
  // A log line as shown: readable text, coloured by how the chip counted.
  struct LogLine {
    std::string text;
    ChipTally tally = ChipTally::Passed;
  };
  // What the window shows.
  class View {
   public:
    virtual ~View() = default;
    virtual void rowsChanged(const std::vector<Row>& rows) = 0;
    virtual void totalsChanged(const ProductionTotals& totals) = 0;
    virtual void logChanged(const std::vector<LogLine>& lines) = 0;
    // The serial numbers' line ("" hides it).
    virtual void serialStatusChanged(const std::string& text) = 0;
    // A run is going (Start and Auto off, Stop on) or not.
    virtual void runningChanged(bool running) = 0;
    virtual void error(const std::string& text) = 0;
  };
  // What the window's fields say when Start or Auto is pressed.
  struct Form {
    std::string boards;   // "1,2,/dev/ttyUSB3,virtual:R450"
    std::string logFile;  // "" none
    std::string serials;  // the serial store ("" none)
    std::string lot;
    FailPolicy onFail = FailPolicy::Void;
    ProductionConsent consent;
  };

  ProductionWindowPresenter(Controller& controller, Clock& clock, ProductionLinkSetFactory links, View& view);
  ~ProductionWindowPresenter();
  ProductionWindowPresenter(const ProductionWindowPresenter&) = delete;
  ProductionWindowPresenter& operator=(const ProductionWindowPresenter&) = delete;

  // Start (Auto: each board runs the Auto Program loop); false (the reason
  // shown) when the run did not start.
  bool start(const Form& form, bool autoProgram);
  void stop();
  // Called now and then: lets a run that has ended go.
  void poll();
  // A run is going: its store opening, its boards running or its serial
  // numbers being settled.
  bool running() const { return m_run != nullptr || m_pending != nullptr || m_serialsFinishing; }
  // The run going, or none.
  const ProductionRun* run() const { return m_run.get(); }
  // How the last run ended, or the last start was refused: its exit code, as
  // burnwell-cli's would be; none before either.
  std::optional<int> lastExitCode() const { return m_lastExitCode; }
  const ProductionTotals& totals() const { return m_totals; }

  // The main window's chip or job may have changed: another one starts fresh
  // rows, counts and log lines (the production log keeps the old ones).
  // Nothing changes while a run is going.
  void follow();
  // The header from the main window's chip, image and job, with the image's
  // SHA-256 as the production log will record it (ProductionImageSha256);
  // the window's title.
  std::string headerText() const;
  std::string headerToolTip() const;
  std::string title() const;
  // The serial fields an open job fixes (locked); none without a job.
  struct JobSerialFields {
    std::string store;
    std::string lot;
    FailPolicy onFail = FailPolicy::Void;
  };
  std::optional<JobSerialFields> jobSerialFields() const;

  // A chip of the main window's Auto Program, on port `port`: written to the
  // log `logFile` ("" none). False (and the reason told) when the log could
  // not be written.
  bool logMainWindowChip(const Outcome& outcome, const MemoryImage& image, const std::string& port,
                         const std::string& logFile);

 private:
  void refreshRow(size_t board);
  void chipEnded(size_t board, const ProductionChip& chip);
  void boardFinished(size_t board);
  void addLogLine(const ProductionRecord& record);
  void refreshSerialStatus();
  ProductionJobFacts jobFacts() const;
  // The chip and job the window programs, as a key.
  std::string source() const;
  ConsentSettings consentSettings(const ProductionConsent& consent) const;
  // The main window's image as a run with `consent` programs it, or why the
  // run must not start.
  std::optional<std::string> prepareImage(const ProductionConsent& consent, MemoryImage& image) const;
  // What the log will record as image_sha256. The consent boxes change no
  // word it covers (the calibration word is left out), so it is the same
  // whatever they say.
  std::string imageSha256() const;
  // A run whose request is ready: its boards start (once its store, if any, has opened).
  struct PendingStart;
  void startBoards(PendingStart pending);
  void runEnded();

  Controller& m_controller;
  Clock& m_clock;
  ProductionLinkSetFactory m_linkFactory;
  View& m_view;
  std::unique_ptr<ProductionLinkSet> m_links;
  std::unique_ptr<ProductionRun> m_run;
  // The store opens, works and closes off the window's thread: the run's
  // serial numbers, and the start that waits for the store to open.
  std::unique_ptr<BackgroundSerialRun> m_serials;
  std::unique_ptr<PendingStart> m_pending;
  bool m_serialsFinishing = false;
  int m_boardsExitCode = 0;  // the run's exit code when its numbers began to be settled
  std::vector<Row> m_rows;
  std::vector<BoardCounts> m_countsBefore;  // each row's counts when the run started
  std::vector<LogLine> m_logLines;
  ProductionTotals m_totalsBefore;  // of the runs before this one
  ProductionTotals m_totals;
  std::optional<int> m_lastExitCode;
  // Each board's counts by its identity, across runs: a board keeps them
  // wherever it is plugged in.
  std::map<std::string, Row> m_countsByBoard;
  // The chip and job the rows and counts are of.
  std::string m_following;
};

}  // namespace burnwell

#pragma once
// The Production window (Options > Production...): the loaded image programmed
// on several boards at once, a row per board with its state, progress, last
// outcome and pass/fail counts, the session totals and the last lines of the
// production log. It sits beside the main window and leaves it as it is.
#include <QStringList>
#include <QWidget>

#include "production/production_view.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class QTimer;

namespace burnwell {
class BoardLink;
class Clock;
class Controller;
class MultiBoardRun;
struct Outcome;
struct MemoryImage;
class ProductionLog;
class BackgroundSerialRun;
}  // namespace burnwell

class TProductionForm : public QWidget {
  Q_OBJECT
 public:
  // The links of one run: a link (and the port number to open it on) for
  // each entry of the board list; they live as long as the set.
  class LinkSet {
   public:
    virtual ~LinkSet() = default;
    virtual std::pair<burnwell::BoardLink*, int> add(const std::string& entry) = 0;
  };
  using LinkSetFactory = std::function<std::unique_ptr<LinkSet>()>;

  TProductionForm(burnwell::Controller& controller, burnwell::Clock& clock, LinkSetFactory links,
                  QWidget* parent = nullptr);
  ~TProductionForm() override;

  // One board's row as shown.
  struct Row {
    QString port;
    QString board;  // the board's lasting identity (by-id name, USB serial, HOST:PORT)
    QString model;
    QString state;
    int percent = 0;
    QString outcome;
    int passed = 0;       // chips
    int failed = 0;       // chips that did not take the data
    int boardFailed = 0;  // port, board or link failures
  };
  void showRows(const std::vector<Row>& rows);
  void showTotals(const burnwell::ProductionTotals& totals);
  // Log lines as shown: readable text, coloured by how the chip counted.
  struct LogLine {
    QString text;
    burnwell::ChipTally tally = burnwell::ChipTally::Passed;
  };
  void showLogLines(const std::vector<LogLine>& lines);
  // The serial numbers' line: the lot, its next number, used and void counts ("" hides it).
  void showSerialStatus(const QString& text);
  // The header from the main window's chip and image.
  void refreshHeader();
  // The consent the boxes give, one per question.
  burnwell::ProductionConsent consent() const;
  // A chip of the main window's Auto Program, on port `port`: written to the
  // production log when a log file is set here. False (and the reason told)
  // when the log could not be written.
  bool logMainWindowChip(const burnwell::Outcome& outcome, const burnwell::MemoryImage& image, const std::string& port);

  QLabel* Header = nullptr;      // chip, files, checksum, configuration words
  QLineEdit* Ports = nullptr;    // "1,2,/dev/ttyUSB3,virtual:R450"
  QLineEdit* LogFile = nullptr;  // the production log ("" none)
  // Consent, question by question (all unchecked: the safe answers).
  QCheckBox* NotBlankYes = nullptr;       // erase and program chips that are not blank
  QCheckBox* CalibrationYes = nullptr;    // replace the chip's factory calibration with the file's
  QCheckBox* UnrecognisedYes = nullptr;   // program chips the board does not recognise
  QLineEdit* Serials = nullptr;  // the serial store (sqlite:PATH, postgresql://..., LOT.num; "" none)
  QLineEdit* Lot = nullptr;      // the lot in it
  QComboBox* OnFail = nullptr;   // a failed chip's number: void or reuse
  QLabel* SerialStatus = nullptr;
  QTableWidget* Boards = nullptr;
  QLabel* Totals = nullptr;
  QListWidget* LogView = nullptr;
  QPushButton* HelpButt = nullptr;
  QPushButton* StartButt = nullptr;
  QPushButton* AutoButt = nullptr;
  QPushButton* StopButt = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;  // activated: the header follows the main window
  void hideEvent(QHideEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The window's place and size go into the per-user settings.
  void keepGeometry();
  void addLogRecord(const burnwell::ProductionRecord& record);
  // The checksum, and the job's name, hash and file names, in a log record.
  void addJobFacts(burnwell::ProductionRecord& record, const burnwell::MemoryImage& image) const;
  void start(bool autoProgram);
  // Once the serial store (if any) has opened: the boards start.
  void startBoards(const std::vector<std::string>& entries, bool autoProgram);
  void runEnded();
  void stop();
  void refreshRow(size_t board);
  void boardFinished(size_t board);
  void recordChip(size_t board, const burnwell::Outcome& outcome);
  void poll();
  void error(const QString& text);
  void openSerials(size_t boards);
  // The serial fields as the open job fixes them (locked), or free without a job.
  void showJobSerials();
  void refreshSerialStatus();

  burnwell::Controller& m_controller;
  burnwell::Clock& m_clock;
  LinkSetFactory m_linkFactory;
  std::unique_ptr<LinkSet> m_links;
  std::unique_ptr<burnwell::MultiBoardRun> m_run;
  std::unique_ptr<burnwell::ProductionLog> m_log;
  // The store opens, works and closes off the window's thread.
  std::unique_ptr<burnwell::BackgroundSerialRun> m_serials;
  struct PendingStart {
    std::vector<std::string> entries;
    bool autoProgram = false;
  };
  std::optional<PendingStart> m_pending;  // waits for the store to open
  bool m_serialsFinishing = false;
  std::vector<Row> m_rows;
  std::vector<LogLine> m_logLines;
  burnwell::ProductionTotals m_totals;
  std::vector<std::string> m_identities;  // of the boards of the run, in order
  // Each board's counts by its identity, across runs: a board keeps them
  // wherever it is plugged in.
  std::map<std::string, Row> m_countsByBoard;
  QTimer* m_poll = nullptr;
  std::unique_ptr<QWidget> m_help;
};

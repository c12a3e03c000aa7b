#pragma once
// The Production window (Options > Production...): the loaded image programmed
// on several boards at once, a row per board with its state, progress, last
// outcome and pass/fail counts, the session totals and the last lines of the
// production log. It sits beside the main window and leaves it as it is.
#include <QStringList>
#include <QWidget>

#include "presenters/production_window.h"
#include "production/production_view.h"

#include <functional>
#include <map>
#include <memory>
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
class Clock;
class Controller;
struct Outcome;
struct MemoryImage;
}  // namespace burnwell

class TProductionForm : public QWidget, private burnwell::ProductionWindowPresenter::View {
  Q_OBJECT
 public:
  using LinkSet = burnwell::ProductionLinkSet;
  using LinkSetFactory = burnwell::ProductionLinkSetFactory;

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
  // The header from the main window's chip and image; another chip or job
  // than the rows are of starts fresh rows, counts and log lines.
  void refreshHeader();
  // Options > Production...: shown, brought back when minimized, and raised.
  void bringBack();
  // The consent the boxes give, one per question.
  burnwell::ProductionConsent consent() const;
  // The presenter behind the window (its production run).
  burnwell::ProductionWindowPresenter& presenter() { return m_presenter; }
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
  void start(bool autoProgram);
  // The serial fields as the open job fixes them (locked), or free without a job.
  void showJobSerials();
  // ProductionWindowPresenter::View.
  void rowsChanged(const std::vector<burnwell::ProductionWindowPresenter::Row>& rows) override;
  void totalsChanged(const burnwell::ProductionTotals& totals) override { showTotals(totals); }
  void logChanged(const std::vector<burnwell::ProductionWindowPresenter::LogLine>& lines) override;
  void serialStatusChanged(const std::string& text) override { showSerialStatus(QString::fromStdString(text)); }
  void runningChanged(bool running) override;
  void error(const std::string& text) override;

  burnwell::Controller& m_controller;
  burnwell::ProductionWindowPresenter m_presenter;
  QTimer* m_poll = nullptr;
  std::unique_ptr<QWidget> m_help;
};

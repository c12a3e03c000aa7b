#include "ui/production.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QListWidget>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QHideEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <set>

#include "presenters/controller.h"
#include "presenters/multi_board.h"
#include "image/image_checksum.h"
#include "serial/board_identity.h"
#include "production/production_log.h"
#include "production/production_view.h"
#include "production/job_serials.h"
#include "production/serial_run.h"
#include "ui/helpwindow.h"

using namespace burnwell;

namespace {
constexpr int kLogLinesShown = 8;
enum Column { kPort, kBoard, kModel, kState, kProgress, kOutcome, kPassed, kFailed, kBoardFailed, kColumns };

QColor TallyColour(ChipTally tally) {
  switch (tally) {
    case ChipTally::Passed:
      return QColor(0x1B, 0x7F, 0x2A);  // green
    case ChipTally::ChipFailed:
      return QColor(0xC0, 0x10, 0x10);  // red
    case ChipTally::BoardFailed:
      return QColor(0xB3, 0x5C, 0x00);  // amber
    case ChipTally::Declined:
    case ChipTally::Stopped:
      break;
  }
  return QColor(0x60, 0x60, 0x60);  // grey
}
}  // namespace

TProductionForm::TProductionForm(Controller& controller, Clock& clock, LinkSetFactory links, QWidget* parent)
    : QWidget(parent, Qt::Window), m_controller(controller), m_clock(clock), m_linkFactory(std::move(links)) {
  setWindowTitle("Production");
  auto* top = new QVBoxLayout(this);

  // What every board programs.
  Header = new QLabel;
  Header->setObjectName("Header");
  Header->setTextFormat(Qt::PlainText);
  Header->setTextInteractionFlags(Qt::TextSelectableByMouse);
  top->addWidget(Header);

  auto* form = new QHBoxLayout;
  form->addWidget(new QLabel("Boards:"));
  Ports = new QLineEdit;
  Ports->setPlaceholderText("1,2,/dev/ttyUSB3,virtual:R450");
  form->addWidget(Ports, 2);
  form->addWidget(new QLabel("Log:"));
  LogFile = new QLineEdit;
  form->addWidget(LogFile, 1);
  auto* browse = new QPushButton("...");
  browse->setFixedWidth(30);
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString f = QFileDialog::getSaveFileName(this, "Production log", LogFile->text(), "Logs (*.jsonl *.log);;All (*)",
                                                   nullptr, QFileDialog::DontConfirmOverwrite);
    if (!f.isEmpty()) LogFile->setText(f);
  });
  form->addWidget(browse);
  top->addLayout(form);

  auto* serials = new QHBoxLayout;
  serials->addWidget(new QLabel("Serials:"));
  Serials = new QLineEdit;
  Serials->setPlaceholderText("sqlite:lots.db, postgresql://user@host/db or LOT.num (none: no numbers)");
  serials->addWidget(Serials, 2);
  serials->addWidget(new QLabel("Lot:"));
  Lot = new QLineEdit;
  serials->addWidget(Lot, 1);
  serials->addWidget(new QLabel("Failed chip:"));
  OnFail = new QComboBox;
  OnFail->addItems({"void its number", "reuse its number"});
  serials->addWidget(OnFail);
  top->addLayout(serials);
  SerialStatus = new QLabel;
  SerialStatus->setVisible(false);
  top->addWidget(SerialStatus);

  Boards = new QTableWidget(0, kColumns);
  Boards->setHorizontalHeaderLabels(
      {"Port", "Board", "Model", "State", "Progress", "Last outcome", "Passed", "Failed", "Board errors"});
  Boards->verticalHeader()->setVisible(false);
  Boards->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Boards->setSelectionMode(QAbstractItemView::NoSelection);
  for (int c : {kPort, kModel, kPassed, kFailed, kBoardFailed})
    Boards->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  // By-id names are long: the middle goes, the adapter's serial number at the end stays.
  Boards->horizontalHeader()->setSectionResizeMode(kBoard, QHeaderView::Interactive);
  Boards->setColumnWidth(kBoard, 210);
  Boards->setTextElideMode(Qt::ElideMiddle);
  Boards->horizontalHeader()->setSectionResizeMode(kState, QHeaderView::Stretch);
  Boards->horizontalHeader()->setSectionResizeMode(kOutcome, QHeaderView::Stretch);
  top->addWidget(Boards, 1);

  auto* buttons = new QHBoxLayout;
  StartButt = new QPushButton("Start");
  AutoButt = new QPushButton("Auto");
  AutoButt->setToolTip("Each board programs every chip put into its socket until Stop");
  StopButt = new QPushButton("Stop");
  StopButt->setEnabled(false);
  HelpButt = new QPushButton("Help");
  Totals = new QLabel;
  buttons->addWidget(StartButt);
  buttons->addWidget(AutoButt);
  buttons->addWidget(StopButt);
  buttons->addStretch(1);
  buttons->addWidget(Totals);
  buttons->addWidget(HelpButt);
  top->addLayout(buttons);

  // Consent, one question at a time; unchecked is the safe answer.
  auto* consentRow = new QHBoxLayout;
  NotBlankYes = new QCheckBox("Erase and program chips that are not blank");
  CalibrationYes = new QCheckBox("Replace the chip's calibration with the file's");
  CalibrationYes->setToolTip("Unchecked, every chip keeps its own factory calibration value");
  UnrecognisedYes = new QCheckBox("Program chips the board does not recognise");
  UnrecognisedYes->setToolTip("Needs \"Erase and program chips that are not blank\" as well");
  UnrecognisedYes->setEnabled(false);
  connect(NotBlankYes, &QCheckBox::toggled, this, [this](bool on) {
    UnrecognisedYes->setEnabled(on);
    if (!on) UnrecognisedYes->setChecked(false);
  });
  consentRow->addWidget(NotBlankYes);
  consentRow->addWidget(CalibrationYes);
  consentRow->addWidget(UnrecognisedYes);
  consentRow->addStretch(1);
  top->addLayout(consentRow);

  LogView = new QListWidget;
  LogView->setObjectName("LogView");
  LogView->setSelectionMode(QAbstractItemView::NoSelection);
  LogView->setMaximumHeight(120);
  top->addWidget(LogView);
  connect(HelpButt, &QPushButton::clicked, this, [this] {
    if (!m_help) m_help = std::make_unique<burnwell::ui::HelpWindow>();
    static_cast<burnwell::ui::HelpWindow*>(m_help.get())->showSection("production");
  });

  connect(StartButt, &QPushButton::clicked, this, [this] { start(false); });
  connect(AutoButt, &QPushButton::clicked, this, [this] { start(true); });
  connect(StopButt, &QPushButton::clicked, this, [this] { stop(); });
  m_poll = new QTimer(this);
  m_poll->setInterval(100);
  connect(m_poll, &QTimer::timeout, this, [this] { poll(); });
  showTotals(m_totals);
  refreshHeader();
  resize(980, 450);
  if (const auto& g = m_controller.startup().User.productionWindow) setGeometry(g->x, g->y, g->width, g->height);
}

void TProductionForm::refreshHeader() {
  const Controller& c = m_controller;
  const ProductionHeader h = MakeProductionHeader(c.chipList().ChipSelectText(), c.image(), c.chip().FuseCount);
  // The checksum as the chip maker's tools show it, with its source.
  const ImageChecksum sum = c.files().CurrentChecksum();
  const std::string checksum = sum.ok() ? "    Checksum: " + ChecksumWithSource(sum, c.chip().ChipName) : "";
  std::string files = h.files;
  if (c.production().job()) {
    files.clear();
    for (const JobHexFile& f : c.production().job()->job.hex) files += (files.empty() ? "" : "+") + f.name;
  }
  const std::string job = c.production().job() ? "Job: " + c.production().job()->job.name + "    " : "";
  const std::string policies = std::string(c.app().KeepEeprom ? "    Keep EEPROM" : "") +
                               (c.production().job() && c.production().job()->job.verify == "full" ? "    Full verify" : "");
  setWindowTitle(QString::fromStdString(c.production().job() ? "Production - Job " + c.production().job()->job.name : "Production"));
  Header->setText(QString::fromStdString(job + "Chip: " + h.chip + "    Files: " + files + checksum + "    SHA-256: " +
                                         h.checksum.substr(0, 16) + "...    Config: " + h.config + policies));
  Header->setToolTip(QString::fromStdString("SHA-256 of what is programmed: " + h.checksum));
  showJobSerials();
}

void TProductionForm::showJobSerials() {
  const Controller& c = m_controller;
  // A job fixes its serial numbers as it fixes its image: none when it names none.
  for (QWidget* w : {static_cast<QWidget*>(Serials), static_cast<QWidget*>(Lot), static_cast<QWidget*>(OnFail)})
    w->setEnabled(!c.production().job());
  if (!c.production().job()) return;
  std::optional<JobSerials> serials;
  std::string field, why;
  if (!ReadJobSerials(c.production().job()->job.serialsJson, serials, field, why)) serials.reset();  // checked when it was opened
  const size_t slash = c.production().job()->path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : c.production().job()->path.substr(0, slash + 1);
  Serials->setText(serials ? QString::fromStdString(ResolveJobStore(serials->store, folder)) : QString());
  Lot->setText(serials ? QString::fromStdString(serials->lot) : QString());
  OnFail->setCurrentIndex(serials && serials->policy == FailPolicy::Reuse ? 1 : 0);
}

ProductionConsent TProductionForm::consent() const {
  ProductionConsent c;
  c.programNotBlank = NotBlankYes->isChecked();
  c.replaceCalibration = CalibrationYes->isChecked();
  c.unrecognisedChip = UnrecognisedYes->isChecked();
  return c;
}

void TProductionForm::showEvent(QShowEvent* event) {
  refreshHeader();
  QWidget::showEvent(event);
}

void TProductionForm::changeEvent(QEvent* event) {
  // Back from the main window, whose chip or files may have changed.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && !m_run) refreshHeader();
  QWidget::changeEvent(event);
}

void TProductionForm::hideEvent(QHideEvent* event) {
  keepGeometry();
  QWidget::hideEvent(event);
}

void TProductionForm::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (isVisible()) keepGeometry();
}

void TProductionForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (isVisible()) keepGeometry();
}

void TProductionForm::keepGeometry() {
  const QRect g = geometry();
  if (g.isValid()) m_controller.startup().User.productionWindow = WindowGeometry{g.x(), g.y(), g.width(), g.height(), false};
}

TProductionForm::~TProductionForm() {
  if (m_run) m_run->stopAll();
  m_run.reset();
  m_serials.reset();  // what is left is finished in the background
  m_links.reset();
}

void TProductionForm::showRows(const std::vector<Row>& rows) {
  Boards->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const Row& row = rows[static_cast<size_t>(r)];
    const QString cells[kColumns] = {row.port,
                                     row.board,
                                     row.model,
                                     row.state,
                                     {},
                                     row.outcome,
                                     QString::number(row.passed),
                                     QString::number(row.failed),
                                     QString::number(row.boardFailed)};
    for (int c = 0; c < kColumns; ++c) {
      if (c == kProgress) continue;
      auto* item = Boards->item(r, c);
      if (!item) Boards->setItem(r, c, item = new QTableWidgetItem);
      item->setText(cells[c]);
      if (c == kBoard) item->setToolTip(cells[c]);
    }
    auto* bar = qobject_cast<QProgressBar*>(Boards->cellWidget(r, kProgress));
    if (!bar) {
      bar = new QProgressBar;
      bar->setRange(0, 100);
      Boards->setCellWidget(r, kProgress, bar);
    }
    bar->setValue(row.percent);
  }
}

void TProductionForm::showTotals(const ProductionTotals& totals) {
  Totals->setText(QString::fromStdString(totals.text()));
}

void TProductionForm::showLogLines(const std::vector<LogLine>& lines) {
  LogView->clear();
  for (const LogLine& line : lines) {
    auto* item = new QListWidgetItem(line.text, LogView);
    item->setForeground(TallyColour(line.tally));
  }
  LogView->scrollToBottom();
}

void TProductionForm::addLogRecord(const ProductionRecord& record) {
  OutcomeKind kind = OutcomeKind::Done;
  for (int k = 0; k <= static_cast<int>(OutcomeKind::PortError); ++k)
    if (record.outcome == OutcomeKindName(static_cast<OutcomeKind>(k))) kind = static_cast<OutcomeKind>(k);
  m_logLines.push_back({QString::fromStdString(ReadableLogLine(record)), TallyOf(kind)});
  while (m_logLines.size() > static_cast<size_t>(kLogLinesShown)) m_logLines.erase(m_logLines.begin());
  showLogLines(m_logLines);
}

void TProductionForm::addJobFacts(ProductionRecord& r, const MemoryImage& image) const {
  const Controller& c = m_controller;
  const ImageChecksum sum = ChecksumOf(c.chipList().checksumRules(), image, c.chip());
  if (sum.ok()) {
    r.checksum = ChecksumHex(sum);
    r.checksumDocument = sum.document;
    r.checksumSource = ChecksumSourceKind(sum);
  }
  if (!c.production().job()) return;
  r.job = c.production().job()->job.name;
  r.jobSha256 = c.production().job()->sha256;
  r.files.clear();
  for (const JobHexFile& f : c.production().job()->job.hex) r.files.push_back(f.name);
}

void TProductionForm::showSerialStatus(const QString& text) {
  SerialStatus->setText(text);
  SerialStatus->setVisible(!text.isEmpty());
}

void TProductionForm::openSerials(size_t boards) {
  m_serials.reset();
  const std::string store = Serials->text().trimmed().toStdString();
  SerialRunRequest request;
  request.serials = store;
  request.lot = Lot->text().trimmed().toStdString();
  request.policy = OnFail->currentIndex() == 1 ? FailPolicy::Reuse : FailPolicy::Void;
  request.checksumRule = m_controller.chipList().checksumRules().rules.find(m_controller.chip().ChipName);
  if (m_controller.production().job()) {
    request.job = m_controller.production().job()->job.name;
    request.jobHash = m_controller.production().job()->sha256;
  }
  m_serials = std::make_unique<BackgroundSerialRun>(request, m_controller.chip(), m_controller.image(), boards);
  refreshSerialStatus();
}

void TProductionForm::refreshSerialStatus() {
  if (m_serials) showSerialStatus(QString::fromStdString(m_serials->statusLine()));
}

void TProductionForm::error(const QString& text) { QMessageBox::critical(this, "Production", text); }

void TProductionForm::start(bool autoProgram) {
  if (m_run) return;
  std::vector<std::string> entries;
  std::set<std::string> seen;
  for (const QString& part : Ports->text().split(',')) {
    const std::string e = part.trimmed().toStdString();
    if (e.empty()) {
      error("The board list has an empty entry.");
      return;
    }
    if (e.rfind("virtual", 0) != 0 && !seen.insert(e).second) {
      error(QString::fromStdString("The board list names " + e + " twice."));
      return;
    }
    entries.push_back(e);
  }
  if (!LogFile->text().trimmed().isEmpty()) {
    std::string why;
    m_log = ProductionLog::Open(LogFile->text().trimmed().toStdString(), why);
    if (!m_log) {
      error(QString::fromStdString("Cannot open the production log: " + why));
      return;
    }
  } else {
    m_log.reset();
  }
  if (autoProgram && m_controller.app().KeepEeprom) {
    error("Keep EEPROM is on: Auto cannot read each chip's EEPROM first. Use Start, or turn Keep EEPROM off.");
    return;
  }
  if (!PrepareMultiOperation(m_controller, MultiOperation::Program)) return;
  refreshHeader();
  m_serials.reset();
  if (Serials->text().trimmed().isEmpty()) {
    showSerialStatus({});
    startBoards(entries, autoProgram);
    return;
  }
  // The boards start once the store has opened; the window goes on meanwhile.
  openSerials(entries.size());
  m_pending = PendingStart{entries, autoProgram};
  StartButt->setEnabled(false);
  AutoButt->setEnabled(false);
  StopButt->setEnabled(true);
  m_poll->start();
}

void TProductionForm::startBoards(const std::vector<std::string>& entries, bool autoProgram) {
  m_links = m_linkFactory();
  m_identities = ports::MachineBoardIdentities(entries);
  std::vector<MultiBoardEntry> boards;
  const QString model = QString::fromUtf8(ModelName(m_controller.app().BoardModel));
  std::vector<Row> rows;
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto [link, port] = m_links->add(entries[i]);
    boards.push_back({entries[i], link, port});
    // A board keeps its counts wherever it is plugged in: they go with its identity.
    Row row;
    const auto known = m_countsByBoard.find(m_identities[i]);
    if (known != m_countsByBoard.end()) row = known->second;
    row.port = QString::fromStdString(entries[i]);
    row.board = QString::fromStdString(m_identities[i]);
    row.model = model;
    row.state = "Connecting";
    row.percent = 0;
    rows.push_back(row);
  }
  m_rows = rows;
  showRows(m_rows);

  MultiBoardRun::Hooks hooks;
  hooks.changed = [this](size_t i) { refreshRow(i); };
  hooks.finished = [this](size_t i) { boardFinished(i); };
  hooks.chipDone = [this](size_t i, const Outcome& o) { recordChip(i, o); };
  if (m_serials && m_serials->run()) m_serials->run()->attach(hooks);
  const ConsentSettings given = ApplyConsent(RunSettingsOf(m_controller.app()), consent());
  m_run = std::make_unique<MultiBoardRun>(m_clock, std::move(boards), MultiOperation::Program,
                                          RunMode::ProductionWindow, given.settings, m_controller.chip(),
                                          m_controller.chipList().ChipSelectText(), m_controller.image(), given.yes, hooks);
  m_run->setAutoProgram(autoProgram);
  m_run->setKeepEeprom(m_controller.app().KeepEeprom);
  m_run->setVerifyAfter(m_controller.production().job() && m_controller.production().job()->job.verify == "full");
  StartButt->setEnabled(false);
  AutoButt->setEnabled(false);
  StopButt->setEnabled(true);
  m_run->start();
  m_poll->start();
}

void TProductionForm::stop() {
  if (m_run) m_run->stopAll();
  if (m_pending) {  // the store has not opened yet: the run is called off
    m_pending.reset();
    m_serials.reset();
    showSerialStatus({});
    runEnded();
  }
}

void TProductionForm::refreshRow(size_t board) {
  if (!m_run || board >= m_rows.size()) return;
  const MultiBoardState& s = m_run->state(board);
  Row& row = m_rows[board];
  row.state = QString::fromStdString(s.status);
  row.percent = s.progressMax > 0 ? static_cast<int>(100LL * std::min(s.progress, s.progressMax) / s.progressMax) : 0;
  showRows(m_rows);
}

void TProductionForm::boardFinished(size_t board) {
  const MultiBoardState& s = m_run->state(board);
  if (m_run->autoProgram()) {
    // The loop has ended: each chip was counted as it came.
    m_rows[board].state = s.outcome && s.outcome->kind == OutcomeKind::Cancelled ? "Stopped" : "Failed";
    if (s.outcome && s.outcome->operation != Operation::AutoProgram) recordChip(board, *s.outcome);
    else showRows(m_rows);
    return;
  }
  recordChip(board, *s.outcome);
}

void TProductionForm::recordChip(size_t board, const Outcome& outcome) {
  const MultiBoardState& s = m_run->state(board);
  if (m_serials && m_serials->run()) m_serials->run()->chipEnded(board, outcome, m_run->port(board), s.image);
  Row& row = m_rows[board];
  // A board that failed says nothing about the chip; a declined question
  // left the chip alone.
  const ChipTally tally = TallyOf(outcome.kind);
  const bool passed = VerdictFor(outcome).passed;
  if (tally == ChipTally::Passed) ++row.passed;
  if (tally == ChipTally::ChipFailed) ++row.failed;
  if (tally == ChipTally::BoardFailed) ++row.boardFailed;
  m_totals.add(tally);
  if (board < m_identities.size()) m_countsByBoard[m_identities[board]] = row;
  if (!m_run->autoProgram()) {
    row.state = passed                             ? "Passed"
                : tally == ChipTally::ChipFailed  ? "Chip failed"
                : tally == ChipTally::BoardFailed ? "Board failed"
                : tally == ChipTally::Declined    ? "Declined"
                                                  : "Stopped";
  }
  std::string message = outcome.conclusion;
  for (char& ch : message)
    if (ch == '\r') ch = ' ';
  row.outcome = QString::fromUtf8(OutcomeKindName(outcome.kind)) + (message.empty() ? "" : ": ") +
                QString::fromStdString(message);
  if (passed) row.percent = 100;
  showRows(m_rows);
  showTotals(m_totals);
  if (m_log) {
    ProductionRecord r = MakeProductionRecord(outcome, m_run->port(board), row.model.toStdString(),
                                              m_controller.chipList().ChipSelectText(), m_controller.chip().FuseCount, &s.image,
                                              QDateTime::currentSecsSinceEpoch());
    if (board < m_identities.size()) r.board = m_identities[board];
    r.eepromKept = s.eepromKept;
    addJobFacts(r, s.image);
    std::string why;
    if (!m_log->Append(r, why)) {
      m_log.reset();
      m_run->stopAll();  // no chip goes unrecorded
      error(QString::fromStdString("The production log could not be written: " + why));
      return;
    }
    addLogRecord(r);
  }
}

// Every 100 ms while a run is on: the store's state, the run's end.
void TProductionForm::poll() {
  refreshSerialStatus();
  if (m_pending) {
    const auto phase = m_serials->phase();
    if (phase == BackgroundSerialRun::Phase::Opening) return;
    const PendingStart pending = *m_pending;
    m_pending.reset();
    const std::vector<std::string> notices = m_serials->takeNotices();
    for (const std::string& n : notices) m_logLines.push_back({QString::fromStdString(n), ChipTally::Stopped});
    if (!notices.empty()) showLogLines(m_logLines);
    if (phase != BackgroundSerialRun::Phase::Open) {
      const std::string why = m_serials->error();
      m_serials.reset();
      showSerialStatus({});
      runEnded();
      error(QString::fromStdString("Serial numbers: " + why));
      return;
    }
    startBoards(pending.entries, pending.autoProgram);
    return;
  }
  if (m_serialsFinishing) {
    if (m_serials->phase() != BackgroundSerialRun::Phase::Finished) return;
    m_serialsFinishing = false;
    const std::string why = m_serials->error();
    refreshSerialStatus();
    runEnded();
    if (!why.empty()) error(QString::fromStdString("Serial numbers stopped: " + why));
    return;
  }
  if (!m_run || !m_run->done()) return;
  m_run.reset();
  m_links.reset();
  if (m_serials) {
    // Pending numbers are settled and the ones reserved ahead freed off the
    // window's thread; the buttons come back once that is done.
    m_serials->finish();
    m_serialsFinishing = true;
    return;
  }
  runEnded();
}

void TProductionForm::runEnded() {
  m_poll->stop();
  StartButt->setEnabled(true);
  AutoButt->setEnabled(true);
  StopButt->setEnabled(false);
}

bool TProductionForm::logMainWindowChip(const Outcome& outcome, const MemoryImage& image, const std::string& port) {
  const std::string path = LogFile->text().trimmed().toStdString();
  if (path.empty()) return true;
  std::string why;
  auto log = ProductionLog::Open(path, why);
  ProductionRecord r =
      MakeProductionRecord(outcome, port, ModelName(m_controller.app().BoardModel), m_controller.chipList().ChipSelectText(),
                           m_controller.chip().FuseCount, &image, QDateTime::currentSecsSinceEpoch());
  r.board = ports::MachineBoardIdentities({port}).front();
  addJobFacts(r, image);
  r.warnings = m_controller.document().WarningTexts();
  if (!log || !log->Append(r, why)) {
    error(QString::fromStdString("The production log could not be written: " + why));
    return false;
  }
  addLogRecord(r);
  return true;
}

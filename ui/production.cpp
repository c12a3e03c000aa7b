#include "ui/production.h"

#include <QCheckBox>
#include <QComboBox>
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

#include "presenters/controller.h"
#include "production/production_view.h"
#include "ui/helpwindow.h"

using namespace burnwell;

namespace {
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
    : QWidget(parent, Qt::Window), m_controller(controller), m_presenter(controller, clock, std::move(links), *this) {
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
  UnrecognisedYes->setToolTip("Unchecked, a chip whose device ID is not the selected chip's is left alone");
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
  connect(StopButt, &QPushButton::clicked, this, [this] { m_presenter.stop(); });
  m_poll = new QTimer(this);
  m_poll->setInterval(100);
  connect(m_poll, &QTimer::timeout, this, [this] { m_presenter.poll(); });
  showTotals(m_presenter.totals());
  refreshHeader();
  resize(980, 450);
  if (const auto& g = m_controller.startup().User.productionWindow) setGeometry(g->x, g->y, g->width, g->height);
}

void TProductionForm::refreshHeader() {
  m_presenter.follow();
  setWindowTitle(QString::fromStdString(m_presenter.title()));
  Header->setText(QString::fromStdString(m_presenter.headerText()));
  Header->setToolTip(QString::fromStdString(m_presenter.headerToolTip()));
  showJobSerials();
}

void TProductionForm::bringBack() {
  // A minimized window comes back as it was before (maximized or not).
  setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  show();
  raise();
  activateWindow();
}

void TProductionForm::showJobSerials() {
  const auto fields = m_presenter.jobSerialFields();
  for (QWidget* w : {static_cast<QWidget*>(Serials), static_cast<QWidget*>(Lot), static_cast<QWidget*>(OnFail)})
    w->setEnabled(!fields);
  if (!fields) return;
  Serials->setText(QString::fromStdString(fields->store));
  Lot->setText(QString::fromStdString(fields->lot));
  OnFail->setCurrentIndex(fields->onFail == FailPolicy::Reuse ? 1 : 0);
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
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && !m_presenter.running()) refreshHeader();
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

TProductionForm::~TProductionForm() = default;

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

void TProductionForm::showSerialStatus(const QString& text) {
  SerialStatus->setText(text);
  SerialStatus->setVisible(!text.isEmpty());
}

void TProductionForm::error(const std::string& text) {
  QString shown = QString::fromStdString(text);
  shown.replace('\r', '\n');
  QMessageBox::critical(this, "Production", shown);
}

void TProductionForm::start(bool autoProgram) {
  ProductionWindowPresenter::Form form;
  form.boards = Ports->text().toStdString();
  form.logFile = LogFile->text().trimmed().toStdString();
  form.serials = Serials->text().trimmed().toStdString();
  form.lot = Lot->text().trimmed().toStdString();
  form.onFail = OnFail->currentIndex() == 1 ? FailPolicy::Reuse : FailPolicy::Void;
  form.consent = consent();
  m_presenter.start(form, autoProgram);
  // The checks before the run may have changed the image (its size, the code view).
  refreshHeader();
}

void TProductionForm::runningChanged(bool running) {
  StartButt->setEnabled(!running);
  AutoButt->setEnabled(!running);
  StopButt->setEnabled(running);
  if (running) m_poll->start();
  else m_poll->stop();
}

void TProductionForm::rowsChanged(const std::vector<ProductionWindowPresenter::Row>& rows) {
  std::vector<Row> shown;
  for (const auto& r : rows)
    shown.push_back({QString::fromStdString(r.port), QString::fromStdString(r.board), QString::fromStdString(r.model),
                     QString::fromStdString(r.state), r.percent, QString::fromStdString(r.outcome), r.passed, r.failed,
                     r.boardFailed});
  showRows(shown);
}

void TProductionForm::logChanged(const std::vector<ProductionWindowPresenter::LogLine>& lines) {
  std::vector<LogLine> shown;
  for (const auto& l : lines) shown.push_back({QString::fromStdString(l.text), l.tally});
  showLogLines(shown);
}

bool TProductionForm::logMainWindowChip(const Outcome& outcome, const MemoryImage& image, const std::string& port) {
  return m_presenter.logMainWindowChip(outcome, image, port, LogFile->text().trimmed().toStdString());
}

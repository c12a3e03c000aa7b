#include "ui/prog40.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QAbstractItemView>
#include <QUrl>
#include <QPixmap>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>

#include <algorithm>
#include <optional>

#include "production/app_state.h"
#include "presenters/controller.h"
#include "production/serial_trace.h"
#include "session/consent.h"
#include "ui/codeedit.h"
#include "ui/codeview.h"
#include "ui/debug.h"
#include "ui/edit.h"
#include "ui/eraser.h"
#include "ui/fly.h"
#include "ui/fuseedit.h"
#include "ui/fusesee.h"
#include "ui/helpwindow.h"
#include "ui/osc.h"
#include "ui/serport.h"
#include "ui/widgets.h"

using namespace burnwell;
using namespace burnwell::ui;

namespace {

constexpr int kWheelNotch = 120;

// The status line's box at the window's own size, and the checksum box beside it.
constexpr int kStatusWidth = 190;
constexpr int kChecksumWidth = 56;

QLabel* StatusBox(QWidget* parent, const QRect& geometry, Qt::Alignment alignment = Qt::AlignCenter) {
  auto* label = new QLabel(parent);
  label->setGeometry(geometry);
  label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  label->setAlignment(alignment);
  return label;
}

QFrame* Panel(QWidget* parent, const QRect& geometry) {
  auto* panel = new QFrame(parent);
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  panel->setGeometry(geometry);
  return panel;
}

// '&' in a file name would otherwise mark an access key.
QString Literal(const std::string& text) { return Q(text).replace('&', "&&"); }

}  // namespace

TProjFm::TProjFm(BoardLink& link, Clock& clock, std::string programDir, QWidget* parent)
    : TProjFm(
          link, [&](Operator& op) { return std::make_unique<Controller>(link, clock, op, std::move(programDir)); },
          parent) {}

TProjFm::TProjFm(BoardLink& link, Clock& clock, FileLocations where, FileSystem& files, QWidget* parent)
    : TProjFm(
          link,
          [&](Operator& op) { return std::make_unique<Controller>(link, clock, op, std::move(where), files); },
          parent) {}

TProjFm::TProjFm(BoardLink& link, const ControllerFactory& makeController, QWidget* parent)
    : QMainWindow(parent), m_link(link) {
  m_controller = makeController(*this);

  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  const QIcon icon(":/Proj");
  setWindowIcon(icon);
  QApplication::setWindowIcon(icon);

  buildPanels();
  buildMenu();
  // A client area of 632 x 384 under the menu bar at first, and never less;
  // a larger window gives the code view the room.
  centralWidget()->setMinimumSize(kClientWidth, kClientHeight);
  resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
  layoutPanels(QSize(kClientWidth, kClientHeight));
  setAcceptDrops(true);
  if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());

  // The dialogs, created once and reused.
  PortFm = new TPortFm(*m_controller, m_link, this);
  EraseFm = new TEraseFm(*m_controller, this);
  FlyForm = new TFlyForm(*m_controller);
  FuseEditFM = new TFuseEditFM(*m_controller, this);
  OscCalFm = new TOscCalFm(*m_controller, this);
  EditFm = new TEditFm(*m_controller, this);
  EditCodeFm = new TEditCodeFm(*m_controller, this);
  FuseValFm = new TFuseValFm(*m_controller, this);
  DebugFm = new TDebugFm(*m_controller, this);
  connect(FlyForm, &TFlyForm::commandRan, this, [this] { ViewChanged(kAreaAll); });

  // The mouse wheel anywhere over the main window's client area is the
  // Controller's (the dialogs, children of the window too, keep their own).
  installEventFilter(this);
  centralWidget()->installEventFilter(this);
  for (QWidget* w : centralWidget()->findChildren<QWidget*>()) w->installEventFilter(this);

  m_ready = true;
  m_appliedMainVisible = m_controller->view().mainWindowVisible;
  m_appliedMinimized = m_controller->view().mainWindowMinimized;
  ViewChanged(kAreaAll);
}

TProjFm::~TProjFm() {
  m_ready = false;
  // The fly window has no parent; the dialogs go before the Controller they show.
  delete FlyForm;
  FlyForm = nullptr;
  for (QDialog* d : std::initializer_list<QDialog*>{PortFm, EraseFm, FuseEditFM, OscCalFm, EditFm, EditCodeFm,
                                                    FuseValFm, DebugFm})
    delete d;
  m_help.reset();
}

// ---- Building the window ----

void TProjFm::buildPanels() {
  auto* client = new QWidget(this);
  setCentralWidget(client);
  buildCodePanel(client);
  buildSocketPanel(client);
  buildButtonPanel(client);
  buildChipPanel(client);
}

// Top left: the code view, its scroll bar and the status strip.
void TProjFm::buildCodePanel(QWidget* client) {
  QFrame* codePanel = Panel(client, QRect(2, 2, 505, 270));
  m_codePanel = codePanel;
  CodeImage = new CodeView(m_controller->view(), codePanel);
  CodeImage->setGeometry(25, 7, 438, 231);
  CodeImage->setToolTip("Double click to edit");
  connect(CodeImage, &CodeView::doubleClicked, this, [this] { run([this] { m_controller->codeView().EditHEXCode1Click(); }); });
  connect(CodeImage, &CodeView::rowsChanged, this, [this](int rows) {
    if (rows != m_controller->view().codeRows) run([this, rows] { m_controller->codeView().CodeViewRowsChange(rows); });
  });
  CodeScroll = new QScrollBar(Qt::Vertical, codePanel);
  CodeScroll->setGeometry(463, 7, 17, 231);
  CodeScroll->setRange(0, 0);
  CodeScroll->setFocusPolicy(Qt::StrongFocus);
  connect(CodeScroll, &QScrollBar::valueChanged, this,
          [this](int value) { run([this, value] { m_controller->codeView().CodeScrollChange(value); }); });
  buildStatusStrip(codePanel);
}

// Under the code view: port, ICSP and auto labels, the status text and the progress bar.
void TProjFm::buildStatusStrip(QFrame* codePanel) {
  const int stripY = 243;
  const int stripH = 22;
  ComLabel = StatusBox(codePanel, QRect(25, stripY, 52, stripH));
  ICSPLabel = StatusBox(codePanel, QRect(80, stripY, 40, stripH));
  ICSPLabel->setToolTip("Serial counter disabled");
  AutoLabel = StatusBox(codePanel, QRect(123, stripY, 40, stripH));
  AutoLabel->setToolTip("Serial counter disabled");
  // The status line takes room from the progress bar, which needs little to
  // show how far an operation is; a text still too long is shortened in the
  // middle, with the whole text as its tooltip.
  StatusLabel = new ElidedLabel(codePanel);
  StatusLabel->setGeometry(QRect(166, stripY, kStatusWidth, stripH));
  StatusLabel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  StatusLabel->setAlignment(Qt::AlignCenter);
  ChecksumLabel = StatusBox(codePanel, QRect(169 + kStatusWidth, stripY, kChecksumWidth, stripH));
  ProgressBar1 = new QProgressBar(codePanel);
  ProgressBar1->setGeometry(172 + kStatusWidth + kChecksumWidth, stripY, 308 - kStatusWidth - kChecksumWidth, stripH);
  ProgressBar1->setTextVisible(false);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
}

// Top right: the socket picture.
void TProjFm::buildSocketPanel(QWidget* client) {
  QFrame* socketPanel = Panel(client, QRect(511, 2, 118, 270));
  m_socketPanel = socketPanel;
  SocketImage = new QLabel(socketPanel);
  SocketImage->setGeometry(2, 2, 114, 266);
  SocketImage->setStyleSheet("background: black");
}

// Bottom left: the button panel, a file group and a chip group, its buttons in tab order.
void TProjFm::buildButtonPanel(QWidget* client) {
  ButtonPanel = Panel(client, QRect(2, 274, 505, 108));
  auto* fileGroup = new QGroupBox(ButtonPanel);
  fileGroup->setGeometry(6, 2, 196, 102);
  auto* chipGroup = new QGroupBox(ButtonPanel);
  chipGroup->setGeometry(208, 2, 291, 102);
  struct ButtonDef {
    Ctl ctl;
    const char* caption;
    const char* hint;
    const char* glyph;
    QGroupBox* group;
    int column, row;
    void (*handler)(Controller&);
  };
  const ButtonDef defs[] = {
      {Ctl::LoadButt, "&Load", "Load a file", "load", fileGroup, 0, 0, [](Controller& c) { c.files().LoadButtClick(); }},
      {Ctl::MergeButt, "Merge", "Merge HEX files", "merge", fileGroup, 1, 0, [](Controller& c) { c.files().MergeButtClick(); }},
      {Ctl::RefreshButt, "Refresh", "Reload HEX Files", "refresh", fileGroup, 0, 1, [](Controller& c) { c.files().RefreshButtClick(); }},
      {Ctl::SaveButt, "&Save", "Save a file", "save", fileGroup, 1, 1, [](Controller& c) { c.files().SaveButtClick(); }},
      {Ctl::ProgButt, "&Program", "Program chip", "program", chipGroup, 0, 0, [](Controller& c) { c.commands().ProgButtClick(); }},
      {Ctl::VerfButt, "&Verify", "Verify chip", "verify", chipGroup, 1, 0, [](Controller& c) { c.commands().VerfButtClick(); }},
      {Ctl::OscalButt, "&CALIB", "Set/Read OSCAL", "calib", chipGroup, 2, 0, [](Controller& c) { c.calibration().OscalButtClick(); }},
      {Ctl::ReadButt, "&Read", "Read chip", "read", chipGroup, 0, 1, [](Controller& c) { c.commands().ReadButtClick(); }},
      {Ctl::BlankButt, "&Blank", "Blank test chip", "blank", chipGroup, 1, 1, [](Controller& c) { c.commands().BlankButtClick(); }},
      {Ctl::FuseButt, "Fuses", "", "fuses", chipGroup, 2, 1, [](Controller& c) { c.fuses().FuseButtClick(); }},
  };
  QPushButton* previous = nullptr;
  for (const auto& d : defs) {
    auto* b = new QPushButton(QIcon(QString(":/glyphs/%1.png").arg(d.glyph)), d.caption, d.group);
    b->setObjectName(QString(d.caption).remove('&') + "Butt");
    b->setIconSize(QSize(20, 20));
    const int width = d.group == fileGroup ? 88 : 89;
    b->setGeometry(8 + d.column * (width + 6), 10 + d.row * 46, width, 40);
    b->setToolTip(d.hint);
    b->setFocusPolicy(Qt::StrongFocus);
    const auto handler = d.handler;
    connect(b, &QPushButton::clicked, this, [this, handler] { run([this, handler] { handler(*m_controller); }); });
    m_buttons[static_cast<size_t>(d.ctl)] = b;
    if (previous) setTabOrder(previous, b);
    previous = b;
  }
}

// Bottom right: the chip selector, Cancel and the clock.
void TProjFm::buildChipPanel(QWidget* client) {
  QFrame* chipPanel = Panel(client, QRect(511, 274, 118, 108));
  m_chipPanel = chipPanel;
  auto* selectorLabel = new QLabel("Chip Selector", chipPanel);
  selectorLabel->setGeometry(5, 3, 108, 18);
  selectorLabel->setAlignment(Qt::AlignCenter);
  ChipSelect = new QComboBox(chipPanel);
  ChipSelect->setGeometry(5, 22, 108, 24);
  ChipSelect->setEditable(false);
  ChipSelect->setMaxVisibleItems(9);
  ChipSelect->setToolTip("Type a chip's name to find it");
  connect(ChipSelect, &QComboBox::currentIndexChanged, this,
          [this](int index) { run([this, index] { m_controller->chipList().ChipSelectChange(index); }); });
  CanButt = new QPushButton("&Cancel", chipPanel);
  CanButt->setGeometry(5, 50, 108, 28);
  connect(CanButt, &QPushButton::clicked, this, [this] { run([this] { m_controller->commands().CanButtClick(); }); });
  m_buttons[static_cast<size_t>(Ctl::CanButt)] = CanButt;
  TimeLabel = new QLabel(chipPanel);
  TimeLabel->setGeometry(5, 82, 108, 20);
  TimeLabel->setAlignment(Qt::AlignCenter);
}

QAction* TProjFm::addEntry(QMenu* menu, Ctl c, const QString& caption, const QKeySequence& shortcut,
                           std::function<void()> command, std::vector<Ctl> gates, bool checkable) {
  QAction* a = menu->addAction(caption);
  a->setShortcut(shortcut);
  // A check mark is the Controller's to set: Qt flips it on a click, and the
  // re-sync after the command puts back what the Controller decided.
  a->setCheckable(checkable);
  connect(a, &QAction::triggered, this, [this, command = std::move(command)] { run(command); });
  m_entries[static_cast<size_t>(c)] = MenuEntry{a, std::move(gates)};
  return a;
}

void TProjFm::buildMenu() {
  QMenuBar* bar = menuBar();
  m_topMenus = {buildFileMenu(bar), buildProgrammerMenu(bar), buildOptionsMenu(bar), buildHelpMenu(bar)};
}

QMenu* TProjFm::buildFileMenu(QMenuBar* bar) {
  Controller& c = *m_controller;
  const QKeySequence none;
  QMenu* file = bar->addMenu("&File");
  const std::vector<Ctl> inFile{Ctl::MenuFile};
  addEntry(file, Ctl::Load1, "&Load", QKeySequence("Ctrl+L"), [&c] { c.files().LoadButtClick(); }, inFile);
  addEntry(file, Ctl::Save1, "&Save", QKeySequence("Ctrl+S"), [&c] { c.files().SaveButtClick(); }, inFile);
  addEntry(file, Ctl::Merge1, "&Merge", QKeySequence("Ctrl+M"), [&c] { c.files().MergeButtClick(); }, inFile);
  addEntry(file, Ctl::Refresh1, "&Refresh", QKeySequence("Ctrl+R"), [&c] { c.files().RefreshButtClick(); }, inFile);
  addEntry(file, Ctl::Clear1, "&Clear", none, [&c] { c.menus().Clear1Click(); }, inFile);
  file->addSeparator();
  addEntry(file, Ctl::OpenProductionJob1, "Open Production Job...", none, [&c] { c.production().OpenProductionJob1Click(); },
           inFile);
  addEntry(file, Ctl::SaveProductionJob1, "Save as Production Job...", none, [&c] { c.production().SaveProductionJob1Click(); },
           inFile);
  addEntry(file, Ctl::CloseProductionJob1, "Close Production Job", none, [&c] { c.production().CloseProductionJob1Click(); },
           inFile);
  file->addSeparator();
  buildModelMenu(file);
  file->addSeparator();
  addEntry(file, Ctl::Port1, "&Port", none, [&c] { c.ports().Port1Click(); }, inFile);
  addEntry(file, Ctl::SerialOff1, "Turn Serial &Off", QKeySequence("Ctrl+O"), [&c] { c.ports().SerialOff1Click(); }, inFile);
  file->addSeparator();
  buildRecentAndMplabMenus(file);
  file->addSeparator();
  addEntry(file, Ctl::Exit1, "E&xit", none, [this] { close(); }, inFile);
  addEntry(file, Ctl::DevList1, "Dev List", none, [&c] { c.chipList().DevList1Click(); }, inFile);
  return file;
}

// File > Programmer: the board models, then the reset polarity.
void TProjFm::buildModelMenu(QMenu* file) {
  Controller& c = *m_controller;
  const QKeySequence none;
  const std::vector<Ctl> inFile{Ctl::MenuFile};
  QMenu* programmer = file->addMenu("Progr&ammer");
  const Ctl models[] = {Ctl::Model0, Ctl::Model1, Ctl::Model2, Ctl::Model3, Ctl::Model4, Ctl::Model5};
  for (int i = 0; i < 6; ++i)
    addEntry(programmer, models[i], ModelName(i), none, [&c, i] { c.commands().ModelClick(i); }, inFile, true);
  programmer->addSeparator();
  m_resetPolarityMenu = programmer->addMenu("Reset Polarity");
  const std::vector<Ctl> inPolarity{Ctl::MenuFile, Ctl::ResetPolarity1};
  addEntry(m_resetPolarityMenu, Ctl::Positive1, "&Positive", none, [&c] { c.ports().Positive1Click(); }, inPolarity, true);
  addEntry(m_resetPolarityMenu, Ctl::Negative1, "&Negative", none, [&c] { c.ports().Negative1Click(); }, inPolarity, true);
}

// File > Recent Files and the IDE launcher.
void TProjFm::buildRecentAndMplabMenus(QMenu* file) {
  Controller& c = *m_controller;
  const QKeySequence none;
  const std::vector<Ctl> inFile{Ctl::MenuFile};
  QMenu* recent = file->addMenu("Recent &Files");
  const Ctl recents[] = {Ctl::RecentFile1, Ctl::RecentFile2, Ctl::RecentFile3, Ctl::RecentFile4};
  for (int k = 0; k < 4; ++k)
    addEntry(recent, recents[k], QString(), none, [&c, k] { c.files().RecentFile1Click(k); }, inFile);
  QMenu* mplab = file->addMenu(QString::fromUtf8("MPLA&B\u00AE"));
  addEntry(mplab, Ctl::MplabStart1, "&Start", none, [&c] { c.menus().Start1Click(); }, inFile);
  addEntry(mplab, Ctl::MplabPath1, "&Path", none, [&c] { c.menus().Path1Click(); }, inFile, true);
}

QMenu* TProjFm::buildProgrammerMenu(QMenuBar* bar) {
  Controller& c = *m_controller;
  const QKeySequence none;
  QMenu* prog = bar->addMenu("&Programmer");
  const std::vector<Ctl> inProg{Ctl::MenuProgrammer};
  addEntry(prog, Ctl::Program1, "&Program", QKeySequence(Qt::Key_F9), [&c] { c.commands().ProgButtClick(); }, inProg);
  addEntry(prog, Ctl::Read1, "&Read", QKeySequence(Qt::Key_F10), [&c] { c.commands().ReadButtClick(); }, inProg);
  addEntry(prog, Ctl::Verify1, "&Verify", QKeySequence(Qt::Key_F11), [&c] { c.commands().VerfButtClick(); }, inProg);
  addEntry(prog, Ctl::Blank1, "&Blank", QKeySequence(Qt::Key_F12), [&c] { c.commands().BlankButtClick(); }, inProg);
  addEntry(prog, Ctl::Oscal1, "&OSCAL", QKeySequence(Qt::Key_F5), [&c] { c.calibration().OscalButtClick(); }, inProg);
  addEntry(prog, Ctl::Cancel1, "&Cancel", none, [&c] { c.commands().CanButtClick(); }, inProg);
  prog->addSeparator();
  QMenu* debug = prog->addMenu("&Debug Vector");
  addEntry(debug, Ctl::DebugRead1, "&Read", none, [&c] { c.debugVector().ReadDebugClick(); }, inProg);
  addEntry(debug, Ctl::DebugWrite1, "&Write", none, [&c] { c.debugVector().WriteDebugClick(); }, inProg);
  prog->addSeparator();
  addEntry(prog, Ctl::Reset1, "Rese&t Programmer", QKeySequence("Ctrl+X"), [&c] { c.commands().Reset1Click(); }, inProg);
  return prog;
}

QMenu* TProjFm::buildOptionsMenu(QMenuBar* bar) {
  Controller& c = *m_controller;
  const QKeySequence none;
  QMenu* options = bar->addMenu("&Options");
  const std::vector<Ctl> inOptions{Ctl::MenuOptions};
  addEntry(options, Ctl::EditHEXCode1, "Edit HE&X Code", QKeySequence("Ctrl+H"), [&c] { c.codeView().EditHEXCode1Click(); },
           inOptions);
  addEntry(options, Ctl::Edit1, "&Edit Chip List", none, [&c] { c.chipList().Edit1Click(); }, inOptions);
  addEntry(options, Ctl::FuseValue1, "&Fuse Value", none, [&c] { c.fuses().FuseValue1Click(); }, inOptions);
  addEntry(options, Ctl::CalibrationWords1, "Calibration &Word(s)", none, [&c] { c.fuses().ReadCalibrationWords1Click(); },
           inOptions);
  addEntry(options, Ctl::ReadChipID1, "Read Chip &Info", none, [&c] { c.commands().ReadChipID1Click(); }, inOptions);
  options->addSeparator();
  addEntry(options, Ctl::IgnoreBlankCheck1, "Ignore &Blank Check", none, [&c] { c.menus().IgnoreBlankCheck1Click(); },
           inOptions, true);
  addEntry(options, Ctl::KeepEeprom1, "&Keep EEPROM", none, [&c] { c.production().KeepEeprom1Click(); }, inOptions, true);
  addEntry(options, Ctl::FlyWindow1, "Fl&y Window", QKeySequence("Ctrl+F"), [&c] { c.menus().FlyWindow1Click(); }, inOptions);
  addEntry(options, Ctl::AutoUpdateFiles1, "&Auto Update Files", none, [&c] { c.menus().AutoUpdateFiles1Click(); },
           inOptions, true);
  addEntry(options, Ctl::ICSPMode1, "I&CSP Mode", none, [&c] { c.menus().ICSPMode1Click(); }, inOptions, true);
  addEntry(options, Ctl::AutoProgram, "Auto &Program", none, [&c] { c.commands().AutoProgramClick(); }, inOptions, true);
  buildCalibrationStyleMenu(options);
  addEntry(options, Ctl::EepLineMode, "EEPROM Override", none, [&c] { c.menus().EepLineModeClick(); }, inOptions, true);
  addEntry(options, Ctl::VerifyAfterProgram1, "&Verify After Programming", none, [&c] { c.menus().VerifyAfterProgram1Click(); },
           inOptions, true);
  options->addSeparator();
  // The window's own entries, outside the Controller's commands.
  options->addAction("Production...", this, [this] {
    if (OnProductionWindow) OnProductionWindow();
  });
  m_traceAction = options->addAction("Log Serial Traffic...", this, [this] { LogSerialTrafficClick(); });
  m_traceAction->setCheckable(true);
  return options;
}

// Options > Cal Program Options: what programming does with the chip's calibration word.
void TProjFm::buildCalibrationStyleMenu(QMenu* options) {
  Controller& c = *m_controller;
  const QKeySequence none;
  const std::vector<Ctl> inOptions{Ctl::MenuOptions};
  QMenu* cal = options->addMenu("Cal Program &Options");
  addEntry(cal, Ctl::CalMessagePrompt1, "&Message Prompt", none, [&c] { c.calibration().CalStyleClick(0); }, inOptions, true);
  addEntry(cal, Ctl::CalInsertOriginal1, "Insert &Original Into File", none, [&c] { c.calibration().CalStyleClick(1); }, inOptions,
           true);
  addEntry(cal, Ctl::CalUseFile1, "&Use File", none, [&c] { c.calibration().CalStyleClick(2); }, inOptions, true);
}

QMenu* TProjFm::buildHelpMenu(QMenuBar* bar) {
  Controller& c = *m_controller;
  const QKeySequence none;
  QMenu* help = bar->addMenu("&Help");
  const std::vector<Ctl> inHelp{Ctl::MenuHelp};
  addEntry(help, Ctl::Contents1, "&Contents", none, [&c] { c.menus().Contents1Click(); }, inHelp);
  addEntry(help, Ctl::About1, "&About", none, [&c] { c.menus().About1Click(); }, inHelp);
  addEntry(help, Ctl::Version1, "&Protocol", none, [&c] { c.commands().Version1Click(); }, inHelp);
  return help;
}

// ---- Accessors ----

QAction* TProjFm::action(Ctl c) const { return m_entries[static_cast<size_t>(c)].action; }
QPushButton* TProjFm::button(Ctl c) const { return m_buttons[static_cast<size_t>(c)]; }

QMenu* TProjFm::topMenu(Ctl c) const {
  switch (c) {
    case Ctl::MenuFile:
      return m_topMenus[0];
    case Ctl::MenuProgrammer:
      return m_topMenus[1];
    case Ctl::MenuOptions:
      return m_topMenus[2];
    case Ctl::MenuHelp:
      return m_topMenus[3];
    default:
      return nullptr;
  }
}

HelpWindow* TProjFm::helpWindow() {
  if (!m_help) m_help = std::make_unique<HelpWindow>();
  return m_help.get();
}

// ---- Commands and view sync ----

void TProjFm::run(const std::function<void()>& command) {
  command();
  ViewChanged(kAreaAll);
}

void TProjFm::ViewChanged(unsigned areas) {
  if (!m_ready) return;
  if (!m_geometryRestored && m_controller->startup().SettingsApplied) restoreSavedGeometry();
  const ViewState& v = m_controller->view();
  if (areas & kAreaStatus) {
    StatusLabel->setFullText(Q(v.statusText));
    // "Checksum 0x19FF (general rule)" shows as its number in the narrow box,
    // with the source in its tool tip and in the caption; a reason without a
    // number as a dash.
    const std::string& sum = v.checksumText;
    const bool number = sum.rfind("Checksum 0x", 0) == 0;
    ChecksumLabel->setText(number ? Q(sum.substr(9, 6)) : (sum.empty() ? QString() : QStringLiteral("-")));
    ChecksumLabel->setToolTip(Q(sum));
  }
  if (areas & kAreaProgress) {
    // A maximum of 0 would turn the bar into a busy indicator.
    const int max = std::max(1, v.progressMax);
    ProgressBar1->setRange(0, max);
    ProgressBar1->setValue(std::clamp(v.progressPos, 0, max));
  }
  if (areas & kAreaCommands) syncCommands();
  if (areas & kAreaCaption) setWindowTitle(Q(v.caption));
  if (areas & kAreaLabels) syncLabels();
  if (areas & kAreaChips) syncChips();
  if (areas & kAreaCodeView) syncCodeView();
  if (areas & kAreaSocket) syncSocket();
  if (areas & (kAreaFly | kAreaProgress | kAreaCommands)) syncFly();
  if (areas & kAreaWindow) syncWindow();
  if (areas & kAreaDialogs) syncDialogs();
}

void TProjFm::syncCommands() {
  const ViewState& v = m_controller->view();
  for (Ctl top : {Ctl::MenuFile, Ctl::MenuProgrammer, Ctl::MenuOptions, Ctl::MenuHelp})
    topMenu(top)->menuAction()->setEnabled(v[top].enabled);
  m_resetPolarityMenu->menuAction()->setEnabled(v[Ctl::ResetPolarity1].enabled);

  for (int i = 0; i < kCtlCount; ++i) {
    const auto ctl = static_cast<Ctl>(i);
    const ControlState& s = v[ctl];
    if (QAction* a = m_entries[static_cast<size_t>(i)].action) {
      // Shortcuts of an entry in a disabled menu must not run it either.
      bool enabled = s.enabled;
      for (Ctl gate : m_entries[static_cast<size_t>(i)].gates) enabled = enabled && v[gate].enabled;
      a->setEnabled(enabled);
      a->setVisible(s.visible);
      if (a->isCheckable()) a->setChecked(s.checked);
    }
    if (QPushButton* b = m_buttons[static_cast<size_t>(i)]) {
      b->setEnabled(s.enabled);
      b->setVisible(s.visible);
    }
  }
  ButtonPanel->setEnabled(v[Ctl::ButtonPanel].enabled);
  ChipSelect->setEnabled(v[Ctl::ChipSelect].enabled);

  action(Ctl::SerialOff1)->setText(Q(v.serialOffCaption));
  const Ctl recents[] = {Ctl::RecentFile1, Ctl::RecentFile2, Ctl::RecentFile3, Ctl::RecentFile4};
  for (size_t k = 0; k < 4; ++k) action(recents[k])->setText(Literal(v.recentCaptions[k]));
}

void TProjFm::syncLabels() {
  const ViewState& v = m_controller->view();
  ComLabel->setText(Q(v.comLabel));
  ComLabel->setToolTip(v.comHint ? "Double click to change port" : QString());
  ComLabel->setEnabled(!v.comGreyed);
  ICSPLabel->setText(Q(v.icspLabel));
  AutoLabel->setText(Q(v.autoLabel));
  TimeLabel->setText(Q(v.timeLabel));
}

void TProjFm::syncChips() {
  const ViewState& v = m_controller->view();
  const QSignalBlocker block(ChipSelect);
  if (m_shownChips != v.chipEntries) {
    ChipSelect->clear();
    QStringList items;
    items.reserve(static_cast<qsizetype>(v.chipEntries.size()));
    for (const auto& e : v.chipEntries) items << Q(e);
    ChipSelect->addItems(items);
    m_shownChips = v.chipEntries;
  }
  ChipSelect->setCurrentIndex(v.chipIndex >= 0 && v.chipIndex < ChipSelect->count() ? v.chipIndex : -1);
  if (v.chipSelectFocusRequests != m_chipFocusRequests) {
    m_chipFocusRequests = v.chipSelectFocusRequests;
    ChipSelect->setFocus(Qt::OtherFocusReason);
  }
}

void TProjFm::syncCodeView() {
  const ViewState& v = m_controller->view();
  {
    const QSignalBlocker block(CodeScroll);
    CodeScroll->setRange(0, std::max(0, v.codeScrollMax));
    CodeScroll->setValue(v.codeScrollPos);
  }
  CodeImage->update();
}

void TProjFm::syncSocket() {
  const std::string& name = m_controller->view().socketPicture;
  if (name == m_shownSocket) return;
  QPixmap picture(QString(":/sockets/%1.png").arg(Q(name)));
  if (picture.isNull()) picture = QPixmap(":/sockets/sockets.png");
  SocketImage->setPixmap(picture);
  m_shownSocket = name;
}

void TProjFm::syncFly() {
  const ViewState& v = m_controller->view();
  FlyForm->syncFromView();
  if (v.flyShown != m_appliedFlyShown) {
    m_appliedFlyShown = v.flyShown;
    if (v.flyShown) {
      if (const QScreen* s = screen()) FlyForm->move(s->availableGeometry().topLeft() + QPoint(40, 40));
      FlyForm->show();
      FlyForm->raise();
    } else {
      FlyForm->hide();
    }
  }
}

void TProjFm::syncWindow() {
  if (!m_shownOnce || m_closed) return;  // the host shows the window the first time
  const ViewState& v = m_controller->view();
  if (v.mainWindowVisible != m_appliedMainVisible) {
    m_appliedMainVisible = v.mainWindowVisible;
    setVisible(v.mainWindowVisible);
  }
  if (v.mainWindowMinimized != m_appliedMinimized) {
    m_appliedMinimized = v.mainWindowMinimized;
    if (v.mainWindowMinimized)
      showMinimized();
    else if (isMinimized())
      showNormal();
  }
}

void TProjFm::syncDialogs() {
  if (PortFm->isVisible()) PortFm->syncFromModel();
  if (EraseFm->isVisible()) EraseFm->syncFromModel();
  if (FuseEditFM->isVisible()) FuseEditFM->syncFromModel();
  if (OscCalFm->isVisible()) OscCalFm->syncFromModel();
  if (EditFm->isVisible()) EditFm->syncFromModel();
  if (EditCodeFm->isVisible()) EditCodeFm->syncFromModel();
  if (FuseValFm->isVisible()) FuseValFm->syncFromModel();
  if (DebugFm->isVisible()) DebugFm->syncFromModel();
}

// ---- Operator ----

QWidget* TProjFm::dialogParent() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (!isVisible() && FlyForm->isVisible()) return FlyForm;
  return this;
}

MsgAnswer TProjFm::Message(MsgKind kind, MsgButtons buttons, const std::string& text) {
  return MessageWithDetails(kind, buttons, text, {});
}

namespace {

// A message box whose lines break where its text breaks them. Qt wraps a
// box's text at about half the screen's width; a text that breaks its own
// lines (the Auto File Update questions) would then get a second break in
// mid-phrase. The box grows instead, as long as the screen has the room.
class LinesBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

  bool event(QEvent* event) override {
    const bool handled = QMessageBox::event(event);
    // The box sizes itself again (and wraps again) on these.
    switch (event->type()) {
      case QEvent::Show:
      case QEvent::LayoutRequest:
      case QEvent::FontChange:
      case QEvent::StyleChange:
      case QEvent::LanguageChange:
        Unwrap();
        break;
      default:
        break;
    }
    return handled;
  }

 private:
  void Unwrap() {
    auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label || !label->wordWrap()) return;
    const QFontMetrics metrics(label->font());
    int widest = 0;
    for (const QString& line : label->text().split(QLatin1Char('\n')))
      widest = std::max(widest, metrics.horizontalAdvance(line));
    const int room = screen() ? screen()->availableGeometry().width() * 9 / 10 : 800;
    if (widest + (width() - label->width()) > room) return;
    label->setWordWrap(false);
    layout()->invalidate();
    layout()->activate();
    setFixedSize(layout()->totalMinimumSize().expandedTo(QSize(width(), 0)));
  }
};

// Swallows Escape and the close box of the message box it watches.
class OnlyButtonsAnswer : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close) {
      event->ignore();
      return true;
    }
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
      if (static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel)) {
        event->accept();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

// The answer a box takes on Enter: Ok, or Yes to a question, unless the
// question names a safer one.
MsgAnswer DefaultAnswer(MsgButtons buttons) { return buttons == MsgButtons::Ok ? MsgAnswer::Ok : MsgAnswer::Yes; }

void SetUpBox(QMessageBox& box, MsgKind kind, MsgButtons buttons, const QString& text, const std::string& details,
              MsgAnswer preferred) {
  QMessageBox::Icon icon = QMessageBox::Information;
  if (kind == MsgKind::Error) icon = QMessageBox::Critical;
  if (kind == MsgKind::Confirmation) icon = QMessageBox::Question;
  QMessageBox::StandardButtons set = QMessageBox::Ok;
  if (buttons == MsgButtons::YesNo) set = QMessageBox::Yes | QMessageBox::No;
  if (buttons == MsgButtons::YesNoCancel) set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
  box.setIcon(icon);
  box.setWindowTitle(kProductName);
  box.setText(text);
  box.setStandardButtons(set);
  box.setTextFormat(Qt::PlainText);
  const auto standard = [](MsgAnswer a) {
    switch (a) {
      case MsgAnswer::Yes:
        return QMessageBox::Yes;
      case MsgAnswer::No:
        return QMessageBox::No;
      case MsgAnswer::Cancel:
        return QMessageBox::Cancel;
      case MsgAnswer::Ok:
        break;
    }
    return QMessageBox::Ok;
  };
  if (QAbstractButton* preferredButton = box.button(standard(preferred))) {
    box.setDefaultButton(standard(preferred));
    // Escape takes the safe answer too when that is not Yes.
    if (preferred != MsgAnswer::Yes) box.setEscapeButton(preferredButton);
  } else {
    box.setDefaultButton(buttons == MsgButtons::Ok ? QMessageBox::Ok : QMessageBox::Yes);
  }
  // A Yes/No question without a safe answer (No may throw work away) is not
  // answered by Escape or the close box: only a button answers it.
  if (buttons == MsgButtons::YesNo && preferred == MsgAnswer::Yes) box.installEventFilter(new OnlyButtonsAnswer(&box));
  if (!details.empty()) box.setDetailedText(Q(details));
}

MsgAnswer AnswerOf(const QMessageBox& box, MsgButtons buttons) {
  switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Yes:
      return MsgAnswer::Yes;
    case QMessageBox::No:
      return MsgAnswer::No;
    case QMessageBox::Cancel:
      return MsgAnswer::Cancel;
    case QMessageBox::Ok:
      return MsgAnswer::Ok;
    default:
      // Closed some other way: the most cautious answer the box offers.
      return SafeAnswer(buttons);
  }
}

}  // namespace

MsgAnswer TProjFm::MessageWithDetails(MsgKind kind, MsgButtons buttons, const std::string& text,
                                      const std::string& details) {
  LinesBox box(dialogParent());
  SetUpBox(box, kind, buttons, LinesFromCr(text), details, DefaultAnswer(buttons));
  box.exec();
  return AnswerOf(box, buttons);
}

void TProjFm::Ask(MsgKind kind, MsgButtons buttons, const std::string& text, const std::string& details,
                  std::function<void(MsgAnswer)> answered) {
  AskPreferring(kind, buttons, text, details, DefaultAnswer(buttons), std::move(answered));
}

void TProjFm::AskPreferring(MsgKind kind, MsgButtons buttons, const std::string& text, const std::string& details,
                            MsgAnswer preferred, std::function<void(MsgAnswer)> answered) {
  // Window-modal, without an event loop of its own: the board's bytes and
  // the timers go on being handled while it is open; the answer goes to the
  // engine when it is closed.
  auto* box = new LinesBox(dialogParent());
  SetUpBox(*box, kind, buttons, LinesFromCr(text), details, preferred);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  connect(box, &QMessageBox::finished, box, [box, buttons, answered = std::move(answered)] { answered(AnswerOf(*box, buttons)); });
  box->open();
}

void TProjFm::Refresh() {
  // Paint now, without running the event loop: the caller is about to block.
  if (isVisible()) repaint();
  if (FlyForm->isVisible()) FlyForm->repaint();
}

QStringList TProjFm::NameFilters(const std::string& filter) {
  QStringList out;
  const QStringList parts = Q(filter).split('|');
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns = parts[i + 1].split(';', Qt::SkipEmptyParts);
    for (QString& p : patterns) {
      p = p.trimmed();
      if (p == "*.*") p = "*";  // every file, with or without an extension
    }
    out << QString("%1 (%2)").arg(parts[i].trimmed(), patterns.join(' '));
  }
  return out;
}

namespace {

bool RunFileDialog(QWidget* parent, const FileDialogRequest& r, std::string& path, bool save) {
  QFileDialog dialog(parent, Q(r.title), Q(r.directory));
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Opening takes any name in an existing folder: the caller reports a file
  // that does not exist in its own words.
  dialog.setFileMode(QFileDialog::AnyFile);
  QStringList filters = TProjFm::NameFilters(r.filter);
  const QString initial = Q(r.initialName);
  if (initial.contains('*') || initial.contains('?')) {
    // A preset name with wildcards ("*.exe") filters the list, as it is meant to.
    filters.prepend(initial);
    filters << "All Files (*)";
  } else if (!initial.isEmpty()) {
    dialog.selectFile(initial);
  }
  filters.removeDuplicates();
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  if (!r.defaultExt.empty()) dialog.setDefaultSuffix(Q(r.defaultExt));
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !r.overwritePrompt);
  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty() || files.first().isEmpty()) return false;
  path = S(files.first());
  return true;
}

}  // namespace

bool TProjFm::OpenFileDialog(const FileDialogRequest& request, std::string& path) {
  return RunFileDialog(dialogParent(), request, path, false);
}

bool TProjFm::SaveFileDialog(const FileDialogRequest& request, std::string& path) {
  return RunFileDialog(dialogParent(), request, path, true);
}

bool TProjFm::ShowPortDialog() { return PortFm->exec() == QDialog::Accepted; }
bool TProjFm::ShowEraseDialog() { return EraseFm->exec() == QDialog::Accepted; }
bool TProjFm::ShowFuseEditor() { return FuseEditFM->exec() == QDialog::Accepted; }
void TProjFm::ShowFuseValues() { FuseValFm->exec(); }
bool TProjFm::ShowOscalDialog() { return OscCalFm->exec() == QDialog::Accepted; }
bool TProjFm::ShowDebugDialog() { return DebugFm->exec() == QDialog::Accepted; }
bool TProjFm::ShowCodeEditor() { return EditCodeFm->exec() == QDialog::Accepted; }
bool TProjFm::ShowChipEditor() { return EditFm->exec() == QDialog::Accepted; }

void TProjFm::Help(HelpCommand command, int context) {
  switch (command) {
    case HelpCommand::Contents:
      helpWindow()->showContents();
      break;
    case HelpCommand::Context:
      helpWindow()->showContext(context);
      break;
    case HelpCommand::Quit:
      if (m_help) m_help->close();
      break;
  }
}

bool TProjFm::LaunchProgram(const std::string& path) {
  // Started directly, never through a shell, with no arguments.
  return QProcess::startDetached(Q(path), {});
}

void TProjFm::CloseMainWindow() { close(); }

// ---- Window events ----

void TProjFm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!m_shownOnce) {
    m_shownOnce = true;
    syncWindow();
  }
}

void TProjFm::closeEvent(QCloseEvent* event) {
  if (m_closed) {
    event->accept();
    return;
  }
  if (!m_controller->FormCloseQuery()) {
    event->ignore();
    return;
  }
  m_closed = true;
  keepGeometry();
  m_controller->FormClose();
  FlyForm->hide();
  if (m_help) m_help->close();
  event->accept();
  emit mainWindowClosed();
}

bool TProjFm::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Wheel: {
      // Whole notches only; a fine-grained wheel adds up to one.
      auto* wheel = static_cast<QWheelEvent*>(event);
      m_wheelRemainder += wheel->angleDelta().y();
      while (m_wheelRemainder >= kWheelNotch || m_wheelRemainder <= -kWheelNotch) {
        const int delta = m_wheelRemainder > 0 ? kWheelNotch : -kWheelNotch;
        m_wheelRemainder -= delta;
        run([this, delta] { m_controller->codeView().MouseWheel(delta); });
      }
      return true;
    }
    case QEvent::FocusIn:
      if (watched == CodeScroll) m_controller->codeView().CodeScrollEnter();
      break;
    case QEvent::FocusOut:
      if (watched == CodeScroll) m_controller->codeView().CodeScrollExit();
      break;
    case QEvent::KeyPress:
      // Typing on the closed chip selector opens its list at the first chip
      // whose name starts so; the list goes on finding as more is typed, and
      // nothing is selected until Enter or a click.
      if (watched == ChipSelect && ChipSelect->isEnabled() && ChipSelect->count() > 0) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        if (text.size() == 1 && text.at(0).isLetterOrNumber()) {
          ChipSelect->showPopup();
          ChipSelect->view()->keyboardSearch(text);
          return true;
        }
      }
      break;
    case QEvent::MouseButtonDblClick:
      if (watched == ComLabel && ComLabel->isEnabled()) {
        run([this] { m_controller->ports().Port1Click(); });
        return true;
      }
      break;
    default:
      break;
  }
  return QMainWindow::eventFilter(watched, event);
}

// ---- Options > Log Serial Traffic... ----------------------------------------------

bool TProjFm::serialTraceOn() const { return m_trace && m_trace->isOpen(); }

void TProjFm::LogSerialTrafficClick() {
  burnwell::Controller& c = controller();
  if (serialTraceOn()) {
    c.hooks().Traffic = nullptr;
    c.hooks().TrafficEnded = nullptr;
    m_trace->close();
    m_trace.reset();
    m_traceAction->setChecked(false);
    return;
  }
  const std::string path =
      ChooseTraceFile ? ChooseTraceFile()
                      : QFileDialog::getSaveFileName(this, "Log Serial Traffic", QString::fromStdString(c.app().WorkDir),
                                                     "Trace Files (*.txt);;All Files (*)")
                            .toStdString();
  m_traceAction->setChecked(false);
  if (path.empty()) return;
  auto trace = std::make_unique<burnwell::SerialTrace>();
  std::string error;
  if (!trace->open(path, error)) {
    QMessageBox::warning(this, "Log Serial Traffic", QString::fromStdString(error));
    return;
  }
  m_trace = std::move(trace);
  c.hooks().Traffic = [this](bool sent, const uint8_t* data, size_t size, const char* state, long long ms) {
    if (m_trace) m_trace->record(sent, data, size, state, ms);
  };
  c.hooks().TrafficEnded = [this] {
    if (m_trace) m_trace->sync();
  };
  m_traceAction->setChecked(true);
}

// ---- Size, place and dropped files ----------------------------------------------

void TProjFm::layoutPanels(QSize client) {
  const int dw = std::max(0, client.width() - kClientWidth);
  const int dh = std::max(0, client.height() - kClientHeight);
  m_codePanel->setGeometry(2, 2, 505 + dw, 270 + dh);
  CodeImage->setGeometry(25, 7, 438 + dw, 231 + dh);
  CodeScroll->setGeometry(463 + dw, 7, 17, 231 + dh);
  const int stripY = 243 + dh;
  ComLabel->move(25, stripY);
  ICSPLabel->move(80, stripY);
  AutoLabel->move(123, stripY);
  StatusLabel->setGeometry(166, stripY, kStatusWidth + dw, 22);
  ChecksumLabel->setGeometry(169 + kStatusWidth + dw, stripY, kChecksumWidth, 22);
  ProgressBar1->setGeometry(172 + kStatusWidth + kChecksumWidth + dw, stripY, 308 - kStatusWidth - kChecksumWidth, 22);
  m_socketPanel->setGeometry(511 + dw, 2, 118, 270 + dh);
  SocketImage->setGeometry(2, 2, 114, 266 + dh);
  ButtonPanel->setGeometry(2, 274 + dh, 505 + dw, 108);
  m_chipPanel->setGeometry(511 + dw, 274 + dh, 118, 108);
}

void TProjFm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (centralWidget() && m_codePanel) layoutPanels(centralWidget()->size());
}

void TProjFm::restoreSavedGeometry() {
  m_geometryRestored = true;
  const std::optional<WindowGeometry>& g = m_controller->startup().User.mainWindow;
  if (!g || m_controller->app().QuickMode) return;
  resize(std::max(g->width, kClientWidth), std::max(g->height, minimumSizeHint().height()));
  // Only where a screen still shows it (a monitor may have gone since).
  const QPoint at(g->x, g->y);
  for (const QScreen* s : QGuiApplication::screens()) {
    if (s->availableGeometry().contains(at)) {
      move(at);
      break;
    }
  }
  if (g->maximized) setWindowState(windowState() | Qt::WindowMaximized);
}

void TProjFm::keepGeometry() {
  const QRect normal = isMaximized() || isMinimized() ? normalGeometry() : QRect(pos(), size());
  if (!normal.isValid()) return;
  m_controller->startup().User.mainWindow = WindowGeometry{normal.x(), normal.y(), normal.width(), normal.height(), isMaximized()};
}

std::vector<std::string> TProjFm::DroppedHexFiles(const QMimeData* data) {
  std::vector<std::string> files;
  if (!data || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    const QString path = url.toLocalFile();
    const QString lower = path.toLower();
    if (lower.endsWith(".hex") || lower.endsWith(".ihex") || lower.endsWith(".ihx")) files.push_back(S(path));
  }
  return files;
}

void TProjFm::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedHexFiles(event->mimeData()).empty() && !m_controller->OperationRunning())
    event->acceptProposedAction();
}

void TProjFm::dropEvent(QDropEvent* event) {
  const std::vector<std::string> files = DroppedHexFiles(event->mimeData());
  if (files.empty() || m_controller->OperationRunning()) return;
  event->acceptProposedAction();
  run([this, files] { m_controller->files().FilesDropped(files); });
}

#pragma once
// TProjFm: the main window. It owns the Controller, shows the Controller's view
// state and forwards every event to it; as the Controller's Operator it shows
// the message boxes, file dialogs, the nine dialogs and the help window.
//
// Host usage:
//   TProjFm w(link, clock, programDir);       // every file in programDir
//   TProjFm w(link, clock, where, files);     // files where FileLocations says
//   w.controller().startup().CommandLine = arguments;   // before Start()
//   QObject::connect(&w, &TProjFm::mainWindowClosed, &app, &QApplication::quit);
//   w.controller().Start();   // the first Timer1 tick runs the start-up sequence
//   w.show();   // the controller's timers then tick on the event loop
#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "presenters/operator.h"
#include "presenters/view_state.h"

class QComboBox;
class QDragEnterEvent;
class QDropEvent;
class QMimeData;
class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QScrollBar;

class TPortFm;
class TEraseFm;
class TFlyForm;
class TFuseEditFM;
class TOscCalFm;
class TEditFm;
class TEditCodeFm;
class TFuseValFm;
class TDebugFm;

namespace burnwell {
class SerialTrace;
class BoardLink;
class Clock;
class Controller;
class FileSystem;
struct FileLocations;
}  // namespace burnwell

namespace burnwell::ui {
class CodeView;
class HelpWindow;
}  // namespace burnwell::ui

class TProjFm : public QMainWindow, public burnwell::Operator {
  Q_OBJECT
 public:
  static constexpr int kClientWidth = 632;
  static constexpr int kClientHeight = 384;

  TProjFm(burnwell::BoardLink& link, burnwell::Clock& clock, std::string programDir, QWidget* parent = nullptr);
  TProjFm(burnwell::BoardLink& link, burnwell::Clock& clock, burnwell::FileLocations where,
          burnwell::FileSystem& files, QWidget* parent = nullptr);
  ~TProjFm() override;

  burnwell::Controller& controller() { return *m_controller; }

  // ---- Operator ----
  burnwell::MsgAnswer Message(burnwell::MsgKind kind, burnwell::MsgButtons buttons, const std::string& text) override;
  burnwell::MsgAnswer MessageWithDetails(burnwell::MsgKind kind, burnwell::MsgButtons buttons,
                                         const std::string& text, const std::string& details) override;
  void Ask(burnwell::MsgKind kind, burnwell::MsgButtons buttons, const std::string& text, const std::string& details,
           std::function<void(burnwell::MsgAnswer)> answered) override;
  void AskPreferring(burnwell::MsgKind kind, burnwell::MsgButtons buttons, const std::string& text,
                     const std::string& details, burnwell::MsgAnswer preferred,
                     std::function<void(burnwell::MsgAnswer)> answered) override;
  void ViewChanged(unsigned areas) override;
  void Refresh() override;
  bool OpenFileDialog(const burnwell::FileDialogRequest& request, std::string& path) override;
  bool SaveFileDialog(const burnwell::FileDialogRequest& request, std::string& path) override;
  bool ShowPortDialog() override;
  bool ShowEraseDialog() override;
  bool ShowFuseEditor() override;
  void ShowFuseValues() override;
  bool ShowOscalDialog() override;
  bool ShowDebugDialog() override;
  bool ShowCodeEditor() override;
  bool ShowChipEditor() override;
  void Help(burnwell::HelpCommand command, int context) override;
  bool LaunchProgram(const std::string& path) override;
  void CloseMainWindow() override;

  // The menu entry of a control (nullptr for the buttons and panels).
  QAction* action(burnwell::Ctl c) const;
  // The push button of a control (nullptr for menu entries).
  QPushButton* button(burnwell::Ctl c) const;
  // A top menu: Ctl::MenuFile, MenuProgrammer, MenuOptions or MenuHelp.
  QMenu* topMenu(burnwell::Ctl c) const;
  // "Filter name|*.a;*.b|..." as Qt name filters ("Filter name (*.a *.b)").
  static QStringList NameFilters(const std::string& filter);

  // The main window's controls, by the names the rest of the program uses.
  burnwell::ui::CodeView* CodeImage = nullptr;
  QScrollBar* CodeScroll = nullptr;
  QLabel* ComLabel = nullptr;
  QLabel* ICSPLabel = nullptr;
  QLabel* AutoLabel = nullptr;
  QLabel* StatusLabel = nullptr;
  QLabel* ChecksumLabel = nullptr;  // the image checksum beside the status line
  QProgressBar* ProgressBar1 = nullptr;
  QLabel* SocketImage = nullptr;
  QWidget* ButtonPanel = nullptr;
  QComboBox* ChipSelect = nullptr;
  QPushButton* CanButt = nullptr;
  QLabel* TimeLabel = nullptr;

  // The dialogs, created once after the main window, in this order.
  TPortFm* PortFm = nullptr;
  TEraseFm* EraseFm = nullptr;
  TFlyForm* FlyForm = nullptr;
  TFuseEditFM* FuseEditFM = nullptr;
  TOscCalFm* OscCalFm = nullptr;
  TEditFm* EditFm = nullptr;
  TEditCodeFm* EditCodeFm = nullptr;
  TFuseValFm* FuseValFm = nullptr;
  TDebugFm* DebugFm = nullptr;
  burnwell::ui::HelpWindow* helpWindow();
  // Options > Production...: opens the Production window (set by the program).
  std::function<void()> OnProductionWindow;
  // Options > Log Serial Traffic...: starts a trace into a file chosen here
  // (a save dialog unless set), or stops the running one.
  std::function<std::string()> ChooseTraceFile;
  void LogSerialTrafficClick();
  bool serialTraceOn() const;

 signals:
  // The window has closed for good (FormClose has run): the program ends.
  void mainWindowClosed();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  using ControllerFactory = std::function<std::unique_ptr<burnwell::Controller>(burnwell::Operator&)>;
  TProjFm(burnwell::BoardLink& link, const ControllerFactory& makeController, QWidget* parent);
  struct MenuEntry {
    QAction* action = nullptr;
    std::vector<burnwell::Ctl> gates;  // menus whose enabled state the entry follows too
  };

  // Places the panels for a client area of this size: at 632 x 384 exactly
  // where the fixed layout puts them; extra room goes to the code view.
  void layoutPanels(QSize client);
  // The saved geometry (per-user settings), once start-up has read it.
  void restoreSavedGeometry();
  void keepGeometry();
  // The HEX files among dropped URLs (local files only).
  static std::vector<std::string> DroppedHexFiles(const QMimeData* data);
  void buildPanels();
  void buildCodePanel(QWidget* client);
  void buildStatusStrip(QFrame* codePanel);
  void buildSocketPanel(QWidget* client);
  void buildButtonPanel(QWidget* client);
  void buildChipPanel(QWidget* client);
  void buildMenu();
  QMenu* buildFileMenu(QMenuBar* bar);
  void buildModelMenu(QMenu* file);
  void buildRecentAndMplabMenus(QMenu* file);
  QMenu* buildProgrammerMenu(QMenuBar* bar);
  QMenu* buildOptionsMenu(QMenuBar* bar);
  void buildCalibrationStyleMenu(QMenu* options);
  QMenu* buildHelpMenu(QMenuBar* bar);
  QAction* addEntry(QMenu* menu, burnwell::Ctl c, const QString& caption, const QKeySequence& shortcut,
                    std::function<void()> command, std::vector<burnwell::Ctl> gates, bool checkable = false);
  // Runs a command of the Controller, then shows whatever it changed.
  void run(const std::function<void()>& command);
  QWidget* dialogParent();

  void syncCommands();
  void syncLabels();
  void syncChips();
  void syncCodeView();
  void syncSocket();
  void syncFly();
  void syncWindow();
  void syncDialogs();

  burnwell::BoardLink& m_link;
  // Declared before the controller, whose trace hooks use it: it goes last.
  std::unique_ptr<burnwell::SerialTrace> m_trace;
  QAction* m_traceAction = nullptr;
  std::unique_ptr<burnwell::Controller> m_controller;
  bool m_ready = false;
  bool m_shownOnce = false;
  bool m_closed = false;
  int m_wheelRemainder = 0;

  std::array<MenuEntry, burnwell::kCtlCount> m_entries{};
  std::array<QPushButton*, burnwell::kCtlCount> m_buttons{};
  std::array<QMenu*, 4> m_topMenus{};
  QMenu* m_resetPolarityMenu = nullptr;

  QFrame* m_codePanel = nullptr;
  QFrame* m_socketPanel = nullptr;
  QFrame* m_chipPanel = nullptr;
  bool m_geometryRestored = false;
  int m_chipFocusRequests = 0;  // the view's requests already served
  std::vector<std::string> m_shownChips;
  std::string m_shownSocket;
  // The window states last taken from the view: only a change of the view
  // moves the windows, so the user's own minimizing is left alone.
  bool m_appliedMainVisible = true;
  bool m_appliedMinimized = false;
  bool m_appliedFlyShown = false;

  std::unique_ptr<burnwell::ui::HelpWindow> m_help;
};

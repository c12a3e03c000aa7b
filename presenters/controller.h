#pragma once
// The presenter behind the main window TProjFm: it owns the application
// state, the chip list and the selected chip, the memory image and the board's
// session, and owns the presenters of the board commands, the dialogs and
// the menus (board commands, fuses, calibration, debug vector, port, chip
// list, files, code view, menu commands, production jobs), which run their
// flows on its state.
// It reaches the outside only through the board link, the clock and the
// operator, so every command runs the same in the window, in burnwell-cli and
// in tests. Nothing starts before Start().
#include <array>
#include <initializer_list>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "production/app_state.h"
#include "presenters/board_commands_presenter.h"
#include "presenters/calibration_presenter.h"
#include "presenters/chip_list_presenter.h"
#include "presenters/code_view_presenter.h"
#include "presenters/debug_vector_presenter.h"
#include "presenters/files_presenter.h"
#include "presenters/fuse_presenter.h"
#include "presenters/menu_presenter.h"
#include "presenters/port_presenter.h"
#include "presenters/production_presenter.h"
#include "production/checksum_rules.h"
#include "production/job_control.h"
#include "production/file_locations.h"
#include "base/file_system.h"
#include "chips/chip_catalogue.h"
#include "image/code_edit.h"
#include "image/image_document.h"
#include "protocol/board_link.h"
#include "protocol/clock.h"
#include "presenters/dialog_models.h"
#include "protocol/engine.h"
#include "session/gang_run.h"
#include "session/board_session.h"
#include "presenters/operator.h"
#include "presenters/user_settings.h"
#include "presenters/view_state.h"

namespace burnwell {

struct CommandLineArgs;
struct Settings;

// What the controller reaches the outside through.
struct ControllerContext {
  BoardLink& Serial1;
  Clock& Clk;
  Operator& Op;
  FileSystem& Files;              // every file read or written goes through it
  const FileLocations Locations;  // where pro.dat, the chip list and devlist.txt live
};

// The program's start-up and shutdown state.
struct StartupState {
  std::vector<std::string> CommandLine;  // arguments after the program name
  // The per-user settings beside pro.dat (window geometry, Verify After
  // Programming): read at start-up, written on close.
  UserSettings User;
  // False while start-up has not applied pro.dat (a failed chip file ends the
  // program before that): closing then keeps the old pro.dat.
  bool SettingsApplied = false;
  std::string SettingsWriteError;  // why the last pro.dat write failed, "" when it did not
};

// What the programs around the window listen to (all unset: nothing).
struct ControllerHooks {
  // Auto Program: each chip's programming run as it ends, with the image it
  // was given (the production log of the main window's loop).
  std::function<void(const Outcome&, const MemoryImage&)> OnAutoProgramChip;
  // Every byte on the wire as the engine handles it, with the state's name and
  // the milliseconds since the operation began (serial traces); and the end of
  // each operation.
  std::function<void(bool sent, const uint8_t* data, size_t size, const char* state, long long ms)> Traffic;
  std::function<void()> TrafficEnded;
  // Sees each of the engine's boxes before the operator shows it (burnwell-cli's
  // consent rules).
  std::function<void(const Question&)> BeforeQuestion;
  // A verify takes the chip's calibration as programming with "Insert
  // Original" would have put it into the image (burnwell-cli, where the
  // programming ran in another process).
  bool VerifyTakesChipCalibration = false;
};

class Controller : public BoardSessionListener {
  // The presenters run their flows on the controller's state and helpers.
  friend class BoardCommandsPresenter;
  friend class FusePresenter;
  friend class CalibrationPresenter;
  friend class DebugVectorPresenter;
  friend class PortPresenter;
  friend class ChipListPresenter;
  friend class FilesPresenter;
  friend class CodeViewPresenter;
  friend class MenuPresenter;
  friend class ProductionPresenter;
  // A gang run's preparation on the window's image (presenters/multi_board.cpp).
  friend bool PrepareMultiOperation(Controller& c, MultiOperation op);

 public:
  // Every file in `programDir`, on the real file system.
  Controller(BoardLink& link, Clock& clock, Operator& op, std::string programDir);
  // Files where `where` says, through `files`.
  Controller(BoardLink& link, Clock& clock, Operator& op, FileLocations where, FileSystem& files);
  ~Controller() override;
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  // Starts the program: the first tick of Timer1 runs the start-up sequence
  // (pro.dat, the chip file, the command line, the port).
  void Start() { StartTimer1(); }

  // ---- State ----------------------------------------------------------------
  AppState& app() { return App; }
  const AppState& app() const { return App; }
  ViewState& view() { return View; }
  const ViewState& view() const { return View; }
  ChipDefinition& chip() { return Chip; }  // the selected chip's definition
  const ChipDefinition& chip() const { return Chip; }
  MemoryImage& image() { return Image; }  // the memory image the commands work on
  const MemoryImage& image() const { return Image; }
  StartupState& startup() { return m_startup; }
  ControllerHooks& hooks() { return m_hooks; }
  const ControllerContext& context() const { return m_ctx; }
  // How the last board command ended: the engine's outcome, or Refused when
  // the command stopped before anything was sent. Empty while none has ended.
  const std::optional<Outcome>& lastOutcome() const { return LastOutcome; }
  // The image with what its HEX files said when they were read (the data
  // beyond the chip, the warnings).
  const ImageDocument& document() const { return Document; }
  // The exit code of a one-shot run (/Q), for the IDE that started it: the
  // verdict on the last outcome (0 passed, 1 the chip failed or the run was
  // declined, 3 board or port; 3 also when no command ended).
  int QuickRunExitCode() const;

  // ---- The presenters of the board commands, the dialogs and the menus ----------------
  BoardCommandsPresenter& commands() { return m_commands; }
  FusePresenter& fuses() { return m_fuses; }
  CalibrationPresenter& calibration() { return m_calibration; }
  DebugVectorPresenter& debugVector() { return m_debugVector; }
  PortPresenter& ports() { return m_ports; }
  ChipListPresenter& chipList() { return m_chipList; }
  const ChipListPresenter& chipList() const { return m_chipList; }
  FilesPresenter& files() { return m_files; }
  const FilesPresenter& files() const { return m_files; }
  CodeViewPresenter& codeView() { return m_codeView; }
  const CodeViewPresenter& codeView() const { return m_codeView; }
  MenuPresenter& menus() { return m_menus; }
  ProductionPresenter& production() { return m_production; }
  const ProductionPresenter& production() const { return m_production; }

  // ---- The window, its caption and timers (presenters/controller.cpp) ----
  void SetCaption();
  void Timer1Timer();
  bool Timer1Enabled() const { return m_timer1->active(); }  // start-up still pending
  // An operation, a reset or a probe is outstanding (commands are refused),
  // or a keep-EEPROM program run is between its read and its programming.
  bool OperationRunning() const { return m_board.busy(); }

  // ---- Start-up and shutdown (presenters/startup.cpp) ----
  bool ExecuteStartupProcedures();
  bool FormCloseQuery();
  void FormClose();

 private:
  // ---- Owned state ----
  AppState App;
  ViewState View;
  // What the commands work on, each part with its own rules: the chip file
  // and the selected chip, the memory image and its HEX files.
  ChipCatalogue Catalogue;
  ImageDocument Document;
  // Their data under the names the commands use.
  ChipDefinition& Chip = Catalogue.Chip;
  MemoryImage& Image = Document.Image;
  RealFileSystem m_realFiles;  // the files, when none were handed in
  ControllerContext m_ctx;
  StartupState m_startup;
  ControllerHooks m_hooks;
  // The checksum rules beside the chip list, read when the controller is made.
  LoadedChecksumRules ChecksumRules;
  std::optional<Outcome> LastOutcome;

  // The window's helpers the presenters share.
  void FormCreate();
  void Timer2Timer();
  MsgAnswer Message(MsgKind kind, MsgButtons buttons, const std::string& text) {
    return m_ctx.Op.Message(kind, buttons, text);
  }
  void Info(const std::string& text) { Message(MsgKind::Information, MsgButtons::Ok, text); }
  void Error(const std::string& text) { Message(MsgKind::Error, MsgButtons::Ok, text); }
  // Timer1 carries the deferred start-up tick (the engine has its own watchdog).
  void StartTimer1() { m_timer1->start(100); }
  void StopTimer1() { m_timer1->stop(); }
  void CloseMainWindow() { m_ctx.Op.CloseMainWindow(); }
  std::string ChipSelectText() const { return m_chipList.ChipSelectText(); }
  // Status line, progress and view helpers.
  void SetStatus(const std::string& text, bool refreshNow = false);
  void SetProgressMax(int max);      // main bar (the fly bar follows at operation start)
  void SetProgress(int position);    // both bars
  // Tells the operator which areas changed, after bringing the checksum text
  // and caption up to date and, in production mode, locking what the job fixes.
  void Changed(unsigned areas);
  void DisableUserButtons();
  void StartAutoProgramCounts();  // the fly window's counts start again at 0 (presenters/auto_counts.cpp)
  // Start-up's steps: pro.dat's options on the menus, the remembered or
  // named chip.
  void ShowSavedOptions(const Settings& saved);
  void PreselectStartupChip(const Settings& saved, const CommandLineArgs& cl);
  // The guards of a board command: a chip is selected (`needChip`), the port
  // is open. False, with the first that fails shown, when it must not start.
  bool CheckButtonsAllow(bool needChip);
  // The engine with the menu settings of the moment.
  Engine& Board();
  // The command guard: nothing runs, a chip is selected (`needChip`), the
  // port is open. False when the command must not start (reported as Refused).
  bool BeginCommand(Operation op, bool needChip);
  // The command stopped before anything was sent, with `text` shown (or none).
  void Refuse(Operation op, const std::string& text = {});
  // Starts an engine operation; false when the port went away meanwhile.
  bool StartOperation(Operation op, const std::function<bool(Engine&)>& begin);

  // EngineListener.
  void engineStatus(const std::string& text, bool refreshNow) override { SetStatus(text, refreshNow); }
  void engineProgressMax(int max) override { SetProgressMax(max); }
  void engineProgress(int position) override { SetProgress(position); }
  void engineQuestion(const Question& question) override;
  void engineBusy() override { DisableUserButtons(); }
  void engineIdle(bool showReady) override;
  void engineOutcome(const Outcome& outcome) override;  // presenters/auto_counts.cpp
  void engineTraffic(bool sent, const uint8_t* data, size_t size, const char* state) override {
    if (m_hooks.Traffic) m_hooks.Traffic(sent, data, size, state, m_engine.runElapsedMs());
  }
  void engineImageChanged(bool wordsRead) override;
  void engineCalibrationRead(const std::string& oscal, const std::string& bandgap) override;
  void engineBoardConnected() override;
  void engineLinkLost() override;
  void engineQuickRunEnded() override { CloseMainWindow(); }
  void engineOtherModel(int model) override;
  void engineChipInserted() override { m_commands.ProgramCommand(); }
  void engineAutoStatus(const std::string& text) override;

  // The status line names the chip's calibration when a program run kept it.
  void NoteKeptCalibration(const Outcome& outcome);
  bool m_calibrationDeclined = false;  // the run's calibration question was answered No

  void ApplyInitialView();
  std::unique_ptr<Timer> m_timer1;      // the start-up tick
  std::unique_ptr<Timer> m_timer2;      // the clock label
  std::unique_ptr<Timer> m_quickStart;  // quick mode: programming starts 1 s after the board connected
  // Keep EEPROM: the session reads the chip's EEPROM, then programs with it.
  void StartKeepEepromRead();
  void KeepEepromReadEnded(const Outcome& failed);
  unsigned RefreshChecksumView();
  std::string m_captionBase;  // the caption before the checksum
  BoardSession m_board;
  Engine& m_engine = m_board.engine();
  BoardCommandsPresenter m_commands{*this};
  FusePresenter m_fuses{*this};
  CalibrationPresenter m_calibration{*this};
  DebugVectorPresenter m_debugVector{*this};
  PortPresenter m_ports{*this};
  ChipListPresenter m_chipList{*this};
  FilesPresenter m_files{*this};
  CodeViewPresenter m_codeView{*this};
  MenuPresenter m_menus{*this};
  ProductionPresenter m_production{*this};
};

}  // namespace burnwell

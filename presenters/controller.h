#pragma once
// The presenter behind the main window TProjFm, and the window's composition
// root: it owns the application and view state and the board's session, and
// makes the presenters of the board commands, the dialogs and the menus
// (board commands, fuses, calibration, debug vector, port, chip list, files,
// code view, menu commands, production jobs). The chip list presenter owns
// the chip file and the selected chip, the files presenter the memory image;
// each presenter is handed the state it works on, the others it calls, and
// the window (WindowView) and the command guard (CommandGuard), which the
// controller implements.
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
#include "presenters/window_services.h"

namespace burnwell {

struct CommandLineArgs;
struct Settings;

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

class Controller;
// The production job rules' view of the window (presenters/controller_job.cpp).
std::unique_ptr<JobDesk> MakeControllerDesk(Controller& c);

class Controller : public BoardSessionListener, public WindowView, public CommandGuard {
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
  const ImageDocument& document() const { return m_files.document(); }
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
  void SetCaption() override;
  void Timer1Timer();
  bool Timer1Enabled() const override { return m_timer1->active(); }  // start-up still pending
  // An operation, a reset or a probe is outstanding (commands are refused),
  // a keep-EEPROM program run is between its read and its programming, or a
  // program run's verify (a job's "full" verify policy) is still to come.
  bool OperationRunning() const override { return m_board.busy() || m_verifyPending; }

  // ---- Start-up and shutdown (presenters/startup.cpp) ----
  bool ExecuteStartupProcedures();
  bool FormCloseQuery();
  void FormClose();

 private:
  // ---- Owned state ----
  AppState App;
  ViewState View;
  RealFileSystem m_realFiles;  // the files, when none were handed in
  ControllerContext m_ctx;
  StartupState m_startup;
  ControllerHooks m_hooks;
  std::optional<Outcome> LastOutcome;

  void FormCreate();
  void Timer2Timer();
  // Timer1 carries the deferred start-up tick (the engine has its own watchdog).
  void StartTimer1() { m_timer1->start(100); }
  void StopTimer1() { m_timer1->stop(); }
  std::string ChipSelectText() const { return m_chipList.ChipSelectText(); }
  void SetProgress(int position);  // both bars
  void DisableUserButtons();

  // ---- WindowView: the status line, progress, caption, boxes and redraws ----
  using WindowView::SetStatus;
  void SetStatus(const std::string& text, bool refreshNow) override;
  void SetProgressMax(int max) override;
  void Changed(unsigned areas) override;
  MsgAnswer Message(MsgKind kind, MsgButtons buttons, const std::string& text) override {
    return m_ctx.Op.Message(kind, buttons, text);
  }
  void CloseMainWindow() override { m_ctx.Op.CloseMainWindow(); }
  void StartAutoProgramCounts() override;  // presenters/auto_counts.cpp
  // Start-up's steps: pro.dat's options on the menus, the remembered or
  // named chip.
  void ShowSavedOptions(const Settings& saved);
  void PreselectStartupChip(const Settings& saved, const CommandLineArgs& cl);

  // ---- CommandGuard: whether a board command may run, and its start ----
  bool CheckButtonsAllow(bool needChip) override;
  Engine& Board() override;
  bool BeginCommand(Operation op, bool needChip) override;
  using CommandGuard::Refuse;
  void Refuse(Operation op, const std::string& text) override;
  bool StartOperation(Operation op, const std::function<bool(Engine&)>& begin) override;
  void ForgetLastOutcome() override { LastOutcome.reset(); }
  void StartKeepEepromRead() override;  // presenters/production_mode.cpp
  void CancelOperation() override { m_engine.cancel(); }
  void StopEngine(bool showReady) override { m_engine.stop(showReady); }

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
  // A job's "full" verify policy: the verify run after a program run that
  // passed, started once the engine has come back from the program run.
  std::unique_ptr<Timer> m_verifyAfter;
  bool m_verifyPending = false;
  // Keep EEPROM: the session read the chip's EEPROM, or failed to.
  void KeepEepromReadEnded(const Outcome& failed);
  unsigned RefreshChecksumView();
  std::string m_captionBase;  // the caption before the checksum
  BoardSession m_board;
  Engine& m_engine = m_board.engine();
  std::unique_ptr<JobDesk> m_desk = MakeControllerDesk(*this);
  // The presenters, each handed the parts it works on. The chip list and the
  // files come first: the others are handed their chip and image.
  ChipListPresenter m_chipList{*this, m_ctx, App, View, m_files, m_fuses, m_menus};
  FilesPresenter m_files{*this, m_ctx, App, View, m_chipList, m_fuses, m_codeView};
  ChipDefinition& Chip = m_chipList.chip();
  MemoryImage& Image = m_files.image();
  BoardCommandsPresenter m_commands{*this, *this, m_ctx, App, View, Chip, Image,
                                    m_chipList, m_files, m_fuses, m_codeView, m_ports, m_production};
  FusePresenter m_fuses{*this, m_ctx, App, Chip, Image, m_chipList, m_menus};
  CalibrationPresenter m_calibration{*this, *this, m_ctx, App, View, Chip, Image,
                                     m_chipList, m_fuses, m_codeView, m_menus};
  DebugVectorPresenter m_debugVector{*this, *this, m_ctx, Chip, m_chipList};
  PortPresenter m_ports{*this, *this, m_ctx, App, View, m_commands};
  CodeViewPresenter m_codeView{*this, m_ctx, App, View, Chip, Image};
  MenuPresenter m_menus{*this, *this, m_ctx, App, View, m_startup.User, m_chipList, m_files};
  ProductionPresenter m_production{*this, *this, m_ctx, App, View, Image, *m_desk, m_chipList, m_files};
};

}  // namespace burnwell

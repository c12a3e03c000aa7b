#pragma once
// The state and logic behind the main window TProjFm: it owns the application
// state, the chip list and the selected chip, the memory image, the protocol
// engine, and the models of the dialogs. It reaches the outside only through
// the board link, the clock and the operator, so every command runs the same
// in the window, in burnwell-cli and in tests.
//
// The methods are grouped by responsibility; each group lives in its own
// source file (named in the group's comment).
#include <array>
#include <initializer_list>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/calibration_presenter.h"
#include "app/chip_list_presenter.h"
#include "app/code_view_presenter.h"
#include "app/debug_vector_presenter.h"
#include "app/files_presenter.h"
#include "app/fuse_presenter.h"
#include "app/menu_presenter.h"
#include "app/port_presenter.h"
#include "app/checksum_rules.h"
#include "app/job_control.h"
#include "app/file_locations.h"
#include "base/file_system.h"
#include "chips/chip_catalogue.h"
#include "image/code_edit.h"
#include "image/image_document.h"
#include "protocol/board_link.h"
#include "protocol/clock.h"
#include "app/dialog_models.h"
#include "protocol/engine.h"
#include "session/board_session.h"
#include "app/operator.h"
#include "app/user_settings.h"
#include "app/view_state.h"

namespace burnwell {

struct CommandLineArgs;
struct Settings;

class Controller : public BoardSessionListener {
  // The dialogs' presenters run their flows on the controller's state and helpers.
  friend class FusePresenter;
  friend class CalibrationPresenter;
  friend class DebugVectorPresenter;
  friend class PortPresenter;
  friend class ChipListPresenter;
  friend class FilesPresenter;
  friend class CodeViewPresenter;
  friend class MenuPresenter;

 public:
  // Every file in `programDir`, on the real file system.
  Controller(BoardLink& link, Clock& clock, Operator& op, std::string programDir);
  // Files where `where` says, through `files`.
  Controller(BoardLink& link, Clock& clock, Operator& op, FileLocations where, FileSystem& files);
  ~Controller() override;
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  // ---- Owned state -------------------------------------------------------
  AppState App;
  ViewState View;
  std::vector<std::string> CommandLine;  // arguments after the program name
  // The per-user settings beside pro.dat (window geometry, Verify After
  // Programming): read at start-up, written on close.
  UserSettings User;

  // What the commands work on, each part with its own rules: the chip file
  // and the selected chip, the memory image and its HEX files, the fuse
  // editor's slots.
  ChipCatalogue Catalogue;
  ImageDocument Document;
  // Their data under the names the commands use.
  ChipDefinition& Chip = Catalogue.Chip;  // the selected chip's definition
  MemoryImage& Image = Document.Image;

  // The dialogs' models (the editing ones carry their own rules).
  EraseDialogModel EraseDialog;

  // The dialogs' flows, each with its own presenter.
  FusePresenter& fuses() { return m_fuses; }
  const FusePresenter& fuses() const { return m_fuses; }
  CalibrationPresenter& calibration() { return m_calibration; }
  const CalibrationPresenter& calibration() const { return m_calibration; }
  DebugVectorPresenter& debugVector() { return m_debugVector; }
  const DebugVectorPresenter& debugVector() const { return m_debugVector; }
  PortPresenter& ports() { return m_ports; }
  const PortPresenter& ports() const { return m_ports; }
  ChipListPresenter& chipList() { return m_chipList; }
  const ChipListPresenter& chipList() const { return m_chipList; }
  FilesPresenter& files() { return m_files; }
  const FilesPresenter& files() const { return m_files; }
  CodeViewPresenter& codeView() { return m_codeView; }
  const CodeViewPresenter& codeView() const { return m_codeView; }
  MenuPresenter& menus() { return m_menus; }

  BoardLink& Serial1;
  Clock& Clk;
  Operator& Op;
  FileSystem& Files;              // every file read or written goes through it
  const FileLocations Locations;  // where pro.dat, the chip list and devlist.txt live

  // The checksum rules beside the chip list, read when the controller is made.
  LoadedChecksumRules ChecksumRules;
  // The checksum of the image for the selected chip (no number without a
  // selected chip or a table for it).
  ImageChecksum CurrentChecksum() const;

  // The board behind Serial1: its session and engine.
  BoardSession& session() { return m_board; }
  Engine& engine() { return m_engine; }
  const Engine& engine() const { return m_engine; }
  // How the last board command ended: the engine's outcome, or Refused when
  // the command stopped before anything was sent. Empty while none has ended.
  std::optional<Outcome> LastOutcome;
  // Auto Program: each chip's programming run as it ends, with the image it
  // was given (the production log of the main window's loop; unset: none).
  std::function<void(const Outcome&, const MemoryImage&)> OnAutoProgramChip;
  // Every byte on the wire as the engine handles it, with the state's name and
  // the milliseconds since the operation began (serial traces); and the end of
  // each operation. Unset: nothing is traced.
  std::function<void(bool sent, const uint8_t* data, size_t size, const char* state, long long ms)> Traffic;
  std::function<void()> TrafficEnded;
  // Sees each of the engine's boxes before the operator shows it (burnwell-cli's
  // consent rules). Unset: nothing.
  std::function<void(const Question&)> BeforeQuestion;
  // A verify takes the chip's calibration as programming with "Insert
  // Original" would have put it into the image (burnwell-cli, where the
  // programming ran in another process).
  bool VerifyTakesChipCalibration = false;

  // ---- The window, its status line and timers (app/controller.cpp) ----
  void FormCreate();
  void SetCaption();
  bool CheckButtonsAllow(bool needChip);
  void Timer1Timer();
  void Timer2Timer();
  MsgAnswer Message(MsgKind kind, MsgButtons buttons, const std::string& text) {
    return Op.Message(kind, buttons, text);
  }
  void Info(const std::string& text) { Message(MsgKind::Information, MsgButtons::Ok, text); }
  void Error(const std::string& text) { Message(MsgKind::Error, MsgButtons::Ok, text); }
  // Timer1 carries the deferred start-up tick (the engine has its own watchdog).
  void StartTimer1() { m_timer1->start(100); }
  void StopTimer1() { m_timer1->stop(); }
  bool Timer1Enabled() const { return m_timer1->active(); }
  void CloseMainWindow() { Op.CloseMainWindow(); }
  std::string ChipSelectText() const;  // the chip selector's current entry, "" when none

  // ---- Start-up, shutdown, settings file, command line (app/startup.cpp) ----
  bool ExecuteStartupProcedures();
  bool FormCloseQuery();
  void FormClose();
  // False while start-up has not applied pro.dat (a failed chip file ends the
  // program before that): closing then keeps the old pro.dat.
  bool SettingsApplied = false;
  std::string SettingsWriteError;  // why the last pro.dat write failed, "" when it did not

  // ---- The board (the port and the reset line: PortPresenter) ----

  // An operation, a reset or a probe is outstanding (commands are refused),
  // or a keep-EEPROM program run is between its read and its programming.
  bool OperationRunning() const { return m_engine.busy() || m_keepEeprom.has_value(); }

  // ---- Production jobs and keep-EEPROM (app/production_mode.cpp) ----
  struct OpenJob {
    ProductionJob job;
    std::string path;    // the .bwjob file
    std::string sha256;  // JobContentSha256
    std::shared_ptr<ScratchFolder> folder;  // where its HEX files were put
  };
  // The production job the window runs (production mode), or none.
  std::optional<OpenJob> Job;
  // Opens a job file into the window; on a problem shows it and leaves the
  // window as it was before (the image reset). True when the job is open.
  bool OpenJobFile(const std::string& path);
  void OpenProductionJob1Click();
  // Leaves production mode after asking (`ask`); true when it was left.
  bool CloseProductionJob(bool ask);
  void CloseProductionJob1Click() { CloseProductionJob(true); }
  // Writes the window's state as a job (name: the file's name without its extension).
  bool SaveProductionJob(const std::string& path);
  void SaveProductionJob1Click();
  void KeepEeprom1Click();
  // What the last program run kept with keep-EEPROM ("128 EEPROM bytes kept
  // from the chip (5 not blank)"); none when it kept nothing.
  std::optional<std::string> KeptEeprom;
  // Production mode: the controls of what the job fixes disabled (every
  // change of the commands' states passes here while a job is open).
  void LockProductionControls();

 private:
  // Status line, progress and view helpers.
  void SetStatus(const std::string& text, bool refreshNow = false);
  void SetProgressMax(int max);      // main bar (the fly bar follows at operation start)
  void SetProgress(int position);    // both bars
  // Tells the operator which areas changed, after bringing the checksum text
  // and caption up to date and, in production mode, locking what the job fixes.
  void Changed(unsigned areas);
  void DisableUserButtons();
  void StartAutoProgramCounts();  // the fly window's counts start again at 0 (app/auto_counts.cpp)
  // Start-up's steps: pro.dat's options on the menus, the remembered or
  // named chip, recent entries whose files are gone.
  void ShowSavedOptions(const Settings& saved);
  void PreselectStartupChip(const Settings& saved, const CommandLineArgs& cl);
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
  void engineOutcome(const Outcome& outcome) override;  // app/auto_counts.cpp
  void engineTraffic(bool sent, const uint8_t* data, size_t size, const char* state) override {
    if (Traffic) Traffic(sent, data, size, state, m_engine.runElapsedMs());
  }
  void engineImageChanged(bool wordsRead) override;
  void engineCalibrationRead(const std::string& oscal, const std::string& bandgap) override;
  void engineBoardConnected() override;
  void engineLinkLost() override;
  void engineQuickRunEnded() override { CloseMainWindow(); }
  void engineOtherModel(int model) override;
  void engineChipInserted() override { ProgramCommand(); }
  void engineAutoStatus(const std::string& text) override;

 private:
  RealFileSystem m_realFiles;  // Files, when none was handed in
 public:

  // ---- Board commands: programming (app/controller_commands.cpp) ----
  void ProgButtClick();

 private:
  void ProgramCommand();  // the Program command past the busy check
 public:

  // ---- Board commands: read, verify, blank check, erase (app/controller_commands.cpp) ----
  void ReadButtClick();
  void VerfButtClick();
  void BlankButtClick();
  int LastBlankFlags() const { return m_engine.lastBlankFlags(); }

  // ---- Board commands: chip ID, calibration read (app/controller_commands.cpp) ----
  void ReadChipID1Click();
  void ReadCalibrationAndBG();

  // ---- Cancel, Auto Program, board model (app/operation_front.cpp) ----
  void CanButtClick();
  void AutoProgramClick();
  void Reset1Click();
  void Version1Click();
  void ModelClick(int model);  // a Programmer submenu entry
  void SetProgramVersion(int model, bool apply);

  // ---- The memory image (app/image_control.cpp; its files: FilesPresenter; the code view: CodeViewPresenter) ----
  void ResetCodeMemory(bool fill, bool forgetFiles);
  void SetProgrammingDataSize();

  // ---- Calibration (the dialogs: FusePresenter, CalibrationPresenter, DebugVectorPresenter) ----

 private:
  // The status line names the chip's calibration when a program run kept it.
  void NoteKeptCalibration(const Outcome& outcome);
  bool m_calibrationDeclined = false;  // the run's calibration question was answered No
 public:

 private:
  void ApplyInitialView();
  std::unique_ptr<Timer> m_timer1;      // the start-up tick
  std::unique_ptr<Timer> m_timer2;      // the clock label
  std::unique_ptr<Timer> m_quickStart;  // quick mode: programming starts 1 s after the board connected
  // Keep EEPROM: the image to program while the chip's EEPROM is being read.
  struct KeepEepromRun {
    MemoryImage fileImage;
    MemoryImage read;
  };
  std::optional<KeepEepromRun> m_keepEeprom;
  std::unique_ptr<Timer> m_keepEepromNext;  // programs once the read has ended
  void StartKeepEepromRead();
  void KeepEepromReadEnded(const Outcome& read);
  void ProgramKeptImage();
  unsigned RefreshChecksumView();
  std::string m_captionBase;  // the caption before the checksum
  BoardSession m_board;
  Engine& m_engine = m_board.engine();
  FusePresenter m_fuses{*this};
  CalibrationPresenter m_calibration{*this};
  DebugVectorPresenter m_debugVector{*this};
  PortPresenter m_ports{*this};
  ChipListPresenter m_chipList{*this};
  FilesPresenter m_files{*this};
  CodeViewPresenter m_codeView{*this};
  MenuPresenter m_menus{*this};
};

}  // namespace burnwell

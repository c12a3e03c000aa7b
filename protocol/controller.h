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
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/file_locations.h"
#include "app/file_system.h"
#include "chips/chip_definition.h"
#include "fuses/fuse_slots.h"
#include "image/memory_image.h"
#include "protocol/board_link.h"
#include "protocol/clock.h"
#include "protocol/dialog_models.h"
#include "protocol/operator.h"
#include "protocol/view_state.h"

namespace burnwell {

// The result of the calibration check before programming.
enum class CalCheckResult { GoOn, Stop };

class Controller : public BoardLinkEvents {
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
  ChipDefinition Chip;                 // the selected chip's definition
  std::vector<std::string> ChipInfoLines;
  std::string CheckChipName;
  MemoryImage Image;
  FuseSlots FuseEdits;                 // the fuse editor's slots
  std::vector<std::string> CommandLine;  // arguments after the program name

  // Dialog models.
  PortDialogModel PortDialog;
  EraseDialogModel EraseDialog;
  OscalDialogModel OscCal;
  DebugDialogModel Debug;
  FuseValueModel FuseValues;
  CodeEditorModel CodeEdit;
  ChipEditorModel ChipEdit;

  // Protocol engine fields.
  int ProtocolState = 0;
  std::vector<uint8_t> RxBuffer;
  std::array<uint8_t, 26> ConfigBlock{};
  int WatchdogTicks = 0;
  int TransferCount = 0;
  int TargetState = 0;
  bool CancelRequested = false;
  bool RxError = false;
  bool ResetPending = false;
  bool ProbeSent = false;
  bool ChipIdRequest = false;
  int BlankFlags = 0;
  int AfterBlankState = 0;
  bool FusesPending = false;
  bool VerifyBeforeConfig = false;
  std::string BlankResultText;  // composed by state 204

  BoardLink& Serial1;
  Clock& Clk;
  Operator& Op;
  FileSystem& Files;              // every file read or written goes through it
  const FileLocations Locations;  // where pro.dat, the chip list and devlist.txt live
  // The details of the port error box: what is known about port n and how
  // to fix it (set by the program; unset: no details).
  std::function<std::string(int port)> PortDiagnosis;

  // ---- Part: controller and application state (protocol/controller.cpp) ----
  void FormCreate();
  void SetCaption();
  void DisableUserButtons();
  bool CheckButtonsAllow(bool needChip);
  void Timer1Timer();
  void Timer2Timer();
  void MouseWheel(int delta);
  void CodeScrollChange(int position);
  void CodeScrollEnter();
  void CodeScrollExit();
  // Status line, progress and view helpers.
  void SetStatus(const std::string& text, bool refreshNow = false);
  void SetProgressMax(int max);      // main bar (the fly bar follows at operation start)
  void SetProgress(int position);    // both bars
  void Changed(unsigned areas) { Op.ViewChanged(areas); }
  MsgAnswer Message(MsgKind kind, MsgButtons buttons, const std::string& text) {
    return Op.Message(kind, buttons, text);
  }
  void Info(const std::string& text) { Message(MsgKind::Information, MsgButtons::Ok, text); }
  void Error(const std::string& text) { Message(MsgKind::Error, MsgButtons::Ok, text); }
  void StartTimer1() { Clk.SetTimer1(true); }
  void StopTimer1() { Clk.SetTimer1(false); }
  void CloseMainWindow() { Op.CloseMainWindow(); }
  std::string ChipSelectText() const;  // the chip selector's current entry, "" when none

  // ---- Part: start-up, shutdown, settings file, command line (app/startup.cpp) ----
  bool ExecuteStartupProcedures();
  bool FormCloseQuery();
  void FormClose();
  // False while start-up has not applied pro.dat (a failed chip file ends the
  // program before that): closing then keeps the old pro.dat.
  bool SettingsApplied = false;
  std::string SettingsWriteError;  // why the last pro.dat write failed, "" when it did not

  // ---- Part: recent files and minor commands (app/minor_commands.cpp) ----
  void AddToRecentFileNamesMenu(const std::string& path, bool merged);
  void SetRecentFileNames();
  void SetFileNamesListFromFile(int entry);
  bool CheckFileNames(int entry) const;
  void RecentFile1Click(int entry);
  void SetTheCurrentDirectory();
  void Clear1Click();
  void Start1Click();
  void Path1Click();
  void Contents1Click();
  void About1Click();
  void FlyWindow1Click();
  void FlyFormClose();
  void IgnoreBlankCheck1Click();
  void AutoUpdateFiles1Click();
  void ICSPMode1Click();
  void EepLineModeClick();
  void HelpButtonClick(int context);

  // ---- Part: port management and board reset line (protocol/port_management.cpp) ----
  bool ActivateSerialPort(int port);
  void SetProgrammerReset(bool level);
  void ResetSerial(bool showReady);
  void SerialOff1Click();
  void Port1Click();
  bool PortDialogOkClick();        // the port dialog's OK: false keeps it open
  bool PortDialogKey(char key);    // the port edit's key filter: false drops the key
  void Positive1Click();
  void Negative1Click();
  void Serial1PortLost(const std::string& reason) override;

  // ---- Part: protocol engine core and handshake (protocol/engine.cpp) ----
  void Serial1RxData() override;
  void InitialiseProgrammerVariables(int target);
  void ResetProgrammer();
  void RunProtocolState(int length);  // one engine step for the current state
  void WatchdogTick();                // Timer1 after start-up
  void VStep(uint8_t command);        // 0x02 'V'/'v' for 16-bit cores, else the command byte
  void Send(std::initializer_list<uint8_t> bytes) { Serial1.SendString(bytes); }
  // How the last board command ended, for callers that run without a window
  // (burnwell-cli, tests). Running from the operation start until the first
  // conclusion; the first conclusion of an operation is kept.
  enum class OpResult {
    None,          // no board command yet
    Refused,       // stopped before anything was sent (guard, question, nothing to do)
    Running,       // under way
    Done,          // ended as intended (completion, data verified, board connected...)
    Mismatch,      // data read back differs, or the board reported a bad word
    Declined,      // the user stopped it at a question after it had started
    Cancelled,     // Cancel during a stream
    ReceiveError,  // an unexpected reply
    NoResponse,    // silence after the probe
    Unsupported,   // the firmware answered the probe with "??"
    ResetFailed,   // the board did not identify itself after a reset
    WrongModel,    // the board is another model than the one selected
  };
  OpResult LastResult = OpResult::None;
  std::string LastResultText;  // the message that concluded it, "" when none
  // An operation, a reset or a probe is outstanding (commands are refused).
  bool OperationRunning() const;

 private:
  // Reply rules of the state table, over RxBuffer.
  bool RxEquals(const char* reply) const;  // the whole buffer is `reply`
  bool RxIs(char reply) const { return RxBuffer.size() == 1 && RxBuffer[0] == static_cast<uint8_t>(reply); }
  void RxDrop(size_t count);               // consume bytes from the front
  // Cancel check of the streaming states: true when the operation was ended.
  bool AbortOnCancel();
  // After a modal box shown during an operation: true when the port went away
  // meanwhile and the operation has been ended.
  bool PortGoneDuringMessage();
  // The stream still owed by the board after a mismatch ended it early;
  // those bytes are dropped as they arrive.
  void OweRestOfStream(int streamBytesLeft);
  // A read-back differs: send `command`, show `text` and go on in `nextState`.
  void EndStreamOnMismatch(uint8_t command, int nextState, const std::string& text);
  void NoteResult(OpResult result, const std::string& text = {});
  MsgAnswer OperationMessage(MsgKind kind, MsgButtons buttons, const std::string& text);
  int ConfigWord(int k) const;                    // configuration word k (1..7) of ConfigBlock, LE
  static int ConfigWordOf(const uint8_t* block, int k);
  std::string ConfigIdDigits(size_t count) const;  // ID digits as read, low nibbles of ConfigBlock[2..]
  static int IdDigitValue(char digit);              // 0..15; 0x0F for a character that is no digit
  std::string FuseName(int k) const;                // "FFF", "2007", "300000", ...
  bool IdMismatchMessage(std::string& text) const;  // compares IdDigits with ConfigBlock
  RealFileSystem m_realFiles;  // Files, when none was handed in
  bool m_inRxData = false;
  bool m_rxDataAgain = false;
  int m_streamLeft = 0;  // bytes of the current read stream not yet consumed
  int m_rxDiscard = 0;   // bytes of an abandoned stream still to drop
 public:

  // ---- Part: programming sequence (protocol/program_sequence.cpp) ----
  void ProgButtClick();
  bool ProgramSequenceState(int length);  // false when the state is not the sequence's

 private:
  void ProgramCommand();           // the Program command past the busy check
  void ProgramAfterBlankCheck();   // state 204, programming branch
  // Compares configuration words 1..count of a configuration block with
  // FuseWords; true with the message at the first difference.
  bool FuseMismatchMessage(const uint8_t* block, int count, std::string& text) const;
  int FuseWordsChecked() const;    // how many configuration words a 12/14-bit check covers
 public:

  // ---- Part: read, verify, blank check, erase (protocol/read_verify.cpp) ----
  void ReadButtClick();
  void VerfButtClick();
  void BlankButtClick();
  bool ReadVerifyState(int length);
  int LastBlankFlags = 0;  // BlankFlags of the last blank check, kept after the return to idle

 private:
  void StartEepromRead(int nextState);   // status, 0x0C, progress over EEPROMsize
  void ReadFinished();                   // state 60: ID and fuse words from ConfigBlock
  bool VerifyRomBlocks();                // state 101: false when it ended the stream
  bool VerifyEepromBlocks();             // states 103 and 405: false when it ended the stream
  void BlankCheckResult();               // state 204
  bool ChipHasReadableId() const;
 public:

  // ---- Part: chip ID, calibration read, debug vector (protocol/chip_info.cpp) ----
  void ReadChipID1Click();
  void ReadCalibrationAndBG();
  void WriteDebugClick();
  void ReadDebugClick();
  bool ChipInfoState(int length);

 private:
  void ReportChipIdentity(int chipWord);  // state 15 of a handshake-only operation
 public:

  // ---- Part: operation front, auto program, board model (protocol/operation_front.cpp) ----
  void CanButtClick();
  void AutoProgramClick();
  void Reset1Click();
  void Version1Click();
  void ModelClick(int model);  // a Programmer submenu entry
  void SetProgramVersion(int model, bool apply);
  bool AutoProgramState(int length);

  // ---- Part: chip file, selection, chip list editor (chips/chip_control.cpp) ----
  bool CheckAndLoadChipData();
  void ChipSelectChange(int index);
  void PreSelectChip();
  void SelectTheChip();
  void ExtractChipInfo();
  int FindChipCBText(const std::string& name) const;
  bool IsChipSelected();
  void DrawTheSocket();
  void DrawBlankSocket();
  void Edit1Click();
  void ChipGridSelectCell(int row);
  void ChipGridDblClick();
  void ChipEditorCloseQuery();
  void DevList1Click();

  // ---- Part: memory image, HEX reader and writer, code view (image/image_control.cpp) ----
  void ResetCodeMemory(bool fill, bool forgetFiles);
  void SetProgrammingDataSize();
  bool FileSaveQuery(bool allowCancel);
  bool DoLoadProcedure(bool merge, const std::string& fileName);
  bool LoadMultipleHexFiles();
  bool LoadTheHexFile(const std::string& fileName);
  void LoadButtClick();
  void MergeButtClick();
  void RefreshButtClick();
  void SaveButtClick();
  bool SaveHexFile(const std::string& fileName);  // SaveINHX8MFile / SaveINHX32File by family
  void CreateCodeData();
  void EditHEXCode1Click();
  void CodeEditorShown();  // the editor's opening step (address cells, no current cell)

  // ---- Part: fuses, calibration, debug vector (fuses/fuse_control.cpp) ----
  void CreateFuseValueFromFuseEdits();
  void UpdateFuses16();
  void UpdateFuses1214();
  void UpdateIDedit();
  void ResetFuseEdits();
  void FuseButtClick();
  void FuseValue1Click();
  void DefButtClick();
  void FuseEditorActivate();  // FormActivate: pad the ID at its end
  void FuseEditorClose();     // FormClose: pad the ID at its front
  bool CheckOscalValue();
  bool SetOscalFmValues(bool check);
  bool SetCalibrationValues();
  void OscalButtClick();
  bool OscalOkClick(bool& closeWithOk);  // false keeps the dialog open
  void OscalReadButtClick();
  void ReadCalibrationWords1Click();
  void CalStyleClick(int style);
  void SetCalInsertStyle();
  CalCheckResult CalibrationCheckBeforeProgramming();
  void DebugFormClose();

 private:
  void ApplyInitialView();
};

}  // namespace burnwell

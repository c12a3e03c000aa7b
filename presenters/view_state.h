#pragma once
// Everything the main window and the fly window show that the logic decides:
// enabled, checked and visible states of the buttons and menu items, label
// texts, progress bars, the caption, the chip selector and the code view.
// The controller changes it and tells the operator which areas changed; the
// windows only display it.
#include <array>
#include <string>
#include <vector>

namespace burnwell {

// Every command control of the main window. Buttons and menu items that share
// an action have separate entries where the logic enables them separately.
enum class Ctl : int {
  // top menus and the panels
  MenuFile, MenuProgrammer, MenuOptions, MenuHelp, ButtonPanel, ChipSelect, CanButt,
  // buttons
  LoadButt, MergeButt, RefreshButt, SaveButt, ProgButt, VerfButt, OscalButt, ReadButt, BlankButt, FuseButt,
  // File menu
  Load1, Save1, Merge1, Refresh1, Clear1,
  Model0, Model1, Model2, Model3, Model4, Model5,
  ResetPolarity1, Positive1, Negative1,
  Port1, SerialOff1,
  RecentFile1, RecentFile2, RecentFile3, RecentFile4,
  MplabStart1, MplabPath1, Exit1, DevList1,
  // Programmer menu
  Program1, Read1, Verify1, Blank1, Oscal1, Cancel1, DebugRead1, DebugWrite1, Reset1,
  // Options menu
  EditHEXCode1, Edit1, FuseValue1, CalibrationWords1, ReadChipID1, IgnoreBlankCheck1, FlyWindow1,
  AutoUpdateFiles1, ICSPMode1, AutoProgram, CalMessagePrompt1, CalInsertOriginal1, CalUseFile1,
  EepLineMode, VerifyAfterProgram1, KeepEeprom1,
  // Production jobs (File menu)
  OpenProductionJob1, SaveProductionJob1, CloseProductionJob1,
  // Help menu
  Contents1, About1, Version1,
  Count
};

inline constexpr int kCtlCount = static_cast<int>(Ctl::Count);

// Areas of the view, for change notifications.
enum ViewArea : unsigned {
  kAreaStatus = 1u << 0,    // StatusLabel
  kAreaProgress = 1u << 1,  // ProgressBar1 and the fly window's bar
  kAreaCommands = 1u << 2,  // enabled/checked/visible/captions of controls
  kAreaCaption = 1u << 3,   // window caption
  kAreaLabels = 1u << 4,    // ComLabel, ICSPLabel, AutoLabel, TimeLabel
  kAreaChips = 1u << 5,     // chip selector entries and index
  kAreaCodeView = 1u << 6,  // code view lines and scroll bar
  kAreaSocket = 1u << 7,    // socket picture
  kAreaFly = 1u << 8,       // fly window: caption, buttons, status label, shown
  kAreaWindow = 1u << 9,    // main window shown/minimized
  kAreaDialogs = 1u << 10,  // open dialogs' models (OSCAL edits, fuse slots...)
  kAreaAll = 0xFFFFFFFFu,
};

struct ControlState {
  bool enabled = true;
  bool checked = false;
  bool visible = true;
};

struct ViewState {
  std::array<ControlState, kCtlCount> ctl{};
  ControlState& operator[](Ctl c) { return ctl[static_cast<size_t>(c)]; }
  const ControlState& operator[](Ctl c) const { return ctl[static_cast<size_t>(c)]; }

  std::string caption;                     // the main window's caption
  std::string statusText = "Ready";        // StatusLabel
  // The image checksum beside the status line: "Checksum 0x19FF", "No
  // checksum table for 16F84A", or "" (no chip or no image).
  std::string checksumText;
  int progressMax = 100, progressPos = 0;  // ProgressBar1
  int flyProgressMax = 100, flyProgressPos = 0;

  std::string comLabel = "COM x";  // ComLabel
  bool comHint = false;            // "Double click to change port" shown
  bool comGreyed = false;          // serial turned off
  std::string icspLabel;           // "ICSP" or empty
  std::string autoLabel;           // "Auto" or empty
  std::string timeLabel;           // the clock
  std::string serialOffCaption = "Turn Serial &Off";
  std::array<std::string, 4> recentCaptions{};

  std::vector<std::string> chipEntries;  // ChipSelect items
  int chipIndex = -1;                    // ChipSelect item index, -1 none
  // Each increment asks the window to put the keyboard focus on the chip
  // selector (a file waits for its chip).
  int chipSelectFocusRequests = 0;

  std::vector<std::string> codeLines;  // CodeViewLines
  int codeScrollPos = 0, codeScrollMax = 0;
  int codeRows = 16;  // rows the code view shows (more in a larger window)

  std::string socketPicture = "sockets";  // resource name of the socket picture

  bool mainWindowVisible = true;   // hidden while the fly window is shown
  bool mainWindowMinimized = false;
  bool flyShown = false;
  std::string flyCaption = "USB R340-S";
  bool flyButtonsVisible = true;   // Program and Verify
  bool flyStatusVisible = false;
  std::string flyStatusText;
  // Auto Program: the chips passed and failed since the loop was last switched
  // on, shown under the fly window's bar from then on.
  bool flyCountsVisible = false;
  int autoPassed = 0;
  int autoFailed = 0;
};

}  // namespace burnwell

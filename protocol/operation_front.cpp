// Controller: where the user meets the engine. Cancel, Reset Programmer, the
// Protocol query, the Auto Program production loop (states 600, 601, 502,
// 503) and the board model entries.
#include "protocol/controller.h"

#include <string>

namespace burnwell {

namespace {

constexpr uint8_t kEnterCommandMode = 'P';
constexpr uint8_t kWaitForInsertion = 0x12;
constexpr uint8_t kQueryProtocol = 0x15;
constexpr int kSettleMs = 200;  // a chip just inserted or removed settles in the socket

Ctl ModelEntry(int model) { return static_cast<Ctl>(static_cast<int>(Ctl::Model0) + model); }

}  // namespace

void Controller::CanButtClick() {
  if (App.AutoProgramOn) {
    // Ends the loop: the return to idle switches Auto Program off.
    NoteResult(OpResult::Cancelled);
    ResetProgrammer();
    return;
  }
  CancelRequested = true;
}

void Controller::Reset1Click() {
  if (!CheckButtonsAllow(false)) return;
  LastResult = OpResult::Running;
  LastResultText.clear();
  ResetProgrammer();
}

void Controller::Version1Click() {
  if (OperationRunning()) return;
  // Without a port the query could only run into the watchdog.
  if (!CheckButtonsAllow(false)) return;
  LastResult = OpResult::Running;
  LastResultText.clear();
  // A board exchange, not a reset: silence gets the probe, so that firmware
  // without the query is reported as such.
  ResetPending = false;
  Send({kEnterCommandMode, kQueryProtocol});
  ProtocolState = 750;
  StartTimer1();
}

void Controller::AutoProgramClick() {
  if (App.AutoProgramOn) {
    ResetSerial(false);
    View.flyButtonsVisible = true;
    View.flyStatusText.clear();
    View.flyStatusVisible = false;
    Changed(kAreaFly);
    return;
  }
  if (OperationRunning()) return;
  if (!CheckButtonsAllow(false)) return;
  if (Image.empty()) {
    Info("Nothing to program");
    return;
  }
  if (App.IcspMode) Info("Auto Program Mode may not work correctly when ICSP is enabled.");
  App.AutoProgramOn = true;
  View[Ctl::AutoProgram].checked = true;
  View.autoLabel = "Auto";
  View[Ctl::ICSPMode1].enabled = false;
  View.flyButtonsVisible = false;
  View.flyStatusText.clear();
  View.flyStatusVisible = true;
  Changed(kAreaCommands | kAreaLabels | kAreaFly);
  DisableUserButtons();
  LastResult = OpResult::Running;
  LastResultText.clear();
  ResetPending = false;  // a board exchange: silence gets the probe
  Send({kEnterCommandMode, kWaitForInsertion});
  ProtocolState = 600;
  StartTimer1();
}

bool Controller::AutoProgramState(int /*length*/) {
  switch (ProtocolState) {
    case 600:  // the board waits for a chip: no time limit from here on
      if (!RxEquals("PA")) {
        RxError = true;
        break;
      }
      RxBuffer.clear();
      ProtocolState = 601;
      StopTimer1();
      SetStatus("Waiting for chip insertion...");
      View.flyStatusText = "Waiting for chip insertion...";
      Changed(kAreaFly);
      break;
    case 601:  // a chip is in the socket
      if (!RxEquals("Y")) {
        RxError = true;
        break;
      }
      RxBuffer.clear();
      StopTimer1();
      Clk.Sleep(kSettleMs);
      // When the command stops before contacting the board the loop stays
      // here, Timer1 stopped, until the user cancels.
      ProgramCommand();
      break;
    case 502:  // the board waits for the chip's removal
      if (!RxEquals("PA")) {
        RxError = true;
        break;
      }
      RxBuffer.clear();
      ProtocolState = 503;
      StopTimer1();
      SetStatus("Waiting for chip removal...");
      View.flyStatusText = "Waiting for chip removal...";
      Changed(kAreaFly);
      break;
    case 503:  // the socket is empty: wait for the next chip
      if (!RxEquals("Y")) {
        RxError = true;
        break;
      }
      StopTimer1();
      RxBuffer.clear();
      Clk.Sleep(kSettleMs);
      Send({kEnterCommandMode, kWaitForInsertion});
      StartTimer1();
      ProtocolState = 600;
      break;
    default:
      return false;
  }
  return true;
}

void Controller::ModelClick(int model) {
  if (model < 0 || model > 5) return;
  if (View[ModelEntry(model)].checked) return;
  if (!CheckButtonsAllow(false)) return;
  SetProgramVersion(model, true);
}

void Controller::SetProgramVersion(int model, bool apply) {
  App.BoardModel = model;
  for (int m = 0; m <= 5; ++m) View[ModelEntry(m)].checked = m == model;
  const bool polarity = model == 1 || model == 2;
  App.ResetIdleLevel = polarity ? View[Ctl::Positive1].checked : false;
  View[Ctl::ResetPolarity1].enabled = polarity;
  View.flyCaption = std::string("USB ") + ModelName(model);
  App.CaptionPrefix = std::string("USB ") + ModelName(model) + " " + kVersionText;
  View.chipIndex = -1;
  Changed(kAreaCommands | kAreaFly | kAreaChips);
  SetCaption();
  if (!apply) return;
  CheckAndLoadChipData();
  FileSaveQuery(false);
  ResetCodeMemory(false, true);
  SetCaption();
  DrawTheSocket();
  ResetProgrammer();
}

}  // namespace burnwell

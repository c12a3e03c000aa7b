// Controller: where the user meets the engine. Cancel, Reset Programmer, the
// Protocol query, the Auto Program production loop and the board model entries.
#include "app/controller.h"

#include <string>

namespace burnwell {

namespace {

Ctl ModelEntry(int model) { return static_cast<Ctl>(static_cast<int>(Ctl::Model0) + model); }

}  // namespace

void Controller::CanButtClick() {
  if (m_ctx.Serial1.Connecting()) {
    // A board on another machine that is still being connected: give the
    // attempt up, and the wait for the board with it.
    m_ctx.Serial1.SetActive(false);
    ports().ResetSerial(true);
    View.comLabel = "COM x";
    View.comHint = false;
    View.serialOffCaption = "Turn Serial &On";
    Changed(kAreaLabels | kAreaCommands);
    return;
  }
  m_engine.cancel();
}

void Controller::Reset1Click() {
  LastOutcome.reset();
  if (!CheckButtonsAllow(false)) {
    Refuse(Operation::Reset);
    return;
  }
  ports().ResetProgrammer();
}

void Controller::Version1Click() {
  // Without a port the query could only run into the watchdog.
  if (!BeginCommand(Operation::ProtocolQuery, false)) return;
  Board().beginProtocolQuery();
}

void Controller::AutoProgramClick() {
  if (App.AutoProgramOn) {
    ports().ResetSerial(false);
    View.flyButtonsVisible = true;
    View.flyStatusText.clear();
    View.flyStatusVisible = false;
    Changed(kAreaFly);
    return;
  }
  if (!BeginCommand(Operation::AutoProgram, false)) return;
  if (Image.empty()) {
    Refuse(Operation::AutoProgram, "Nothing to program");
    Info("Nothing to program");
    return;
  }
  if (App.KeepEeprom) {
    // The loop programs each chip as it arrives: there is no read before it.
    const char* text = "Keep EEPROM is on: Auto Program cannot read each chip's EEPROM first.\r\rTurn Keep EEPROM "
                       "off to use Auto Program.";
    Refuse(Operation::AutoProgram, text);
    Info(text);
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
  StartAutoProgramCounts();
  Changed(kAreaCommands | kAreaLabels | kAreaFly);
  Board().beginAutoProgram();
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
  App.ResetIdleLevel = ResetIdleLevelFor(model, View[Ctl::Positive1].checked);
  View[Ctl::ResetPolarity1].enabled = polarity;
  View.flyCaption = std::string("USB ") + ModelName(model);
  App.CaptionPrefix = std::string("USB ") + ModelName(model) + " " + kVersionText;
  View.chipIndex = -1;
  Changed(kAreaCommands | kAreaFly | kAreaChips);
  SetCaption();
  if (!apply) return;
  chipList().CheckAndLoadChipData();
  files().FileSaveQuery(false);
  files().ResetCodeMemory(false, true);
  SetCaption();
  chipList().DrawTheSocket();
  ports().ResetProgrammer();
}

}  // namespace burnwell

// Controller: how each board operation ends, and the Auto Program loop's
// passed and failed chips for the fly window.
#include "presenters/controller.h"

namespace burnwell {

void Controller::engineOutcome(const Outcome& outcome) {
  if (outcome.operation == Operation::Program && outcome.conclusion == kKeepEepromNotRead) {
    KeepEepromReadEnded(outcome);
    return;
  }
  if (outcome.operation == Operation::Program && m_board.keptEeprom()) production().keptEeprom() = m_board.keptEeprom();
  LastOutcome = outcome;
  if (m_hooks.TrafficEnded) m_hooks.TrafficEnded();
  NoteKeptCalibration(outcome);
  if (App.AutoProgramOn && outcome.operation == Operation::Program) {
    (outcome.ok() ? View.autoPassed : View.autoFailed)++;
    Changed(kAreaFly);
    if (m_hooks.OnAutoProgramChip) m_hooks.OnAutoProgramChip(outcome, Image);
  }
}

void Controller::StartAutoProgramCounts() {
  View.autoPassed = 0;
  View.autoFailed = 0;
  View.flyCountsVisible = true;
}

}  // namespace burnwell

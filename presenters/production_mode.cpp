// Controller: keep-EEPROM (Program reads the chip's EEPROM first and
// programs the image with it in place of the file's). Production jobs:
// ProductionPresenter.
#include "presenters/controller.h"

#include "base/file_io.h"

namespace burnwell {

// ---- Keep EEPROM ------------------------------------------------------------------

void Controller::StartKeepEepromRead() {
  SetStatus("Reading the chip's EEPROM to keep it...");
  m_board.selectChip(Chip, ChipSelectText());
  m_board.useImage(Image);
  StartOperation(Operation::Read, [this](Engine&) { return m_board.beginProgramKeepingEeprom(); });
}

void Controller::KeepEepromReadEnded(const Outcome& failed) {
  // Fail-safe: without the chip's EEPROM nothing was written to the chip.
  LastOutcome = failed;
  if (m_hooks.TrafficEnded) m_hooks.TrafficEnded();
  SetStatus("Ready");
  Error(kKeepEepromNotRead);
}

}  // namespace burnwell

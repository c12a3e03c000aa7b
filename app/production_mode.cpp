// Controller: keep-EEPROM (Program reads the chip's EEPROM first and
// programs the image with it in place of the file's). Production jobs:
// ProductionPresenter.
#include "app/controller.h"

#include "base/file_io.h"

namespace burnwell {

// ---- Keep EEPROM ------------------------------------------------------------------

void Controller::StartKeepEepromRead() {
  m_keepEeprom = KeepEepromRun{Image, MemoryImage{}};
  ResetImageData(m_keepEeprom->read, Chip, false, true);
  SetStatus("Reading the chip's EEPROM to keep it...");
  const bool started = StartOperation(Operation::Read, [this](Engine& e) {
    return e.beginRead(Chip, ChipSelectText(), m_keepEeprom->read);
  });
  if (!started) m_keepEeprom.reset();
}

void Controller::KeepEepromReadEnded(const Outcome& read) {
  if (!read.ok()) {
    // Fail-safe: without the chip's EEPROM nothing is written to the chip.
    m_keepEeprom.reset();
    Outcome outcome = read;
    outcome.operation = Operation::Program;
    const std::string text = "Keep EEPROM: the chip's EEPROM could not be read, so nothing was programmed.";
    outcome.messages.push_back(text);
    outcome.conclusion = text;
    LastOutcome = outcome;
    if (m_hooks.TrafficEnded) m_hooks.TrafficEnded();
    SetStatus("Ready");
    Error(text);
    return;
  }
  m_keepEepromNext->start(0);
}

void Controller::ProgramKeptImage() {
  if (!m_keepEeprom) return;
  const std::vector<uint8_t> chipEeprom = m_keepEeprom->read.EepromBytes;
  Image = WithChipEeprom(m_keepEeprom->fileImage, Chip, chipEeprom);
  m_keepEeprom.reset();
  production().keptEeprom() = KeptEepromText(chipEeprom);
  codeView().CreateCodeData();
  Changed(kAreaCodeView);
  SetProgressMax(Chip.ROMsize);
  StartOperation(Operation::Program, [this](Engine& e) { return e.beginProgram(Chip, ChipSelectText(), Image); });
}

}  // namespace burnwell

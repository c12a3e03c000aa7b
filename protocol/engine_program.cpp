// Engine: the programming run. After the handshake and the blank check the
// image goes to the chip by core family:
//   12/14-bit: ROM, EEPROM, EEPROM read-back, [ROM read-back,] ID and configuration, check;
//   BIT14_F:   ROM, EEPROM, ROM and EEPROM read-back, ID and configuration, check
//              (without EEPROM: ROM, [ROM read-back,] ID and configuration, check);
//   16-bit:    ROM, EEPROM, ID, ROM and EEPROM read-back, configuration, check.
// The board checks every ROM word itself and reports the first one that did
// not program; everything else is read back and compared here. The bracketed
// ROM read-back runs with EngineSettings::verifyAfterProgram.
#include <algorithm>
#include <string>

#include "fuses/calibration.h"
#include "base/hex_text.h"
#include "protocol/board_commands.h"
#include "protocol/engine.h"
#include "protocol/engine_states.h"

namespace burnwell {

using namespace board;

namespace {

constexpr int kWordsPerRequest = 16;

int IdDigitValue(char digit) {  // 0..15; 0x0F for a character that is no digit
  if (digit >= 'a' && digit <= 'f') digit = static_cast<char>(digit - 'a' + 'A');
  const int v = HexToDec(digit);
  return v < 0 ? 0x0F : v;
}

}  // namespace

// ---- Configuration words ------------------------------------------------------

int Engine::configWordOf(const uint8_t* block, int k) {
  // Word 1 sits at offsets 10-11, word k at 2k+8 and 2k+9, low byte first.
  const int at = 2 * k + 8;
  return block[at] | (block[at + 1] << 8);
}

int Engine::configWord(int k) const { return configWordOf(m_configBlock.data(), k); }

std::string Engine::configIdDigits(size_t count) const {
  std::string digits;
  for (size_t i = 0; i < count && i < 8; ++i) digits += DecToASCII(m_configBlock[2 + i] & 0x0F);
  return digits;
}

std::string Engine::fuseName(int k) const {
  if (m_chip.ROMblank == 0x0FFF) return "FFF";
  if (m_chip.ROMblank == 0x3FFF) return k == 1 ? "2007" : "2008";
  return "3000" + HexN(static_cast<unsigned>(2 * (k - 1)), 2);
}

long Engine::fuseAddress(int k) const {
  if (m_chip.ROMblank == 0x0FFF) return 0xFFF;
  if (m_chip.ROMblank == 0x3FFF) return k == 1 ? 0x2007 : 0x2008;
  return 0x300000L + 2 * (k - 1);
}

CalibrationWords Engine::calibrationOf(const uint8_t* block) const {
  CalibrationWords w;
  if (m_chip.CALword) w.oscal = block[24];
  if (m_chip.BandGap) w.bandgap = (configWordOf(block, 1) >> 12) & 0x3;
  return w;
}

bool Engine::idMismatch(std::string& text, MismatchDetail& detail) const {
  const std::string& id = m_image->IdDigits;
  for (size_t i = 0; i < id.size() && i < 8; ++i) {
    const int read = m_configBlock[2 + i] & 0x0F;
    if (IdDigitValue(id[i]) != read) {
      text = "ID error\r\rGood " + id + "\r" + "Bad " + configIdDigits(id.size());
      detail = MismatchDetail{MemoryArea::Id, static_cast<long>(i), IdDigitValue(id[i]), read};
      return true;
    }
  }
  return false;
}

bool Engine::fuseMismatch(const uint8_t* block, int count, std::string& text, MismatchDetail& detail) const {
  for (int k = 1; k <= count && k <= 7; ++k) {
    const int read = configWordOf(block, k);
    const int expected = m_image->FuseWords[static_cast<size_t>(k)];
    if (read != expected) {
      text = "Fuse error 0x" + fuseName(k) + "\r\r" + "Good 0x" + HexN(static_cast<unsigned>(expected), 4) + "\r" +
             "Bad 0x" + HexN(static_cast<unsigned>(read), 4);
      detail = MismatchDetail{MemoryArea::Config, fuseAddress(k), expected, read};
      return true;
    }
  }
  return false;
}

int Engine::fuseWordsChecked() const {
  if (m_chip.is16Bit()) return 7;
  if (m_chip.is14Bit()) return m_chip.FuseCount == 2 ? 2 : 1;
  return 1;
}

// ---- Start ------------------------------------------------------------------------

bool Engine::beginProgram(const ChipDefinition& chip, const std::string& chipName, MemoryImage& image) {
  if (!beginOperation(Operation::Program, chip, chipName, &image, State::BlankVoltagesOn)) return false;
  // Where programming starts after the blank check. A chip without EEPROM and
  // nothing in ROM to program goes straight to the ID and configuration words
  // (the EEPROM phase would wait for a read-back the board never sends).
  m_romReadback = false;
  if (m_chip.ROMsize != 0 && image.RomExtent != 0) {
    m_afterBlank = State::ProgramRomStart;
  } else if (m_chip.EEPROMsize != 0) {
    m_afterBlank = State::ProgramEepromStart;
  } else {
    // Nothing to send: the ROM is still read back (it must read blank).
    m_afterBlank = romReadbackDue() ? State::VerifyVoltagesOn : State::ProgramIdConfig;
    m_romReadback = m_afterBlank == State::VerifyVoltagesOn;
  }
  return true;
}

// ---- The ROM read-back -------------------------------------------------------------
// The board checks each ROM word against what it received, so a byte changed
// on the way to it lands in the chip unnoticed: the whole program memory is
// read back and compared with the image, as Verify does, before the ID and
// configuration words go in (a code-protected chip reads back nothing useful
// once its configuration is written). 16-bit cores, and BIT14_F chips with
// EEPROM, read it back in their own sequence.

bool Engine::romReadbackDue() const {
  return m_run.operation == Operation::Program && m_settings.verifyAfterProgram && m_chip.ROMsize != 0 &&
         !m_chip.is16Bit() && !m_run.outcome.verified;
}

void Engine::toIdAndConfig() {
  // The voltage step whose 'V' the next state takes has been sent.
  if (!romReadbackDue()) {
    m_state = State::ProgramIdConfig;
    return;
  }
  m_romReadback = true;
  m_state = State::VerifyVoltagesOn;
  setProgress(0);
  setProgressMax(m_chip.ROMsize);
}

// ---- After the blank check ------------------------------------------------------

bool Engine::calibrationCheck(std::function<void(bool goOn)> then) {
  // The chip's factory calibration against the image about to be programmed.
  const int chipCal = m_configBlock[24];
  const int chipBG = configWord(1) & 0x3000;
  const int fileBG = m_image->FuseWords[1] & 0x3000;
  // An image without the calibration word has nothing to compare there; the
  // bandgap bits are still compared.
  const int index = CalibrationWordIndex(m_chip.ROMsize, m_image->RomWords.size());
  const int fileCal = index >= 0 ? (m_image->RomWords[static_cast<size_t>(index)] & 0xFF) : chipCal;

  const CalibrationComparison cmp = CompareCalibration(index >= 0, chipCal, fileCal, m_chip.BandGap, chipBG, fileBG);
  if (!cmp.differs) {
    then(true);
    return true;
  }
  switch (CalInsertForStyle(m_settings.calInsertStyle)) {
    case CalInsert::Ask:
      ask(MsgKind::Confirmation, MsgButtons::YesNo, CalibrationPrompt(cmp, m_chip.FlashChip),
          [then](MsgAnswer a) { then(a == MsgAnswer::Yes); }, QuestionId::CalibrationDiffers);
      return false;
    case CalInsert::InsertOriginal:
      if (index >= 0) {
        m_image->RomWords[static_cast<size_t>(index)] =
            static_cast<uint16_t>(OriginalCalibrationWord(chipCal, m_chip.ROMblank, m_chip.CoreType));
      }
      if (m_chip.BandGap) m_image->FuseWords[1] = (m_image->FuseWords[1] & 0x0FFF) + chipBG;
      m_run.outcome.calibrationFromChip = true;
      m_listener.engineImageChanged(false);
      break;
    case CalInsert::UseFile:
      break;
  }
  then(true);
  return true;
}

void Engine::takeChipCalibration() {
  if (!m_image || !(m_chip.CALword || m_chip.BandGap)) return;
  if (CalInsertForStyle(m_settings.calInsertStyle) != CalInsert::InsertOriginal) return;
  const int index = CalibrationWordIndex(m_chip.ROMsize, m_image->RomWords.size());
  if (m_chip.CALword && index >= 0) {
    m_image->RomWords[static_cast<size_t>(index)] =
        static_cast<uint16_t>(OriginalCalibrationWord(m_configBlock[24], m_chip.ROMblank, m_chip.CoreType));
  }
  if (m_chip.BandGap) m_image->FuseWords[1] = (m_image->FuseWords[1] & 0x0FFF) + (configWord(1) & 0x3000);
  m_run.outcome.calibrationFromChip = true;
  m_listener.engineImageChanged(false);
}

void Engine::programAfterBlankCheck() {
  const auto stopHere = [this] {
    note(OutcomeKind::Declined);
    leaveCommandMode();
    startWatchdog();
  };
  if (m_chip.CALword) {
    calibrationCheck([this, stopHere](bool goOn) {
      if (goOn)
        continueProgramAfterBlankQuestion();
      else
        stopHere();
    });
    return;
  }
  continueProgramAfterBlankQuestion();
}

void Engine::continueProgramAfterBlankQuestion() {
  // What the chip holds after programming, where the image says so.
  if (m_chip.CALword || m_chip.BandGap) {
    CalibrationWords after = m_run.outcome.calibrationBefore.value_or(CalibrationWords{});
    const int index = CalibrationWordIndex(m_chip.ROMsize, m_image->RomWords.size());
    if (m_chip.CALword && index >= 0) after.oscal = m_image->RomWords[static_cast<size_t>(index)] & 0xFF;
    if (m_chip.BandGap) after.bandgap = (m_image->FuseWords[1] >> 12) & 0x3;
    m_run.outcome.calibrationAfter = after;
  }
  if (m_blankFlags == 0) {
    voltageStep(kVoltagesOn);
    m_state = m_afterBlank;
    startWatchdog();
    return;
  }
  const auto goOn = [this] {
    m_state = m_chip.FlashChip ? State::EraseFirstVoltages : m_afterBlank;
    voltageStep(kVoltagesOn);
    startWatchdog();
  };
  if (m_settings.ignoreBlankCheck) {
    goOn();
    return;
  }
  const std::string question = m_blankText + "\r\r" +
                               (m_chip.FlashChip ? "Continue to erase and program this chip?"
                                                 : "Continue to program this chip?");
  ask(MsgKind::Confirmation, MsgButtons::YesNo, question, [this, goOn](MsgAnswer a) {
    if (a != MsgAnswer::Yes) {
      note(OutcomeKind::Declined, m_blankText);
      leaveCommandMode();
      startWatchdog();
      return;
    }
    goOn();
  }, QuestionId::ProgramNotBlank);
}

// ---- States ---------------------------------------------------------------------

// Erase before programming, when the blank check found data.
void Engine::eraseBeforeProgramStep(int /*length*/) {
  switch (m_state) {
    case State::EraseFirstVoltages:  // erase before programming
      if (!expect("V")) break;
      m_rx.clear();
      setStatus("Erasing...");
      sendWrite({kEraseChip});
      m_state = State::EraseFirst;
      break;
    case State::EraseFirst:
      if (!expect("Y")) break;
      m_rx.clear();
      voltageStep(kCycleVoltages);
      m_state = m_afterBlank;
      break;
    default:
      break;  // not this step's state: the dispatch never sends it here
  }
}

// ROM: the board asks for blocks and checks every word itself.
void Engine::programRomStep(int length) {
  // Only a programming run has an image; the other operations' states are not here.
  if (!m_image) return;
  switch (m_state) {
    case State::ProgramRomStart:  // ROM: announce the word count
      if (takeOneByteReply(length, 'V')) startRomStream();
      break;
    case State::ProgramRom: {  // ROM: the board asks for blocks, reports a bad word, or is done
      if (abortOnCancel()) break;
      const uint8_t first = m_rx[0];
      if (first == 'Y') {
        sendRomBlock();
      } else if (first == 'N') {
        // 'N', the address one past the failing word and the word read back.
        // The report may arrive in pieces: wait for all five bytes.
        if (length < 5) break;
        if (length > 5) {
          m_rxError = true;
          break;
        }
        reportRomWordFailed();
      } else if (first == 'P') {
        setProgress(0);
        m_rx.clear();
        voltageStep(kCycleVoltages);
        if (m_chip.EEPROMsize != 0)
          m_state = State::ProgramEepromStart;
        else
          toIdAndConfig();
      } else {
        m_rxError = true;
      }
      break;
    }
    default:
      break;  // not this step's state: the dispatch never sends it here
  }
}

void Engine::startRomStream() {
  const int extent = m_image->RomExtent;
  sendWrite({kProgramRom});
  send({static_cast<uint8_t>(extent >> 8), static_cast<uint8_t>(extent)});
  setProgress(0);
  setStatus("Programming ROM...");
  setProgressMax(extent);
  m_transferCount = 0;
  m_state = State::ProgramRom;
}

void Engine::sendRomBlock() {
  const MemoryImage& image = *m_image;
  uint8_t block[2 * kWordsPerRequest];
  for (int i = 0; i < kWordsPerRequest; ++i) {
    const auto at = static_cast<size_t>(m_transferCount);
    const int word = at < image.RomWords.size() ? image.RomWords[at] : m_chip.ROMblank;
    block[2 * i] = static_cast<uint8_t>(word >> 8);
    block[2 * i + 1] = static_cast<uint8_t>(word);
    ++m_transferCount;
  }
  send(block, sizeof block);
  m_rx.clear();
  setProgress(m_transferCount);
}

void Engine::reportRomWordFailed() {
  const MemoryImage& image = *m_image;
  const int address = m_rx[1] * 256 + m_rx[2];
  const int bad = m_rx[3] * 256 + m_rx[4];
  setProgress(0);
  stopWatchdog();
  sendByte(kVoltagesOff);
  setStatus("Programming error...");
  const int failing = address - 1;
  const int good = failing >= 0 && static_cast<size_t>(failing) < image.RomWords.size()
                       ? image.RomWords[static_cast<size_t>(failing)]
                       : m_chip.ROMblank;  // words past the data went out as blank words
  m_rx.clear();
  m_state = State::LeaveAfterReply;
  const std::string text = "ROM programming error at address 0x" + HexN(static_cast<unsigned>(failing) & 0xFFFFu, 4) +
                           "\r\r" + "Good  0x" + HexN(static_cast<unsigned>(good), 4) + "\r" + "Bad 0x" +
                           HexN(static_cast<unsigned>(bad), 4);
  m_run.outcome.mismatch = MismatchDetail{MemoryArea::Rom, failing & 0xFFFF, good, bad};
  note(OutcomeKind::Mismatch, text);
  tell(MsgKind::Error, text, [this] { startWatchdog(); });
}

// EEPROM: two bytes per request, then the read-back where the core needs it.
void Engine::programEepromStep(int length) {
  // Only a programming run has an image; the other operations' states are not here.
  if (!m_image) return;
  switch (m_state) {
    case State::ProgramEepromStart:  // EEPROM: announce the byte count
      if (takeOneByteReply(length, 'V')) startEepromStream();
      break;
    case State::ProgramEeprom:  // EEPROM: two bytes per request
      if (abortOnCancel()) break;
      if (length != 1) break;
      if (rxIs('Y'))
        sendEepromPair();
      else if (rxIs('P'))
        finishEepromStream();
      else
        m_rxError = true;
      break;

    case State::EepromReadbackVoltages:  // EEPROM read-back (12/14-bit cores but BIT14_F)
      eepromVoltagesOn(State::EepromReadback);
      break;
    case State::EepromReadback:
      if (abortOnCancel()) break;
      if (!takeBlocks(MemoryArea::Eeprom, StreamMode::Verify)) break;
      if (m_transferCount < m_chip.EEPROMsize) break;
      m_rx.clear();
      if (m_chip.ROMsize != 0) {
        sendByte(kCycleVoltages);
        toIdAndConfig();
        break;
      }
      m_run.outcome.verified = true;  // all there is: the EEPROM, read back
      finishProgramWithoutRom();
      break;
    default:
      break;  // not this step's state: the dispatch never sends it here
  }
}

void Engine::startEepromStream() {
  const int extent = m_image->EepromExtent;
  sendWrite({kProgramEeprom});
  send({static_cast<uint8_t>(extent >> 8), static_cast<uint8_t>(extent)});
  setStatus("Programming EEPROM...");
  setProgress(0);
  setProgressMax(extent);
  m_transferCount = 0;
  m_state = State::ProgramEeprom;
}

void Engine::sendEepromPair() {
  if (m_transferCount < m_image->EepromExtent) {
    const auto at = static_cast<size_t>(m_transferCount);
    const auto& e = m_image->EepromBytes;
    // Bytes past the data are blank, as the extent's rounding assumes.
    send({at < e.size() ? e[at] : uint8_t(0xFF), at + 1 < e.size() ? e[at + 1] : uint8_t(0xFF)});
  } else {
    send({0x00, 0x00});
  }
  m_rx.clear();
  m_transferCount += 2;
  setProgress(m_transferCount);
}

void Engine::finishEepromStream() {
  setProgress(0);
  m_transferCount = 0;
  m_rx.clear();
  if (m_chip.is16Bit()) {
    send({kVoltagePrefix16, 'V'});
    m_state = State::ProgramIdConfig;
  } else if (m_chip.CoreType == BIT14_F) {
    sendByte(kCycleVoltages);
    m_state = State::VerifyVoltagesOn;
    m_verifyBeforeConfig = true;
    setProgress(0);
    setProgressMax(m_chip.ROMsize);
  } else {
    sendByte(kCycleVoltages);
    m_state = State::EepromReadbackVoltages;
  }
}

void Engine::finishProgramWithoutRom() {
  // A chip without program memory ends here: it has no ID or configuration words.
  sendByte(kVoltagesOff);
  stopWatchdog();
  setStatus("Programming result...", true);
  setProgress(0);
  m_state = State::LeaveAfterReply;
  if (!m_settings.quickMode) {
    tell(MsgKind::Information, "Programming complete.", [this] {
      setStatus("Ready");
      startWatchdog();
    });
    return;
  }
  setStatus("Ready");
  startWatchdog();
}

// ID and configuration words, and their check.
void Engine::programConfigStep(int /*length*/) {
  // Only a programming run has an image; the other operations' states are not here.
  if (!m_image) return;
  switch (m_state) {
    case State::ProgramIdConfig:  // ID and configuration words
      if (expect("V")) sendIdAndConfig();
      break;
    case State::IdConfigWritten:  // 12/14-bit: read the configuration back, then check it
      m_rx.clear();
      beginConfigReadback(State::ConfigCheck);
      break;
    case State::IdWritten16:  // 16-bit: ID written; read the configuration, then verify ROM and EEPROM
      m_rx.clear();
      beginConfigReadback(State::VerifyAfterId16);
      break;
    case State::FusesWritten16:  // 16-bit: configuration words written; read them back
      if (!expect("Y")) break;
      m_rx.clear();
      beginConfigReadback(State::FuseCheck16);
      break;
    case State::ConfigCheck:  // 12/14-bit: voltages off after the read-back; compare
      if (expect("v")) checkWrittenConfig();
      break;
    default:
      break;  // not this step's state: the dispatch never sends it here
  }
}

void Engine::sendIdAndConfig() {
  const MemoryImage& image = *m_image;
  uint8_t out[2 + 1 + 2 + 8 + 14];
  size_t n = 0;
  out[n++] = kProgramIdConfig;
  out[n++] = '0';
  out[n++] = '0';
  std::string id = image.IdDigits;
  if (id.size() == 4) id += "FFFF";
  id.resize(8, 'F');
  for (char digit : id) out[n++] = static_cast<uint8_t>(IdDigitValue(digit));
  for (int k = 1; k <= 7; ++k) {
    const int word = image.FuseWords[static_cast<size_t>(k)];
    out[n++] = static_cast<uint8_t>(word);
    out[n++] = static_cast<uint8_t>(word >> 8);
  }
  sendWrite(out, n);
  m_rx.clear();
  if (m_chip.is16Bit()) {
    setStatus("Programming ID...");
    m_state = State::IdWritten16;
  } else {
    setStatus("Programming config...");
    m_state = State::IdConfigWritten;
  }
}

void Engine::checkWrittenConfig() {
  m_rx.clear();
  leaveCommandMode();
  setStatus("Programming result...");
  stopWatchdog();
  setProgress(0);
  std::string text;
  MismatchDetail detail;
  if (idMismatch(text, detail) || fuseMismatch(m_configBlock.data(), fuseWordsChecked(), text, detail)) {
    // Command mode is already being left; the board's 'Q' ends the run.
    m_run.outcome.mismatch = detail;
    note(OutcomeKind::Mismatch, text);
    tell(MsgKind::Error, text, [this] { startWatchdog(); });
  } else if (!m_autoProgram && !m_settings.quickMode) {
    tell(MsgKind::Information, "Programming complete.", [this] { startWatchdog(); });
  } else {
    startWatchdog();
  }
}

// ---- The configuration read-back: voltages off, on, read ---------------------------

void Engine::beginConfigReadback(State after) {
  m_afterReadback = after;
  sendByte(kVoltagesOff);
  m_state = State::ReadbackVoltagesOff;
}

void Engine::configReadbackStep(int length) {
  switch (m_state) {
    case State::ReadbackVoltagesOff:
      replyThenSend("v", kVoltagesOn, State::ReadbackVoltagesOn);
      break;
    case State::ReadbackVoltagesOn:
      replyThenSend("V", kReadConfiguration, State::ReadbackConfig);
      break;
    case State::ReadbackConfig:
      if (length != 27) break;
      if (m_rx[0] != 'C') {
        m_rxError = true;
        break;
      }
      std::copy(m_rx.begin() + 1, m_rx.begin() + 27, m_readback.begin());
      m_rx.clear();
      if (m_afterReadback == State::ConfigCheck) {
        m_configBlock = m_readback;
        sendByte(kVoltagesOff);
        m_state = State::ConfigCheck;
      } else if (m_afterReadback == State::VerifyAfterId16) {
        m_configBlock = m_readback;
        send({kVoltagePrefix16, 'V'});
        m_state = State::VerifyVoltagesOn;
        m_fusesPending = true;
        setProgress(0);
        setProgressMax(m_chip.ROMsize);
      } else if (m_afterReadback == State::EraseCheckResult) {
        eraseCheckResult();
      } else {
        checkWrittenFuses16();
      }
      break;
    default:
      break;  // not this step's state: the dispatch never sends it here
  }
}

// 16-bit: compare the configuration words just written with the read-back.
void Engine::checkWrittenFuses16() {
  stopWatchdog();
  sendByte(kVoltagesOff);
  m_state = State::LeaveAfterReply;
  setProgress(0);
  std::string text;
  MismatchDetail detail;
  if (fuseMismatch(m_readback.data(), 7, text, detail)) {
    m_run.outcome.mismatch = detail;
    note(OutcomeKind::Mismatch, text);
    tell(MsgKind::Error, text, [this] { startWatchdog(); });
    return;
  }
  if (!m_autoProgram) {
    setStatus("Programming result...", true);
    if (!m_settings.quickMode) {
      tell(MsgKind::Information, "Programming complete", [this] { startWatchdog(); });
      return;
    }
  }
  startWatchdog();
}

}  // namespace burnwell

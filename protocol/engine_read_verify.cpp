// Engine: Read, Verify, Blank check and Erase. Read streams program words and
// EEPROM bytes into the operation's image and takes the ID and fuse words
// from the configuration block of the handshake; Verify compares the same
// streams with the image (programming re-uses it for the 16-bit and BIT14_F
// cores); the blank check opens every programming run; Erase rewrites the
// factory calibration the handshake read before the chip was erased.
#include <optional>
#include <string>

#include "base/hex_text.h"
#include "protocol/board_commands.h"
#include "protocol/engine.h"
#include "protocol/engine_states.h"

namespace burnwell {

using namespace board;

namespace {
constexpr size_t kBlock = 16;  // a read stream is taken in blocks of 16 bytes
}

bool Engine::chipHasReadableId() const {
  // 12-bit cores keep their ID where the board reads it only on the chips
  // whose ID words follow program memory (16F54/16F57, and BIT14_H alike).
  return m_chip.IDafterROM || !m_chip.is12Bit() || m_chip.CoreType == BIT14_H;
}

// ---- Start ------------------------------------------------------------------------

bool Engine::beginVerify(const ChipDefinition& chip, const std::string& chipName, MemoryImage& image) {
  return beginOperation(Operation::Verify, chip, chipName, &image, State::VerifyVoltagesOn);
}

bool Engine::beginRead(const ChipDefinition& chip, const std::string& chipName, MemoryImage& image) {
  return beginOperation(Operation::Read, chip, chipName, &image, State::ReadVoltagesOn);
}

bool Engine::beginBlankCheck(const ChipDefinition& chip, const std::string& chipName) {
  // A flash chip without program memory checks its EEPROM only.
  const State first = chip.FlashChip && chip.ROMsize == 0 ? State::BlankEepromVoltages : State::BlankVoltagesOn;
  if (!beginOperation(Operation::BlankCheck, chip, chipName, nullptr, first)) return false;
  m_afterBlank = State::None;
  return true;
}

bool Engine::beginErase(const ChipDefinition& chip, const std::string& chipName) {
  return beginOperation(Operation::Erase, chip, chipName, nullptr, State::EraseVoltagesOn);
}

// ---- Shared steps ---------------------------------------------------------------

void Engine::startEepromRead(State next) {
  setStatus(next == State::ReadEeprom ? "Reading EEPROM..." : "Verifying EEPROM...");
  sendByte(kReadEeprom);
  m_transferCount = 0;
  m_streamLeft = m_chip.EEPROMsize;
  setProgressMax(m_chip.EEPROMsize);
  m_state = next;
}

void Engine::endStreamOnMismatch(MemoryArea area, int expected, int read) {
  const bool rom = area == MemoryArea::Rom;
  const int digits = rom ? 4 : 2;
  const std::string text = std::string(rom ? "ROM" : "EEPROM") + " error at 0x" +
                           HexN(static_cast<unsigned>(m_transferCount), 4) + "\r\r" + "Good 0x" +
                           HexN(static_cast<unsigned>(expected), digits) + "\r" + "Bad 0x" +
                           HexN(static_cast<unsigned>(read), digits);
  // The programming read-back of the EEPROM leaves command mode at once; the
  // board's 'Q' then ends the run. Everywhere else the voltages go off first
  // and the run ends after the board's answer.
  const bool leaveAtOnce = !rom && m_state == State::EepromReadback;
  sendByte(leaveAtOnce ? kLeaveCommandMode : kVoltagesOff);
  setStatus("Verify result...");
  stopWatchdog();
  setProgress(0);
  oweRestOfStream(m_streamLeft - static_cast<int>(m_rx.size()));
  m_rx.clear();
  m_state = leaveAtOnce ? State::Leaving : State::LeaveAfterReply;
  m_run.outcome.mismatch = MismatchDetail{area, m_transferCount, expected, read};
  note(OutcomeKind::Mismatch, text);
  tell(MsgKind::Error, text, [this] { startWatchdog(); });
}

// Read and verify take their streams the same way, in blocks of 16 bytes:
// Read keeps each word or byte, Verify compares it with the image.
bool Engine::takeBlocks(MemoryArea area, StreamMode mode) {
  MemoryImage& image = *m_image;
  const bool rom = area == MemoryArea::Rom;
  const int size = rom ? m_chip.ROMsize : m_chip.EEPROMsize;
  const size_t step = rom ? 2 : 1;  // bytes per word on the wire
  while (m_rx.size() >= kBlock && m_transferCount < size) {
    for (size_t i = 0; i < kBlock; i += step) {
      const auto at = static_cast<size_t>(m_transferCount);
      const int read = rom ? m_rx[i] * 256 + m_rx[i + 1] : m_rx[i];
      if (mode == StreamMode::Read) {
        if (rom)
          image.RomWords.push_back(static_cast<uint16_t>(read));
        else
          image.EepromBytes.push_back(static_cast<uint8_t>(read));
      } else {
        // Words the image does not hold are blank, as programming sent them.
        const int expected = rom ? (at < image.RomWords.size() ? image.RomWords[at] : m_chip.ROMblank)
                                 : (at < image.EepromBytes.size() ? image.EepromBytes[at] : kEepromBlank);
        if (read != expected) {
          endStreamOnMismatch(area, expected, read);
          return false;
        }
      }
      ++m_transferCount;
    }
    rxDrop(kBlock);
    m_streamLeft -= static_cast<int>(kBlock);
  }
  setProgress(m_transferCount);
  return true;
}

void Engine::readFinished() {
  MemoryImage& image = *m_image;
  image.DataChanged = true;
  if (m_chip.is12Bit()) {
    if (chipHasReadableId()) image.IdDigits = configIdDigits(4);
    image.FuseWords[1] = configWord(1);
  } else if (m_chip.is14Bit()) {
    image.IdDigits = configIdDigits(4);
    for (int k = 1; k <= 3; ++k) image.FuseWords[static_cast<size_t>(k)] = configWord(k);
  } else {
    image.IdDigits = configIdDigits(8);
    for (int k = 1; k <= 7; ++k) image.FuseWords[static_cast<size_t>(k)] = configWord(k);
  }
  m_listener.engineImageChanged(true);
  m_rx.clear();
  leaveCommandMode();
}

void Engine::blankCheckResult() {
  for (size_t i = 2; i <= 9; ++i)
    if ((m_configBlock[i] & 0x0F) != 0x0F) m_blankFlags |= 4;
  for (int k = 1; k <= m_chip.FuseCount && k <= 7; ++k) {
    int read = configWord(k);
    int expected = m_chip.FUSEblank[static_cast<size_t>(k)];
    if (k == 1 && (m_chip.ChipFlags & kFlagBandGap)) {
      // The bandgap bits are the chip's own calibration, not a fuse setting.
      read &= 0x0FFF;
      expected &= 0x0FFF;
    }
    if (read != expected) m_blankFlags |= 8;
  }

  const std::string text = "Blank Results: \r\r" + blankResultText(m_blankFlags);
  m_blankText = text;
  m_lastBlankFlags = m_blankFlags;
  BlankDetail blank;
  blank.rom = !(m_blankFlags & 1);
  blank.eeprom = !(m_blankFlags & 2);
  blank.id = !(m_blankFlags & 4);
  blank.config = !(m_blankFlags & 8);
  blank.calibrationOnly = (m_blankFlags & 16) != 0;
  m_run.outcome.blank = blank;

  setStatus("Blank results...");
  stopWatchdog();
  setProgress(0);
  m_rx.clear();
  if (m_afterBlank != State::None) {
    programAfterBlankCheck();
    return;
  }
  note(OutcomeKind::Done, text);
  tell(MsgKind::Information, text, [this] {
    leaveCommandMode();
    startWatchdog();
  });
}

std::string Engine::blankResultText(int flags) const {
  std::string text;
  if (m_chip.ROMsize != 0) {
    if (flags & 1) {
      text += "ROM = Not Erased";
    } else {
      text += "ROM = Erased";
      if (m_chip.CALword) text += (flags & 16) ? " (except calibration ROM)" : " (including calibration ROM)";
    }
  }
  if (m_chip.EEPROMsize != 0) text += std::string("\r") + ((flags & 2) ? "EEPROM = Not Erased" : "EEPROM = Erased");
  if (m_chip.ROMsize != 0) {
    if (!(m_chip.is12Bit() && m_chip.CoreType != BIT14_H))
      text += std::string("\r") + ((flags & 4) ? "ID = Not Erased" : "ID = Erased");
    text += std::string("\r") + ((flags & 8) ? "Fuse = Not Erased" : "Fuse = Erased");
  }
  return text;
}

void Engine::verifyResult() {
  if (!m_fusesPending) {
    leaveCommandMode();
    setStatus("Verify result...");
  }
  stopWatchdog();
  setProgress(0);
  std::string text;
  MismatchDetail detail;
  // A chip without program memory has no ID or configuration words:
  // programming leaves them out, and so does the comparison.
  const bool hasConfig = m_chip.ROMsize != 0;
  if (hasConfig && chipHasReadableId() && idMismatch(text, detail)) {
    if (m_fusesPending) {
      sendByte(kVoltagesOff);
      m_state = State::LeaveAfterReply;
    }
    // Without the fuses pending command mode is already being left: the
    // board's 'Q' ends the run.
    m_run.outcome.mismatch = detail;
    note(OutcomeKind::Mismatch, text);
    tell(MsgKind::Error, text, [this] { startWatchdog(); });
    return;
  }
  if (m_fusesPending) {
    uint8_t out[1 + 10 + 14] = {kProgramConfig16};
    size_t n = 11;
    for (int k = 1; k <= 7; ++k) {
      const int word = m_image->FuseWords[static_cast<size_t>(k)];
      out[n++] = static_cast<uint8_t>(word);
      out[n++] = static_cast<uint8_t>(word >> 8);
    }
    sendWrite(out, n);
    startWatchdog();
    m_state = State::FusesWritten16;
    setStatus("Programming Fuse...");
    return;
  }
  if (hasConfig && fuseMismatch(m_configBlock.data(), fuseWordsChecked(), text, detail)) {
    m_run.outcome.mismatch = detail;
    note(OutcomeKind::Mismatch, text);
    tell(MsgKind::Error, text, [this] { startWatchdog(); });
  } else {
    tell(MsgKind::Information, "Data verified", [this] { startWatchdog(); });
  }
}

// ---- States ---------------------------------------------------------------------

void Engine::eepromVoltagesOn(State next) {
  if (!expect("V")) return;
  m_rx.clear();
  startEepromRead(next);
}

void Engine::startRomRead(State next, const char* status) {
  m_state = next;
  setStatus(status);
  sendByte(kReadRom);
  m_streamLeft = m_chip.ROMsize * 2;
}

void Engine::imageReadWithoutConfig() {
  m_image->DataChanged = true;
  m_listener.engineImageChanged(true);
}

// ---- Read, Verify and the blank check: one procedure, by mode --------------------
// The three run the same course: voltages on, the ROM, the voltages cycled,
// the EEPROM, the result. Read keeps what the streams carry, Verify compares
// it with the image, the blank check asks the board whether each memory is
// erased. Each of its states is one place on that course for one mode.

namespace {

struct StreamPlace {
  Engine::State state;
  StreamMode mode;
  StreamPhase phase;
};

constexpr StreamPlace kStreamPlaces[] = {
    {Engine::State::ReadVoltagesOn, StreamMode::Read, StreamPhase::VoltagesOn},
    {Engine::State::ReadRom, StreamMode::Read, StreamPhase::Rom},
    {Engine::State::ReadEepromVoltages, StreamMode::Read, StreamPhase::EepromVoltages},
    {Engine::State::ReadEeprom, StreamMode::Read, StreamPhase::Eeprom},
    {Engine::State::ReadDone, StreamMode::Read, StreamPhase::Result},
    {Engine::State::VerifyVoltagesOn, StreamMode::Verify, StreamPhase::VoltagesOn},
    {Engine::State::VerifyRom, StreamMode::Verify, StreamPhase::Rom},
    {Engine::State::VerifyEepromVoltages, StreamMode::Verify, StreamPhase::EepromVoltages},
    {Engine::State::VerifyEeprom, StreamMode::Verify, StreamPhase::Eeprom},
    {Engine::State::VerifyResult, StreamMode::Verify, StreamPhase::Result},
    {Engine::State::BlankVoltagesOn, StreamMode::Blank, StreamPhase::VoltagesOn},
    {Engine::State::BlankRom, StreamMode::Blank, StreamPhase::Rom},
    {Engine::State::BlankEepromVoltages, StreamMode::Blank, StreamPhase::EepromVoltages},
    {Engine::State::BlankEeprom, StreamMode::Blank, StreamPhase::Eeprom},
    {Engine::State::BlankResult, StreamMode::Blank, StreamPhase::Result},
};

StreamPlace PlaceOf(Engine::State state) {
  for (const StreamPlace& p : kStreamPlaces)
    if (p.state == state) return p;
  return kStreamPlaces[0];  // not reached: the dispatch sends only these states here
}

Engine::State StateAt(StreamMode mode, StreamPhase phase) {
  for (const StreamPlace& p : kStreamPlaces)
    if (p.mode == mode && p.phase == phase) return p.state;
  return Engine::State::None;
}

}  // namespace

void Engine::streamStep(int /*length*/) {
  const StreamPlace at = PlaceOf(m_state);
  const StreamMode mode = at.mode;
  switch (at.phase) {
    case StreamPhase::VoltagesOn:
      if (!expect("V")) break;
      m_rx.clear();
      m_transferCount = 0;
      startStream(mode);
      break;
    case StreamPhase::Rom:
      if (mode == StreamMode::Blank) {
        takeBlankRomReplies();  // a 'B' per 256 words checked, then the verdict
        break;
      }
      if (abortOnCancel()) break;
      if (!takeBlocks(MemoryArea::Rom, mode)) break;
      if (m_transferCount < m_chip.ROMsize) break;
      romStreamDone(mode);
      break;
    case StreamPhase::EepromVoltages:
      if (!expect("V")) break;
      m_rx.clear();
      if (mode == StreamMode::Blank) {
        m_state = StateAt(mode, StreamPhase::Eeprom);
        sendByte(kEepromBlankCheck);
      } else {
        startEepromRead(StateAt(mode, StreamPhase::Eeprom));
      }
      break;
    case StreamPhase::Eeprom:
      if (mode == StreamMode::Blank) {
        takeBlankEepromReply();
        break;
      }
      if (abortOnCancel()) break;
      if (!takeBlocks(MemoryArea::Eeprom, mode)) break;
      if (m_transferCount < m_chip.EEPROMsize) break;
      if (mode == StreamMode::Read)
        eepromReadDone();
      else
        eepromVerified();
      break;
    case StreamPhase::Result:
      if (mode == StreamMode::Read) {
        readFinished();  // any reply: the answer to voltages off
        break;
      }
      if (!expect("v")) break;
      if (mode == StreamMode::Verify) {
        m_rx.clear();
        verifyResult();
      } else {
        blankCheckResult();
      }
      break;
  }
}

void Engine::startStream(StreamMode mode) {
  if (mode == StreamMode::Blank) {
    m_state = StateAt(mode, StreamPhase::Rom);
    setStatus("Erase Check...");
    send({kRomBlankCheck, static_cast<uint8_t>(m_chip.ROMblank >> 8)});
  } else if (m_chip.ROMsize != 0) {
    startRomRead(StateAt(mode, StreamPhase::Rom), mode == StreamMode::Read ? "Reading ROM..." : "Verifying ROM...");
  } else if (m_chip.EEPROMsize != 0) {
    // No program memory: the board would send no words; go to the EEPROM.
    startEepromRead(StateAt(mode, StreamPhase::Eeprom));
  } else {
    sendByte(kVoltagesOff);
    if (mode == StreamMode::Read) {
      imageReadWithoutConfig();
      m_state = State::LeaveAfterReply;
    } else {
      m_state = StateAt(mode, StreamPhase::Result);
    }
  }
}

void Engine::romStreamDone(StreamMode mode) {
  m_rx.clear();
  if (mode == StreamMode::Verify) {
    setProgress(0);
    m_run.outcome.verified = true;
    if (m_romReadback) {
      // Programming goes on with the ID and configuration words.
      m_romReadback = false;
      sendByte(kCycleVoltages);
      m_state = State::ProgramIdConfig;
      return;
    }
  }
  if (m_chip.EEPROMsize == 0) {
    sendByte(kVoltagesOff);
    m_state = StateAt(mode, StreamPhase::Result);
    return;
  }
  voltageStep(kCycleVoltages);
  m_state = StateAt(mode, StreamPhase::EepromVoltages);
  if (mode == StreamMode::Read) setProgress(0);
  m_transferCount = 0;
  setProgressMax(m_chip.EEPROMsize);
}

void Engine::eepromReadDone() {
  m_rx.clear();
  sendByte(kVoltagesOff);
  if (m_chip.ROMsize == 0) {
    // No ID or configuration words to take over.
    m_state = State::LeaveAfterReply;
    imageReadWithoutConfig();
  } else {
    m_state = State::ReadDone;
  }
}

void Engine::takeBlankEepromReply() {
  const uint8_t b = m_rx[0];
  m_rx.clear();
  if (b != 'Y' && b != 'N') {
    m_rxError = true;
    return;
  }
  if (b == 'N') m_blankFlags |= 2;
  voltageStep(kVoltagesOff);
  m_state = State::BlankResult;
}

void Engine::eepromVerified() {
  m_rx.clear();
  if (m_chip.ROMsize == 0) m_run.outcome.verified = true;  // all there is: the EEPROM
  if (m_verifyBeforeConfig) {
    sendByte(kCycleVoltages);
    m_state = State::ProgramIdConfig;
    return;
  }
  if (m_fusesPending)
    send({kVoltagePrefix16, 'v'});
  else
    sendByte(kVoltagesOff);
  m_state = State::VerifyResult;
}

void Engine::takeBlankRomReplies() {
  size_t i = 0;
  bool verdict = false;
  while (i < m_rx.size() && !verdict) {
    const uint8_t b = m_rx[i++];
    switch (b) {
      case 'B':
        m_transferCount += 256;
        setProgress(m_transferCount);
        break;
      case 'C':
        m_blankFlags = 16;
        verdict = true;
        break;
      case 'N':
        m_blankFlags = 1;
        verdict = true;
        break;
      case 'Y':
        m_transferCount += 256;
        setProgress(m_transferCount);
        verdict = true;
        break;
      default:
        m_rxError = true;  // the bytes after it are still taken
        break;
    }
  }
  if (!verdict) {
    rxDrop(i);
    return;
  }
  m_rx.clear();
  voltageStep(kCycleVoltages);
  m_state = State::BlankEepromVoltages;
}

// Erase, putting back the calibration read before it.
void Engine::eraseStep(int length) {
  switch (m_state) {
    case State::EraseVoltagesOn:  // erase
      if (expect("V")) startErase();
      break;
    case State::EraseDone:
      if (!expect("Y")) break;
      sendByte(kCycleVoltages);
      m_rx.clear();
      m_state = State::EraseRestoreCalibration;
      break;
    case State::EraseRestoreCalibration:  // put back the calibration the handshake read before the erase
      if (expect("V")) restoreCalibration();
      break;
    case State::EraseResult:
      reportEraseResult(length);
      break;
    case State::EraseNoRom:  // chip without ROM: a 'C' per 256 bytes erased, then 'Y'
      takeEepromEraseReplies();
      break;
    case State::EraseCheckVoltages:  // the erase check: ROM
      if (!expect("V")) break;
      m_rx.clear();
      m_transferCount = 0;
      m_blankFlags = 0;
      setStatus("Erase Check...");
      send({kRomBlankCheck, static_cast<uint8_t>(m_chip.ROMblank >> 8)});
      m_state = State::EraseCheckRom;
      break;
    case State::EraseCheckRom:
      takeEraseCheckRomReplies();
      break;
    case State::EraseCheckEepromVoltages:  // the erase check: EEPROM
      if (!expect("V")) break;
      m_rx.clear();
      sendByte(kEepromBlankCheck);
      m_state = State::EraseCheckEeprom;
      break;
    case State::EraseCheckEeprom: {
      const uint8_t b = m_rx[0];
      m_rx.clear();
      if (b != 'Y' && b != 'N') {
        m_rxError = true;
        break;
      }
      if (b == 'N') m_blankFlags |= 2;
      if (m_chip.ROMsize == 0) {
        eraseCheckResult();  // no ID or configuration words
        break;
      }
      // Then the ID and configuration words as the erase left them.
      beginConfigReadback(State::EraseCheckResult);
      break;
    }
    default:
      break;  // not this step's state: the dispatch never sends it here
  }
}

void Engine::startErase() {
  m_rx.clear();
  setStatus("Erasing...");
  sendWrite({kEraseChip});
  m_transferCount = 0;
  if (m_chip.ROMsize == 0) {
    m_state = State::EraseNoRom;
    setProgressMax(m_chip.EEPROMsize);
  } else {
    m_state = m_chip.CALword ? State::EraseDone : State::EraseResult;
  }
}

void Engine::restoreCalibration() {
  const auto& cb = m_configBlock;
  if (m_chip.CoreType == BIT14_H) {
    sendWrite({kWriteCalibration14H, cb[25], cb[24], cb[13], cb[12]});
  } else {
    // The blank configuration word, carrying the chip's own bandgap bits.
    const int word = (m_chip.FUSEblank[1] & 0x0FFF) | (configWord(1) & 0x3000);
    sendWrite({kWriteCalibration, cb[25], cb[24], static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)});
  }
  m_run.outcome.calibrationAfter = m_run.outcome.calibrationBefore;
  m_rx.clear();
  m_state = State::EraseResult;
}

void Engine::reportEraseResult(int length) {
  const uint8_t b = m_rx[0];
  if (length != 1 || (b != 'Y' && b != 'C' && b != 'F')) {
    m_rxError = true;
    return;
  }
  if (b == 'Y' && eraseCheckDue()) {
    // The board's word alone does not make the chip blank: check it (a chip
    // without program memory has its EEPROM only).
    m_rx.clear();
    m_blankFlags = 0;
    voltageStep(kCycleVoltages);
    m_state = m_chip.ROMsize != 0 ? State::EraseCheckVoltages : State::EraseCheckEepromVoltages;
    return;
  }
  stopWatchdog();
  setStatus("Erase result...");
  sendByte(kVoltagesOff);
  m_state = State::LeaveAfterReply;
  m_rx.clear();
  if (b == 'Y') {
    tell(MsgKind::Information, "Chip has been erased", [this] { startWatchdog(); });
    return;
  }
  const std::string text = b == 'C' ? std::string("Error writing new Calibration") +
                                          ((m_chip.ChipFlags & kFlagBandGap) ? " and BandGap" : "")
                                    : std::string("Error writing new BandGap");
  m_run.outcome.calibrationAfter.reset();
  m_run.outcome.mismatch = MismatchDetail{MemoryArea::Calibration, 0, 0, 0};
  note(OutcomeKind::Mismatch, text);
  tell(MsgKind::Error, text, [this] { startWatchdog(); });
}

// ---- The check after an erase ----------------------------------------------------
// The board answers an erase with 'Y' whatever the chip did. With the
// read-back setting on, the chip is blank-checked before the run counts as
// done: ROM (blank but for the calibration word the erase put back), EEPROM,
// ID and configuration words (the bandgap bits and a calibration word in the
// configuration area excepted, as the erase rewrote them).

bool Engine::eraseCheckDue() const {
  return m_run.operation == Operation::Erase && m_settings.verifyAfterProgram &&
         (m_chip.ROMsize != 0 || m_chip.EEPROMsize != 0) && m_state == State::EraseResult;
}

void Engine::takeEraseCheckRomReplies() {
  size_t i = 0;
  bool verdict = false;
  while (i < m_rx.size() && !verdict) {
    const uint8_t b = m_rx[i++];
    switch (b) {
      case 'B':
        m_transferCount += 256;
        setProgress(m_transferCount);
        break;
      case 'Y':
        verdict = true;
        break;
      case 'C':  // blank but for the last word: the calibration the erase put back
        if (!m_chip.CALword) m_blankFlags |= 1;
        verdict = true;
        break;
      case 'N':
        m_blankFlags |= 1;
        verdict = true;
        break;
      default:
        m_rxError = true;
        break;
    }
  }
  if (!verdict) {
    rxDrop(i);
    return;
  }
  m_rx.clear();
  if (m_chip.EEPROMsize != 0) {
    voltageStep(kCycleVoltages);
    m_state = State::EraseCheckEepromVoltages;
    return;
  }
  beginConfigReadback(State::EraseCheckResult);
}

void Engine::eraseCheckResult() {
  stopWatchdog();
  setStatus("Erase result...");
  setProgress(0);
  sendByte(kVoltagesOff);
  m_state = State::LeaveAfterReply;
  int flags = m_blankFlags;
  std::optional<MismatchDetail> detail;
  const bool hasConfig = m_chip.ROMsize != 0;
  for (int i = 0; hasConfig && i < 8; ++i) {
    if ((m_readback[static_cast<size_t>(2 + i)] & 0x0F) == 0x0F) continue;
    flags |= 4;
    if (!detail) detail = MismatchDetail{MemoryArea::Id, i, 0x0F, m_readback[static_cast<size_t>(2 + i)] & 0x0F};
  }
  for (int k = 1; hasConfig && k <= m_chip.FuseCount && k <= 7; ++k) {
    if (k == 2 && m_chip.CoreType == BIT14_H) continue;  // rewritten with the chip's second calibration word
    int read = configWordOf(m_readback.data(), k);
    int expected = m_chip.FUSEblank[static_cast<size_t>(k)];
    if (k == 1 && (m_chip.ChipFlags & kFlagBandGap)) {
      read &= 0x0FFF;
      expected &= 0x0FFF;
    }
    if (read == expected) continue;
    flags |= 8;
    if (!detail) detail = MismatchDetail{MemoryArea::Config, fuseAddress(k), expected, read};
  }
  if (flags & 2) detail = MismatchDetail{MemoryArea::Eeprom, -1, kEepromBlank, -1};
  if (flags & 1) detail = MismatchDetail{MemoryArea::Rom, -1, m_chip.ROMblank, -1};
  BlankDetail blank;
  blank.rom = !(flags & 1);
  blank.eeprom = !(flags & 2);
  blank.id = !(flags & 4);
  blank.config = !(flags & 8);
  m_run.outcome.blank = blank;
  m_rx.clear();
  if (!detail) {
    m_run.outcome.verified = true;
    tell(MsgKind::Information, "Chip has been erased", [this] { startWatchdog(); });
    return;
  }
  const std::string text = "The chip did not erase.\r\r" + blankResultText(flags);
  m_run.outcome.mismatch = detail;
  note(OutcomeKind::Mismatch, text);
  tell(MsgKind::Error, text, [this] { startWatchdog(); });
}

void Engine::takeEepromEraseReplies() {
  size_t i = 0;
  while (i < m_rx.size()) {
    const uint8_t b = m_rx[i++];
    if (b == 'C') {
      m_transferCount += 256;
      setProgress(m_transferCount);
    } else if (b == 'Y') {
      m_rx.clear();
      send({kVoltagePrefix16, 'Y'});
      setProgress(0);
      m_state = State::EraseResult;
      return;
    } else {
      m_rxError = true;
      break;
    }
  }
  m_rx.clear();
}

}  // namespace burnwell

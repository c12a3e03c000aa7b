// Controller: Read, Verify, Blank check and Erase. Read streams program words
// and EEPROM bytes into an emptied image and takes the ID and fuse words from
// the configuration block of the handshake; Verify compares the same streams
// with the image (programming re-uses it for the 16-bit and BIT14_F cores);
// the blank check opens every programming run; Erase rewrites the factory
// calibration the handshake read before the chip was erased.
#include "protocol/controller.h"

#include <string>

#include "image/hex_text.h"

namespace burnwell {

namespace {

constexpr uint8_t kLeaveCommandMode = 0x01;
constexpr uint8_t kVoltagesOff = 0x05;
constexpr uint8_t kCycleVoltages = 0x06;
constexpr uint8_t kWriteCalibration = 0x0A;
constexpr uint8_t kReadRom = 0x0B;
constexpr uint8_t kReadEeprom = 0x0C;
constexpr uint8_t kEraseChip = 0x0E;
constexpr uint8_t kRomBlankCheck = 0x0F;
constexpr uint8_t kEepromBlankCheck = 0x10;
constexpr uint8_t kProgramConfig16 = 0x11;
constexpr uint8_t kWriteCalibration14H = 0x18;
constexpr size_t kBlock = 16;  // a read stream is taken in blocks of 16 bytes

}  // namespace

bool Controller::ChipHasReadableId() const {
  // 12-bit cores keep their ID where the board reads it only on the chips
  // whose ID words follow program memory (16F54/16F57, and BIT14_H alike).
  return Chip.IDafterROM || !Chip.is12Bit() || Chip.CoreType == BIT14_H;
}

// ---- Commands -----------------------------------------------------------------

void Controller::ReadButtClick() {
  if (OperationRunning()) return;
  LastResult = OpResult::Refused;
  LastResultText.clear();
  if (!CheckButtonsAllow(true)) return;
  if (Image.DataChanged) {
    const MsgAnswer a =
        Message(MsgKind::Confirmation, MsgButtons::YesNoCancel, "Data file has changed.\r\rDo you wish to save it?");
    if (a == MsgAnswer::Cancel) return;
    if (a == MsgAnswer::Yes) SaveButtClick();
  }
  ResetCodeMemory(false, true);
  SetCaption();
  SetProgressMax(Chip.ROMsize);
  InitialiseProgrammerVariables(50);
}

void Controller::VerfButtClick() {
  if (OperationRunning()) return;
  LastResult = OpResult::Refused;
  LastResultText.clear();
  if (!CheckButtonsAllow(true)) return;
  if (Image.empty()) {
    LastResultText = "Nothing to verify";
    Info("Nothing to verify");
    return;
  }
  SetProgressMax(Chip.ROMsize);
  InitialiseProgrammerVariables(100);
}

void Controller::BlankButtClick() {
  if (OperationRunning()) return;
  LastResult = OpResult::Refused;
  LastResultText.clear();
  if (!CheckButtonsAllow(true)) return;
  AfterBlankState = -1;
  EraseDialog.eraseChip = false;
  SetProgressMax(Chip.ROMsize);
  if (!Chip.FlashChip) {
    InitialiseProgrammerVariables(200);
    return;
  }
  if (!Op.ShowEraseDialog()) return;
  if (EraseDialog.eraseChip) {
    if (Message(MsgKind::Confirmation, MsgButtons::YesNo, "This will totally erase the chip.\r\rDo you wish to continue?") !=
        MsgAnswer::Yes)
      return;
    InitialiseProgrammerVariables(250);
  } else {
    InitialiseProgrammerVariables(Chip.ROMsize != 0 ? 200 : 202);
  }
}

// ---- Shared steps ---------------------------------------------------------------

void Controller::StartEepromRead(int nextState) {
  SetStatus(nextState == 53 ? "Reading EEPROM..." : "Verifying EEPROM...");
  Serial1.SendByte(kReadEeprom);
  TransferCount = 0;
  m_streamLeft = Chip.EEPROMsize;
  SetProgressMax(Chip.EEPROMsize);
  ProtocolState = nextState;
}

bool Controller::VerifyRomBlocks() {
  while (RxBuffer.size() >= kBlock && TransferCount < Chip.ROMsize) {
    for (size_t i = 0; i < kBlock; i += 2) {
      const int read = RxBuffer[i] * 256 + RxBuffer[i + 1];
      const auto at = static_cast<size_t>(TransferCount);
      // Words the image does not hold are blank, as programming sent them.
      const int expected = at < Image.RomWords.size() ? Image.RomWords[at] : Chip.ROMblank;
      if (read != expected) {
        EndStreamOnMismatch(kVoltagesOff, 500,
                            "ROM error at 0x" + HexN(static_cast<unsigned>(TransferCount), 4) + "\r\r" + "Good 0x" +
                                HexN(static_cast<unsigned>(expected), 4) + "\r" + "Bad 0x" +
                                HexN(static_cast<unsigned>(read), 4));
        return false;
      }
      ++TransferCount;
    }
    RxDrop(kBlock);
    m_streamLeft -= static_cast<int>(kBlock);
  }
  SetProgress(TransferCount);
  return true;
}

void Controller::EndStreamOnMismatch(uint8_t command, int nextState, const std::string& text) {
  Serial1.SendByte(command);
  SetStatus("Verify result...");
  StopTimer1();
  SetProgress(0);
  OweRestOfStream(m_streamLeft - static_cast<int>(RxBuffer.size()));
  RxBuffer.clear();
  ProtocolState = nextState;
  NoteResult(OpResult::Mismatch, text);
  Error(text);
  if (!PortGoneDuringMessage()) StartTimer1();
}

bool Controller::VerifyEepromBlocks() {
  while (RxBuffer.size() >= kBlock && TransferCount < Chip.EEPROMsize) {
    for (size_t i = 0; i < kBlock; ++i) {
      const int read = RxBuffer[i];
      const auto at = static_cast<size_t>(TransferCount);
      const int expected = at < Image.EepromBytes.size() ? Image.EepromBytes[at] : 0xFF;
      if (read != expected) {
        // The programming read-back leaves command mode at once; the board's
        // 'Q' then ends the run (state 501). Verify switches the voltages
        // off first and leaves through state 500.
        const bool programming = ProtocolState == 405;
        EndStreamOnMismatch(programming ? kLeaveCommandMode : kVoltagesOff, programming ? 501 : 500,
                            "EEPROM error at 0x" + HexN(static_cast<unsigned>(TransferCount), 4) + "\r\r" +
                                "Good 0x" + HexN(static_cast<unsigned>(expected), 2) + "\r" + "Bad 0x" +
                                HexN(static_cast<unsigned>(read), 2));
        return false;
      }
      ++TransferCount;
    }
    RxDrop(kBlock);
    m_streamLeft -= static_cast<int>(kBlock);
  }
  SetProgress(TransferCount);
  return true;
}

void Controller::ReadFinished() {
  Image.DataChanged = true;
  if (Chip.is12Bit()) {
    if (ChipHasReadableId()) Image.IdDigits = ConfigIdDigits(4);
    Image.FuseWords[1] = ConfigWord(1);
    UpdateFuses1214();
  } else if (Chip.is14Bit()) {
    Image.IdDigits = ConfigIdDigits(4);
    for (int k = 1; k <= 3; ++k) Image.FuseWords[static_cast<size_t>(k)] = ConfigWord(k);
    UpdateFuses1214();
  } else {
    Image.IdDigits = ConfigIdDigits(8);
    for (int k = 1; k <= 7; ++k) Image.FuseWords[static_cast<size_t>(k)] = ConfigWord(k);
    UpdateFuses16();
  }
  StopTimer1();
  SetOscalFmValues(false);
  CreateCodeData();
  Changed(kAreaCodeView | kAreaDialogs);
  StartTimer1();
  RxBuffer.clear();
  Serial1.SendByte(kLeaveCommandMode);
  ProtocolState = 501;
}

void Controller::BlankCheckResult() {
  for (size_t i = 2; i <= 9; ++i)
    if ((ConfigBlock[i] & 0x0F) != 0x0F) BlankFlags |= 4;
  for (int k = 1; k <= Chip.FuseCount && k <= 7; ++k) {
    int read = ConfigWord(k);
    int expected = Chip.FUSEblank[static_cast<size_t>(k)];
    if (k == 1 && (Chip.ChipFlags & kFlagBandGap)) {
      // The bandgap bits are the chip's own calibration, not a fuse setting.
      read &= 0x0FFF;
      expected &= 0x0FFF;
    }
    if (read != expected) BlankFlags |= 8;
  }

  std::string text = "Blank Results: \r\r";
  if (Chip.ROMsize != 0) {
    if (BlankFlags & 1) {
      text += "ROM = Not Erased";
    } else {
      text += "ROM = Erased";
      if (Chip.CALword) text += (BlankFlags & 16) ? " (except calibration ROM)" : " (including calibration ROM)";
    }
  }
  if (Chip.EEPROMsize != 0) text += std::string("\r") + ((BlankFlags & 2) ? "EEPROM = Not Erased" : "EEPROM = Erased");
  if (Chip.ROMsize != 0) {
    if (!(Chip.is12Bit() && Chip.CoreType != BIT14_H))
      text += std::string("\r") + ((BlankFlags & 4) ? "ID = Not Erased" : "ID = Erased");
    text += std::string("\r") + ((BlankFlags & 8) ? "Fuse = Not Erased" : "Fuse = Erased");
  }
  BlankResultText = text;
  LastBlankFlags = BlankFlags;

  SetStatus("Blank results...");
  StopTimer1();
  SetProgress(0);
  RxBuffer.clear();
  if (AfterBlankState != -1) {
    ProgramAfterBlankCheck();
    return;
  }
  NoteResult(OpResult::Done, text);
  Info(text);
  if (PortGoneDuringMessage()) return;
  Serial1.SendByte(kLeaveCommandMode);
  ProtocolState = 501;
  StartTimer1();
}

// ---- States ---------------------------------------------------------------------

bool Controller::ReadVerifyState(int length) {
  switch (ProtocolState) {
    case 50:  // Read: voltages on
      if (!RxEquals("V")) {
        RxError = true;
        break;
      }
      RxBuffer.clear();
      TransferCount = 0;
      if (Chip.ROMsize == 0) {
        // No program memory: the board would send no words; go to the EEPROM.
        if (Chip.EEPROMsize != 0) {
          StartEepromRead(53);
        } else {
          Serial1.SendByte(kVoltagesOff);
          Image.DataChanged = true;
          CreateCodeData();
          ProtocolState = 500;
        }
        break;
      }
      ProtocolState = 51;
      SetStatus("Reading ROM...");
      Serial1.SendByte(kReadRom);
      m_streamLeft = Chip.ROMsize * 2;
      break;
    case 51:
      if (AbortOnCancel()) break;
      while (RxBuffer.size() >= kBlock && TransferCount < Chip.ROMsize) {
        for (size_t i = 0; i < kBlock; i += 2)
          Image.RomWords.push_back(static_cast<uint16_t>(RxBuffer[i] * 256 + RxBuffer[i + 1]));
        TransferCount += 8;
        RxDrop(kBlock);
        m_streamLeft -= static_cast<int>(kBlock);
      }
      SetProgress(TransferCount);
      if (TransferCount < Chip.ROMsize) break;
      RxBuffer.clear();
      if (Chip.EEPROMsize == 0) {
        Serial1.SendByte(kVoltagesOff);
        ProtocolState = 60;
      } else {
        VStep(kCycleVoltages);
        ProtocolState = 52;
        SetProgress(0);
        TransferCount = 0;
        SetProgressMax(Chip.EEPROMsize);
      }
      break;
    case 52:
      if (!RxEquals("V")) {
        RxError = true;
        break;
      }
      RxBuffer.clear();
      StartEepromRead(53);
      break;
    case 53:
      if (AbortOnCancel()) break;
      while (RxBuffer.size() >= kBlock && TransferCount < Chip.EEPROMsize) {
        Image.EepromBytes.insert(Image.EepromBytes.end(), RxBuffer.begin(), RxBuffer.begin() + kBlock);
        TransferCount += static_cast<int>(kBlock);
        RxDrop(kBlock);
        m_streamLeft -= static_cast<int>(kBlock);
      }
      SetProgress(TransferCount);
      if (TransferCount < Chip.EEPROMsize) break;
      RxBuffer.clear();
      Serial1.SendByte(kVoltagesOff);
      if (Chip.ROMsize == 0) {
        // No ID or configuration words to take over.
        ProtocolState = 500;
        Image.DataChanged = true;
        CreateCodeData();
        Changed(kAreaCodeView);
      } else {
        ProtocolState = 60;
      }
      break;
    case 60:
      ReadFinished();
      break;

    case 100:  // Verify: voltages on
      if (!RxEquals("V")) {
        RxError = true;
        break;
      }
      RxBuffer.clear();
      TransferCount = 0;
      if (Chip.ROMsize == 0) {
        if (Chip.EEPROMsize != 0) {
          StartEepromRead(103);
        } else {
          Serial1.SendByte(kVoltagesOff);
          ProtocolState = 110;
        }
        break;
      }
      ProtocolState = 101;
      SetStatus("Verifying ROM...");
      Serial1.SendByte(kReadRom);
      m_streamLeft = Chip.ROMsize * 2;
      break;
    case 101:
      if (AbortOnCancel()) break;
      if (!VerifyRomBlocks()) break;
      if (TransferCount < Chip.ROMsize) break;
      RxBuffer.clear();
      SetProgress(0);
      if (Chip.EEPROMsize == 0) {
        Serial1.SendByte(kVoltagesOff);
        ProtocolState = 110;
      } else {
        VStep(kCycleVoltages);
        ProtocolState = 102;
        TransferCount = 0;
        SetProgressMax(Chip.EEPROMsize);
      }
      break;
    case 102:
      if (!RxEquals("V")) {
        RxError = true;
        break;
      }
      RxBuffer.clear();
      StartEepromRead(103);
      break;
    case 103:
      if (AbortOnCancel()) break;
      if (!VerifyEepromBlocks()) break;
      if (TransferCount < Chip.EEPROMsize) break;
      RxBuffer.clear();
      if (VerifyBeforeConfig) {
        Serial1.SendByte(kCycleVoltages);
        ProtocolState = 406;
      } else {
        if (FusesPending)
          Send({0x02, 'v'});
        else
          Serial1.SendByte(kVoltagesOff);
        ProtocolState = 110;
      }
      break;
    case 110: {
      if (!RxEquals("v")) {
        RxError = true;
        break;
      }
      RxBuffer.clear();
      if (!FusesPending) {
        Serial1.SendByte(kLeaveCommandMode);
        ProtocolState = 501;
        SetStatus("Verify result...");
      }
      StopTimer1();
      SetProgress(0);
      std::string text;
      // A chip without program memory has no ID or configuration words:
      // programming leaves them out, and so does the comparison.
      const bool hasConfig = Chip.ROMsize != 0;
      if (hasConfig && ChipHasReadableId() && IdMismatchMessage(text)) {
        if (FusesPending) {
          Serial1.SendByte(kVoltagesOff);
          ProtocolState = 500;
        }
        // Without FusesPending command mode is already being left: the
        // board's 'Q' ends the run in state 501.
        NoteResult(OpResult::Mismatch, text);
        Error(text);
        if (!PortGoneDuringMessage()) StartTimer1();
        break;
      }
      if (FusesPending) {
        Serial1.SendByte(kProgramConfig16);
        const uint8_t zeros[10] = {};
        Serial1.SendString(zeros, sizeof zeros);
        for (int k = 1; k <= 7; ++k) {
          const int word = Image.FuseWords[static_cast<size_t>(k)];
          Send({static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)});
        }
        StartTimer1();
        ProtocolState = 451;
        SetStatus("Programming Fuse...");
        break;
      }
      if (hasConfig && FuseMismatchMessage(ConfigBlock.data(), FuseWordsChecked(), text)) {
        NoteResult(OpResult::Mismatch, text);
        Error(text);
      } else {
        OperationMessage(MsgKind::Information, MsgButtons::Ok, "Data verified");
      }
      if (!PortGoneDuringMessage()) StartTimer1();
      break;
    }

    case 200:  // blank check: ROM
      if (!RxEquals("V")) {
        RxError = true;
        break;
      }
      RxBuffer.clear();
      ProtocolState = 201;
      TransferCount = 0;
      SetStatus("Erase Check...");
      Send({kRomBlankCheck, static_cast<uint8_t>(Chip.ROMblank >> 8)});
      break;
    case 201: {  // a 'B' per 256 words checked, then the verdict
      size_t i = 0;
      bool verdict = false;
      while (i < RxBuffer.size() && !verdict) {
        const uint8_t b = RxBuffer[i++];
        switch (b) {
          case 'B':
            TransferCount += 256;
            SetProgress(TransferCount);
            break;
          case 'C':
            BlankFlags = 16;
            verdict = true;
            break;
          case 'N':
            BlankFlags = 1;
            verdict = true;
            break;
          case 'Y':
            TransferCount += 256;
            SetProgress(TransferCount);
            verdict = true;
            break;
          default:
            RxError = true;  // the bytes after it are still taken
            break;
        }
      }
      if (verdict) {
        RxBuffer.clear();
        VStep(kCycleVoltages);
        ProtocolState = 202;
      } else {
        RxDrop(i);
      }
      break;
    }
    case 202:  // blank check: EEPROM
      if (!RxEquals("V")) {
        RxError = true;
        break;
      }
      RxBuffer.clear();
      ProtocolState = 203;
      Serial1.SendByte(kEepromBlankCheck);
      break;
    case 203: {
      const uint8_t b = RxBuffer[0];
      RxBuffer.clear();
      if (b != 'Y' && b != 'N') {
        RxError = true;
        break;
      }
      if (b == 'N') BlankFlags |= 2;
      VStep(kVoltagesOff);
      ProtocolState = 204;
      break;
    }
    case 204:
      if (!RxEquals("v")) {
        RxError = true;
        break;
      }
      BlankCheckResult();
      break;

    case 250:  // erase
      if (!RxEquals("V")) {
        RxError = true;
        break;
      }
      RxBuffer.clear();
      SetStatus("Erasing...");
      Serial1.SendByte(kEraseChip);
      TransferCount = 0;
      if (Chip.ROMsize == 0) {
        ProtocolState = 255;
        SetProgressMax(Chip.EEPROMsize);
      } else {
        ProtocolState = Chip.CALword ? 251 : 253;
      }
      break;
    case 251:
      if (!RxEquals("Y")) {
        RxError = true;
        break;
      }
      Serial1.SendByte(kCycleVoltages);
      RxBuffer.clear();
      ProtocolState = 252;
      break;
    case 252: {  // put back the calibration the handshake read before the erase
      if (!RxEquals("V")) {
        RxError = true;
        break;
      }
      if (Chip.CoreType == BIT14_H) {
        Serial1.SendByte(kWriteCalibration14H);
        Send({ConfigBlock[25], ConfigBlock[24]});
        Send({ConfigBlock[13], ConfigBlock[12]});
      } else {
        Serial1.SendByte(kWriteCalibration);
        Send({ConfigBlock[25], ConfigBlock[24]});
        // The blank configuration word, carrying the chip's own bandgap bits.
        const int word = (Chip.FUSEblank[1] & 0x0FFF) | (ConfigWord(1) & 0x3000);
        Send({static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)});
      }
      RxBuffer.clear();
      ProtocolState = 253;
      break;
    }
    case 253: {
      const uint8_t b = RxBuffer[0];
      if (length != 1 || (b != 'Y' && b != 'C' && b != 'F')) {
        RxError = true;
        break;
      }
      StopTimer1();
      SetStatus("Erase result...");
      Serial1.SendByte(kVoltagesOff);
      ProtocolState = 500;
      RxBuffer.clear();
      if (b == 'Y') {
        OperationMessage(MsgKind::Information, MsgButtons::Ok, "Chip has been erased");
      } else {
        const std::string text = b == 'C' ? std::string("Error writing new Calibration") +
                                                ((Chip.ChipFlags & kFlagBandGap) ? " and BandGap" : "")
                                          : std::string("Error writing new BandGap");
        NoteResult(OpResult::Mismatch, text);
        Error(text);
      }
      if (!PortGoneDuringMessage()) StartTimer1();
      break;
    }
    case 255: {  // chip without ROM: a 'C' per 256 bytes erased, then 'Y'
      size_t i = 0;
      while (i < RxBuffer.size()) {
        const uint8_t b = RxBuffer[i++];
        if (b == 'C') {
          TransferCount += 256;
          SetProgress(TransferCount);
        } else if (b == 'Y') {
          RxBuffer.clear();
          Send({0x02, 'Y'});
          SetProgress(0);
          ProtocolState = 253;
          return true;
        } else {
          RxError = true;
          break;
        }
      }
      RxBuffer.clear();
      break;
    }

    default:
      return false;
  }
  return true;
}

}  // namespace burnwell

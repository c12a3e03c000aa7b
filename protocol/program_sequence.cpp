// Controller: the programming sequence. After the handshake and the blank
// check the image goes to the chip by core family:
//   12/14-bit: ROM, EEPROM, EEPROM read-back, ID and configuration, check;
//   BIT14_F:   ROM, EEPROM, ROM and EEPROM read-back, ID and configuration, check;
//   16-bit:    ROM, EEPROM, ID, ROM and EEPROM read-back, configuration, check.
// The board checks every ROM word itself and reports the first one that did
// not program; everything else is read back and compared here.
#include "protocol/controller.h"

#include <algorithm>
#include <string>

#include "image/hex_text.h"

namespace burnwell {

namespace {

constexpr uint8_t kLeaveCommandMode = 0x01;
constexpr uint8_t kVoltagesOn = 0x04;
constexpr uint8_t kVoltagesOff = 0x05;
constexpr uint8_t kCycleVoltages = 0x06;
constexpr uint8_t kProgramRom = 0x07;
constexpr uint8_t kProgramEeprom = 0x08;
constexpr uint8_t kProgramIdConfig = 0x09;
constexpr uint8_t kReadConfiguration = 0x0D;
constexpr uint8_t kEraseChip = 0x0E;
constexpr int kWordsPerRequest = 16;

}  // namespace

bool Controller::FuseMismatchMessage(const uint8_t* block, int count, std::string& text) const {
  for (int k = 1; k <= count && k <= 7; ++k) {
    const int read = ConfigWordOf(block, k);
    const int expected = Image.FuseWords[static_cast<size_t>(k)];
    if (read != expected) {
      text = "Fuse error 0x" + FuseName(k) + "\r\r" + "Good 0x" + HexN(static_cast<unsigned>(expected), 4) + "\r" +
             "Bad 0x" + HexN(static_cast<unsigned>(read), 4);
      return true;
    }
  }
  return false;
}

int Controller::FuseWordsChecked() const {
  if (Chip.is16Bit()) return 7;
  if (Chip.is14Bit()) return Chip.FuseCount == 2 ? 2 : 1;
  return 1;
}

void Controller::ProgButtClick() {
  if (OperationRunning()) return;
  ProgramCommand();
}

void Controller::ProgramCommand() {
  LastResult = OpResult::Refused;
  LastResultText.clear();
  if (!CheckButtonsAllow(true)) return;
  if (Image.empty()) {
    LastResultText = "Nothing to program";
    Info("Nothing to program");
    if (App.QuickMode) CloseMainWindow();
    return;
  }
  if (App.AutoUpdateFiles && !LoadMultipleHexFiles()) {
    if (App.QuickMode) CloseMainWindow();
    return;
  }
  if (Chip.CPwarn &&
      Message(MsgKind::Confirmation, MsgButtons::YesNo,
              "WARNING!\r\rThis device has code protection that cannot be erased.\rDo you wish to continue?") !=
          MsgAnswer::Yes) {
    if (App.QuickMode) CloseMainWindow();
    return;
  }
  const int blankWords = Chip.FuseCount == 1 ? 1 : Chip.FuseCount == 2 ? 2 : 7;
  bool fusesBlank = true;
  for (int k = 1; k <= blankWords; ++k)
    if (Image.FuseWords[static_cast<size_t>(k)] != Chip.FUSEblank[static_cast<size_t>(k)]) fusesBlank = false;
  if (fusesBlank) {
    const MsgAnswer a = Message(
        MsgKind::Confirmation, MsgButtons::YesNoCancel,
        "The FUSES are set to the default erased values.\r\rDo you wish to edit the fuses before programming?");
    if (a == MsgAnswer::Cancel) {
      if (App.QuickMode) CloseMainWindow();
      return;
    }
    if (a == MsgAnswer::Yes) FuseButtClick();
  }
  if (!CheckOscalValue()) return;
  SetProgrammingDataSize();
  SetProgressMax(Chip.ROMsize);
  InitialiseProgrammerVariables(200);
  if (ProtocolState == 0) return;  // the port was gone
  // Where programming starts after the blank check. A chip without EEPROM and
  // nothing in ROM to program goes straight to the ID and configuration words
  // (the EEPROM phase would wait for a read-back the board never sends).
  if (Chip.ROMsize != 0 && Image.RomExtent != 0)
    AfterBlankState = 400;
  else if (Chip.EEPROMsize != 0)
    AfterBlankState = 402;
  else
    AfterBlankState = 406;
}

void Controller::ProgramAfterBlankCheck() {
  if (Chip.CALword && CalibrationCheckBeforeProgramming() == CalCheckResult::Stop) {
    if (PortGoneDuringMessage()) return;
    NoteResult(OpResult::Declined);
    Serial1.SendByte(kLeaveCommandMode);
    ProtocolState = 501;
    StartTimer1();
    return;
  }
  if (PortGoneDuringMessage()) return;
  if (BlankFlags != 0) {
    if (!App.IgnoreBlankCheck) {
      const std::string question = BlankResultText + "\r\r" +
                                   (Chip.FlashChip ? "Continue to erase and program this chip?"
                                                   : "Continue to program this chip?");
      const MsgAnswer a = Message(MsgKind::Confirmation, MsgButtons::YesNo, question);
      if (PortGoneDuringMessage()) return;
      if (a != MsgAnswer::Yes) {
        NoteResult(OpResult::Declined, BlankResultText);
        Serial1.SendByte(kLeaveCommandMode);
        ProtocolState = 501;
        StartTimer1();
        return;
      }
    }
    ProtocolState = Chip.FlashChip ? 205 : AfterBlankState;
    VStep(kVoltagesOn);
  } else {
    VStep(kVoltagesOn);
    ProtocolState = AfterBlankState;
  }
  StartTimer1();
}

bool Controller::ProgramSequenceState(int length) {
  switch (ProtocolState) {
    case 205:  // erase before programming
      if (!RxEquals("V")) {
        RxError = true;
        break;
      }
      RxBuffer.clear();
      SetStatus("Erasing...");
      Serial1.SendByte(kEraseChip);
      ProtocolState = 206;
      break;
    case 206:
      if (!RxEquals("Y")) {
        RxError = true;
        break;
      }
      RxBuffer.clear();
      VStep(kCycleVoltages);
      ProtocolState = AfterBlankState;
      break;

    case 400:  // ROM: announce the word count
      if (length != 1) break;
      if (!RxIs('V')) {
        RxError = true;
        break;
      }
      RxBuffer.clear();
      Serial1.SendByte(kProgramRom);
      Send({static_cast<uint8_t>(Image.RomExtent >> 8), static_cast<uint8_t>(Image.RomExtent)});
      SetProgress(0);
      SetStatus("Programming ROM...");
      SetProgressMax(Image.RomExtent);
      TransferCount = 0;
      ProtocolState = 401;
      break;
    case 401: {  // ROM: the board asks for blocks, reports a bad word, or is done
      if (AbortOnCancel()) break;
      const uint8_t first = RxBuffer[0];
      if (first == 'Y') {
        for (int i = 0; i < kWordsPerRequest; ++i) {
          const auto at = static_cast<size_t>(TransferCount);
          const int word = at < Image.RomWords.size() ? Image.RomWords[at] : Chip.ROMblank;
          Send({static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)});
          ++TransferCount;
        }
        RxBuffer.clear();
        SetProgress(TransferCount);
      } else if (first == 'N') {
        // 'N', the address one past the failing word and the word read back.
        // The report may arrive in pieces: wait for all five bytes.
        if (length < 5) break;
        if (length > 5) {
          RxError = true;
          break;
        }
        const int address = RxBuffer[1] * 256 + RxBuffer[2];
        const int bad = RxBuffer[3] * 256 + RxBuffer[4];
        SetProgress(0);
        StopTimer1();
        Serial1.SendByte(kVoltagesOff);
        SetStatus("Programming error...");
        const int failing = address - 1;
        const int good = failing >= 0 && static_cast<size_t>(failing) < Image.RomWords.size()
                             ? Image.RomWords[static_cast<size_t>(failing)]
                             : Chip.ROMblank;  // words past the data went out as blank words
        RxBuffer.clear();
        ProtocolState = 500;
        const std::string text = "ROM programming error at address 0x" +
                                 HexN(static_cast<unsigned>(failing) & 0xFFFFu, 4) + "\r\r" + "Good  0x" +
                                 HexN(static_cast<unsigned>(good), 4) + "\r" + "Bad 0x" +
                                 HexN(static_cast<unsigned>(bad), 4);
        NoteResult(OpResult::Mismatch, text);
        Error(text);
        if (PortGoneDuringMessage()) break;
        StartTimer1();
      } else if (first == 'P') {
        SetProgress(0);
        RxBuffer.clear();
        VStep(kCycleVoltages);
        ProtocolState = Chip.EEPROMsize != 0 ? 402 : 406;
      } else {
        RxError = true;
      }
      break;
    }

    case 402:  // EEPROM: announce the byte count
      if (length != 1) break;
      if (!RxIs('V')) {
        RxError = true;
        break;
      }
      RxBuffer.clear();
      Serial1.SendByte(kProgramEeprom);
      Send({static_cast<uint8_t>(Image.EepromExtent >> 8), static_cast<uint8_t>(Image.EepromExtent)});
      SetStatus("Programming EEPROM...");
      SetProgress(0);
      SetProgressMax(Image.EepromExtent);
      TransferCount = 0;
      ProtocolState = 403;
      break;
    case 403:  // EEPROM: two bytes per request
      if (AbortOnCancel()) break;
      if (length != 1) break;
      if (RxIs('Y')) {
        if (TransferCount < Image.EepromExtent) {
          const auto at = static_cast<size_t>(TransferCount);
          const auto& e = Image.EepromBytes;
          // Bytes past the data are blank, as the extent's rounding assumes.
          Send({at < e.size() ? e[at] : uint8_t(0xFF), at + 1 < e.size() ? e[at + 1] : uint8_t(0xFF)});
        } else {
          Send({0x00, 0x00});
        }
        RxBuffer.clear();
        TransferCount += 2;
        SetProgress(TransferCount);
      } else if (RxIs('P')) {
        SetProgress(0);
        TransferCount = 0;
        RxBuffer.clear();
        if (Chip.is16Bit()) {
          Send({0x02, 'V'});
          ProtocolState = 406;
        } else if (Chip.CoreType == BIT14_F) {
          Serial1.SendByte(kCycleVoltages);
          ProtocolState = 100;
          VerifyBeforeConfig = true;
          SetProgress(0);
          SetProgressMax(Chip.ROMsize);
        } else {
          Serial1.SendByte(kCycleVoltages);
          ProtocolState = 404;
        }
      } else {
        RxError = true;
      }
      break;

    case 404:  // EEPROM read-back (12/14-bit cores but BIT14_F)
      if (!RxEquals("V")) {
        RxError = true;
        break;
      }
      RxBuffer.clear();
      StartEepromRead(405);
      break;
    case 405:
      if (AbortOnCancel()) break;
      if (!VerifyEepromBlocks()) break;
      if (TransferCount < Chip.EEPROMsize) break;
      RxBuffer.clear();
      if (Chip.ROMsize != 0) {
        Serial1.SendByte(kCycleVoltages);
        ProtocolState = 406;
        break;
      }
      // A chip without program memory ends here: it has no ID or configuration words.
      Serial1.SendByte(kVoltagesOff);
      StopTimer1();
      SetStatus("Programming result...", true);
      SetProgress(0);
      ProtocolState = 500;
      if (!App.QuickMode) {
        OperationMessage(MsgKind::Information, MsgButtons::Ok, "Programming complete.");
        if (PortGoneDuringMessage()) break;
      }
      SetStatus("Ready");
      StartTimer1();
      break;

    case 406: {  // ID and configuration words
      if (!RxEquals("V")) {
        RxError = true;
        break;
      }
      Serial1.SendByte(kProgramIdConfig);
      Send({'0', '0'});
      std::string id = Image.IdDigits;
      if (id.size() == 4) id += "FFFF";
      id.resize(8, 'F');
      for (char digit : id) Serial1.SendByte(static_cast<uint8_t>(IdDigitValue(digit)));
      for (int k = 1; k <= 7; ++k) {
        const int word = Image.FuseWords[static_cast<size_t>(k)];
        Send({static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)});
      }
      RxBuffer.clear();
      if (Chip.is16Bit()) {
        SetStatus("Programming ID...");
        ProtocolState = 430;
      } else {
        SetStatus("Programming config...");
        ProtocolState = 407;
      }
      break;
    }

    case 407:  // 12/14-bit: read the configuration back
      RxBuffer.clear();
      Serial1.SendByte(kVoltagesOff);
      ProtocolState = 408;
      break;
    case 408:
      if (length != 1) break;
      RxBuffer.clear();
      Serial1.SendByte(kVoltagesOn);
      ProtocolState = 409;
      break;
    case 409:
      if (!RxEquals("V")) {
        RxError = true;
        break;
      }
      RxBuffer.clear();
      Serial1.SendByte(kReadConfiguration);
      ProtocolState = 410;
      break;
    case 410:
      if (length != 27) break;
      if (RxBuffer[0] != 'C') {
        RxError = true;
        break;
      }
      Serial1.SendByte(kVoltagesOff);
      std::copy(RxBuffer.begin() + 1, RxBuffer.begin() + 27, ConfigBlock.begin());
      RxBuffer.clear();
      ProtocolState = 411;
      break;
    case 411: {
      if (!RxEquals("v")) {
        RxError = true;
        break;
      }
      RxBuffer.clear();
      Serial1.SendByte(kLeaveCommandMode);
      ProtocolState = 501;
      SetStatus("Programming result...");
      StopTimer1();
      SetProgress(0);
      std::string text;
      if (IdMismatchMessage(text) || FuseMismatchMessage(ConfigBlock.data(), FuseWordsChecked(), text)) {
        // Command mode is already being left; the board's 'Q' ends the run.
        NoteResult(OpResult::Mismatch, text);
        Error(text);
      } else if (!App.AutoProgramOn && !App.QuickMode) {
        OperationMessage(MsgKind::Information, MsgButtons::Ok, "Programming complete.");
      }
      if (PortGoneDuringMessage()) break;
      StartTimer1();
      break;
    }

    case 430:  // 16-bit: ID written; read the configuration, then verify ROM and EEPROM
      RxBuffer.clear();
      Serial1.SendByte(kVoltagesOff);
      ProtocolState = 431;
      break;
    case 431:
      if (!RxEquals("v")) {
        RxError = true;
        break;
      }
      RxBuffer.clear();
      Serial1.SendByte(kVoltagesOn);
      ProtocolState = 432;
      break;
    case 432:
      if (!RxEquals("V")) {
        RxError = true;
        break;
      }
      RxBuffer.clear();
      Serial1.SendByte(kReadConfiguration);
      ProtocolState = 433;
      break;
    case 433:
      if (length != 27) break;
      if (RxBuffer[0] != 'C') {
        RxError = true;
        break;
      }
      std::copy(RxBuffer.begin() + 1, RxBuffer.begin() + 27, ConfigBlock.begin());
      Send({0x02, 'V'});
      RxBuffer.clear();
      ProtocolState = 100;
      FusesPending = true;
      SetProgress(0);
      SetProgressMax(Chip.ROMsize);
      break;

    case 451:  // 16-bit: configuration words written; read them back
      if (!RxEquals("Y")) {
        RxError = true;
        break;
      }
      RxBuffer.clear();
      Serial1.SendByte(kVoltagesOff);
      ProtocolState = 452;
      break;
    case 452:
      if (!RxEquals("v")) {
        RxError = true;
        break;
      }
      RxBuffer.clear();
      Serial1.SendByte(kVoltagesOn);
      ProtocolState = 453;
      break;
    case 453:
      if (!RxEquals("V")) {
        RxError = true;
        break;
      }
      RxBuffer.clear();
      Serial1.SendByte(kReadConfiguration);
      ProtocolState = 454;
      break;
    case 454: {
      if (length != 27) break;
      if (RxBuffer[0] != 'C') {
        RxError = true;
        break;
      }
      StopTimer1();
      Serial1.SendByte(kVoltagesOff);
      ProtocolState = 500;  // the reply stays in the buffer; state 500 takes it with the next one
      SetProgress(0);
      std::string text;
      if (FuseMismatchMessage(RxBuffer.data() + 1, 7, text)) {
        NoteResult(OpResult::Mismatch, text);
        Error(text);
      } else if (!App.AutoProgramOn) {
        SetStatus("Programming result...", true);
        if (!App.QuickMode) OperationMessage(MsgKind::Information, MsgButtons::Ok, "Programming complete");
      }
      if (PortGoneDuringMessage()) break;
      StartTimer1();
      break;
    }

    default:
      return false;
  }
  return true;
}

}  // namespace burnwell

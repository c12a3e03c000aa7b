// Controller: Read Chip Info, the calibration read and the debug vector.
// The first two need nothing beyond the handshake, which has already fetched
// the configuration block; the debug vector of 18F chips has its own states.
#include "protocol/controller.h"

#include <string>

#include "image/hex_text.h"

namespace burnwell {

namespace {

constexpr uint8_t kLeaveCommandMode = 0x01;
constexpr uint8_t kVoltagesOff = 0x05;
constexpr uint8_t kWriteDebugVector = 0x16;
constexpr uint8_t kReadDebugVector = 0x17;

}  // namespace

void Controller::ReadChipID1Click() {
  if (OperationRunning()) return;
  LastResult = OpResult::Refused;
  LastResultText.clear();
  if (!CheckButtonsAllow(true)) return;
  if (Chip.ChipID == 0xFFFF || Chip.CoreType == BIT12_A) {
    LastResultText = "Chip ID is not supported for this device.";
    Info("Chip ID is not supported for this device.");
    return;
  }
  ChipIdRequest = true;
  InitialiseProgrammerVariables(-1);
}

void Controller::ReadCalibrationAndBG() {
  if (OperationRunning()) return;
  LastResult = OpResult::Refused;
  LastResultText.clear();
  if (!Serial1.Active()) {
    // The OSCAL dialog disabled its panel for the read; nothing will run.
    CheckButtonsAllow(false);
    OscCal.panelEnabled = true;
    Changed(kAreaDialogs);
    return;
  }
  ChipIdRequest = false;
  InitialiseProgrammerVariables(-1);
}

void Controller::ReportChipIdentity(int chipWord) {
  Serial1.SendByte(kLeaveCommandMode);
  StopTimer1();
  ProtocolState = 501;
  if (ChipIdRequest) {
    const int revision = chipWord & 0x1F;
    const int device = chipWord & 0x3FE0;
    // Built by appending: GCC 12 at -O3 misreads "literal" + std::string (-Wrestrict).
    std::string text = "[";
    text += ChipSelectText();
    text += "]   Version " + std::to_string(revision) + "\r\rChip ID = " + HexN(static_cast<unsigned>(device), 4);
    OperationMessage(MsgKind::Information, MsgButtons::Ok, text);
    if (PortGoneDuringMessage()) return;
  } else {
    const int word1 = ConfigBlock[11] * 256 + ConfigBlock[10];
    OscCal.oscal = HexN(ConfigBlock[24], 2);
    OscCal.bandgap = std::string(1, (word1 & 0x2000) ? '1' : '0') + ((word1 & 0x1000) ? '1' : '0');
    Changed(kAreaDialogs);
  }
  StartTimer1();
}

void Controller::WriteDebugClick() {
  if (OperationRunning()) return;
  LastResult = OpResult::Refused;
  LastResultText.clear();
  if (!CheckButtonsAllow(true)) return;
  const bool ok = Op.ShowDebugDialog();
  DebugFormClose();  // the dialog's close computes the bytes, whichever button closed it
  if (!ok) return;
  const std::string question = "Code to be programmed into debug vector...\r\r" + Debug.display + "\r\r" +
                               "To program the DEBUG vector, the DEBUG option must have" + "\r" +
                               "been enabled in the fuses when the 18F452 chip was programmed." + "\r" +
                               "The DEBUG location must be blank." + "\r" + "Code protection must be disabled." +
                               "\r\r" + "Proceed...";
  if (Message(MsgKind::Confirmation, MsgButtons::YesNo, question) != MsgAnswer::Yes) return;
  InitialiseProgrammerVariables(550);
}

void Controller::ReadDebugClick() {
  if (OperationRunning()) return;
  LastResult = OpResult::Refused;
  LastResultText.clear();
  if (!CheckButtonsAllow(true)) return;
  InitialiseProgrammerVariables(560);
}

bool Controller::ChipInfoState(int length) {
  switch (ProtocolState) {
    case 550:
      if (!RxEquals("V")) {
        RxError = true;
        break;
      }
      SetStatus("QBasic vector write...");
      Send({kWriteDebugVector, Debug.bytes[0], Debug.bytes[1], Debug.bytes[2]});
      ProtocolState = 551;
      RxBuffer.clear();
      break;
    case 551: {  // the reply stays in the buffer; state 500 takes it with the next one
      if (length != 1) break;
      const uint8_t b = RxBuffer[0];
      if (b != 'Y' && b != 'N') {
        RxError = true;
        break;
      }
      Serial1.SendByte(kVoltagesOff);
      ProtocolState = 500;
      StopTimer1();
      SetStatus("QBasic vector write result...");
      if (b == 'Y') {
        OperationMessage(MsgKind::Information, MsgButtons::Ok, "QBasic Vector programmed");
      } else {
        NoteResult(OpResult::Mismatch, "ERROR: QBasic Vector not programmed");
        Error("ERROR: QBasic Vector not programmed");
      }
      if (!PortGoneDuringMessage()) StartTimer1();
      break;
    }
    case 560:
      if (!RxEquals("V")) {
        RxError = true;
        break;
      }
      SetStatus("QBasic vector read...");
      Serial1.SendByte(kReadDebugVector);
      ProtocolState = 561;
      RxBuffer.clear();
      break;
    case 561: {
      if (length != 4) break;
      Serial1.SendByte(kVoltagesOff);
      ProtocolState = 500;
      StopTimer1();
      SetStatus("QBasic vector read result...");
      std::string text = "Debug Vector\r\r0x";
      for (size_t i = 0; i < 4; ++i) {
        text += ' ';
        text += HexN(RxBuffer[i], 2);
      }
      OperationMessage(MsgKind::Information, MsgButtons::Ok, text);
      if (!PortGoneDuringMessage()) StartTimer1();
      break;
    }
    default:
      return false;
  }
  return true;
}

}  // namespace burnwell

// Controller: the protocol engine's core. Received bytes, watchdog ticks and
// operation starts drive one state machine; each state expects a known reply
// from the board, acts on it and sends the next command. This file holds the
// receive step, the handshake every chip operation begins with (states 10-15),
// the end of an operation (500, 501), the board's identification after a
// reset (state 0), the protocol query (750), the probe answer (760) and the
// watchdog. The operations' own states live in their files.
#include "protocol/controller.h"

#include <algorithm>
#include <string>

#include "image/hex_text.h"

namespace burnwell {

namespace {

constexpr uint8_t kEnterCommandMode = 'P';
constexpr uint8_t kChipParameters = 0x03;
constexpr uint8_t kLeaveCommandMode = 0x01;
constexpr uint8_t kVoltagesOn = 0x04;
constexpr uint8_t kVoltagesOff = 0x05;
constexpr uint8_t kReadConfiguration = 0x0D;
constexpr uint8_t kQueryModel = 0x14;
constexpr uint8_t kProbe = 0x3F;
constexpr int kWatchdogLimit = 14;  // ticks of 100 ms without a byte
constexpr int kProbeGrace = 10;     // the probe gets the last 4 ticks

}  // namespace

// ---- Reply rules and small helpers ----------------------------------------

bool Controller::RxEquals(const char* reply) const {
  const std::string expected(reply);
  return RxBuffer.size() == expected.size() && std::equal(RxBuffer.begin(), RxBuffer.end(), expected.begin(),
                                                          [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); });
}

void Controller::RxDrop(size_t count) {
  if (count >= RxBuffer.size()) {
    RxBuffer.clear();
    return;
  }
  RxBuffer.erase(RxBuffer.begin(), RxBuffer.begin() + static_cast<std::ptrdiff_t>(count));
}

int Controller::ConfigWordOf(const uint8_t* block, int k) {
  // Word 1 sits at offsets 10-11, word k at 2k+8 and 2k+9, low byte first.
  const int at = 2 * k + 8;
  return block[at] | (block[at + 1] << 8);
}

int Controller::ConfigWord(int k) const { return ConfigWordOf(ConfigBlock.data(), k); }

std::string Controller::ConfigIdDigits(size_t count) const {
  std::string digits;
  for (size_t i = 0; i < count && i < 8; ++i) digits += DecToASCII(ConfigBlock[2 + i] & 0x0F);
  return digits;
}

int Controller::IdDigitValue(char digit) {
  if (digit >= 'a' && digit <= 'f') digit = static_cast<char>(digit - 'a' + 'A');
  const int v = HexToDec(digit);
  return v < 0 ? 0x0F : v;
}

std::string Controller::FuseName(int k) const {
  if (Chip.ROMblank == 0x0FFF) return "FFF";
  if (Chip.ROMblank == 0x3FFF) return k == 1 ? "2007" : "2008";
  return "3000" + HexN(static_cast<unsigned>(2 * (k - 1)), 2);
}

bool Controller::IdMismatchMessage(std::string& text) const {
  const std::string& id = Image.IdDigits;
  for (size_t i = 0; i < id.size() && i < 8; ++i) {
    if (IdDigitValue(id[i]) != (ConfigBlock[2 + i] & 0x0F)) {
      text = "ID error\r\rGood " + id + "\r" + "Bad " + ConfigIdDigits(id.size());
      return true;
    }
  }
  return false;
}

void Controller::NoteResult(OpResult result, const std::string& text) {
  if (LastResult != OpResult::Running) return;
  LastResult = result;
  LastResultText = text;
}

MsgAnswer Controller::OperationMessage(MsgKind kind, MsgButtons buttons, const std::string& text) {
  if (LastResult == OpResult::Running) LastResultText = text;
  return Message(kind, buttons, text);
}

bool Controller::OperationRunning() const {
  // At start-up Timer1 carries the deferred start-up tick, not an operation.
  return ProtocolState != 0 || (Clk.Timer1Enabled() && !App.StartupPending);
}

bool Controller::PortGoneDuringMessage() {
  if (Serial1.Active()) return false;
  // The link reports a lost port on its own; make sure nothing of the
  // operation is left running whichever way the port went.
  if (ProtocolState != 0 || Clk.Timer1Enabled()) ResetSerial(true);
  return true;
}

void Controller::OweRestOfStream(int streamBytesLeft) {
  // The board finishes a read stream it has started; what it still sends
  // after the engine has stopped looking must not be taken for the next reply.
  m_rxDiscard = streamBytesLeft > 0 ? streamBytesLeft : 0;
  m_streamLeft = 0;
}

bool Controller::AbortOnCancel() {
  if (!CancelRequested) return false;
  NoteResult(OpResult::Cancelled);
  ResetSerial(true);
  ResetProgrammer();
  if (App.QuickMode) CloseMainWindow();
  return true;
}

void Controller::VStep(uint8_t command) {
  if (Chip.is16Bit()) {
    Send({0x02, command == kVoltagesOff ? uint8_t('v') : uint8_t('V')});
  } else {
    Serial1.SendByte(command);
  }
}

// ---- Receive step -----------------------------------------------------------

void Controller::Serial1RxData() {
  if (m_inRxData) {
    // A modal box inside a step lets the toolkit deliver the next event; the
    // bytes are taken when the running step has finished.
    m_rxDataAgain = true;
    return;
  }
  m_inRxData = true;
  do {
    m_rxDataAgain = false;
    WatchdogTicks = 0;
    uint8_t b = 0;
    while (Serial1.ReadByte(b) == 1) {
      if (m_rxDiscard > 0) {
        --m_rxDiscard;
        continue;
      }
      RxBuffer.push_back(b);
    }
    if (RxBuffer.empty()) continue;
    RunProtocolState(static_cast<int>(RxBuffer.size()));
    if (RxError) {
      NoteResult(OpResult::ReceiveError, "Received data error.");
      ResetSerial(false);
      if (App.QuickMode) {
        CloseMainWindow();
        continue;
      }
      SetStatus("Error...");
      Error("Received data error.\r\rAbout to apply reset...");
      Op.Refresh();
      ResetProgrammer();
    }
  } while (m_rxDataAgain);
  m_inRxData = false;
}

void Controller::RunProtocolState(int length) {
  switch (ProtocolState) {
    case 0: {  // idle: the board identifies itself after a reset with 'B' + model
      if (length < 2) {
        RxBuffer.clear();
        break;
      }
      const int model = RxBuffer[1];
      if (RxBuffer[0] != 'B' || model > 5) {
        ResetSerial(false);
        break;
      }
      if (model == App.BoardModel) {
        SetStatus(std::string(ModelName(model)) + " board connected", true);
        NoteResult(OpResult::Done);
        ResetSerial(false);
        if (App.QuickMode) {
          Clk.Sleep(1000);
          ProgButtClick();
        }
      } else {
        ResetSerial(false);
        SetStatus("System matching...");
        Info(std::string("Program mode = ") + ModelName(App.BoardModel) + ", connected board = " +
             ModelName(model) + ".\r\rWill attempt to match the board");
        Op.Refresh();
        ModelClick(model);
      }
      break;
    }
    case 10:  // "P" answered, "I" for the chip parameters
      if (length != 2) break;
      if (!RxEquals("PI")) {
        RxError = true;
        break;
      }
      RxBuffer.clear();
      Serial1.SendByte(kQueryModel);
      ProtocolState = 11;
      break;
    case 11: {  // the board's model number, or "X"
      if (length != 1) break;
      const int model = RxBuffer[0];
      RxBuffer.clear();
      if (model == 'X') {
        Serial1.SendByte(kEnterCommandMode);
        ProtocolState = 12;
      } else if (model > 5) {
        RxError = true;
      } else if (model == App.BoardModel) {
        Serial1.SendByte(kVoltagesOn);
        ProtocolState = 13;
      } else {
        Serial1.SendByte(kLeaveCommandMode);
        ProtocolState = 501;
        SetStatus("Error...");
        StopTimer1();
        NoteResult(OpResult::WrongModel);
        OperationMessage(MsgKind::Error, MsgButtons::Ok,
                         std::string("You are trying to connect to [ ") + ModelName(App.BoardModel) +
                             " ]\r\rPlease select [ " + ModelName(model) + " ] to match your programmer board.");
        if (PortGoneDuringMessage()) break;
        StartTimer1();
      }
      break;
    }
    case 12:
      if (length != 1) break;
      if (!RxIs('P')) {
        RxError = true;
        break;
      }
      RxBuffer.clear();
      Serial1.SendByte(kVoltagesOn);
      ProtocolState = 13;
      break;
    case 13:
      if (!RxEquals("V")) {
        RxError = true;
        break;
      }
      RxBuffer.clear();
      Serial1.SendByte(kReadConfiguration);
      ProtocolState = 14;
      break;
    case 14:  // 'C' + the 26-byte configuration block
      if (length != 27) break;
      if (RxBuffer[0] == 0x00) break;  // not taken; the watchdog ends the wait
      if (RxBuffer[0] != 'C') {
        RxError = true;
        break;
      }
      VStep(kVoltagesOff);
      std::copy(RxBuffer.begin() + 1, RxBuffer.begin() + 27, ConfigBlock.begin());
      RxBuffer.clear();
      ProtocolState = 15;
      break;
    case 15: {  // voltages off: check the chip's identity, then the operation proper
      if (!RxEquals("v")) {
        RxError = true;
        break;
      }
      RxBuffer.clear();
      const int word = ConfigBlock[1] * 256 + ConfigBlock[0];
      const int device = word & 0x3FE0;
      if (Chip.ChipID != 0xFFFF && Chip.ChipID != device) {
        StopTimer1();
        SetStatus("Confirming...");
        const MsgAnswer a = Message(MsgKind::Confirmation, MsgButtons::YesNo,
                                    "The programmer does not recognise the [" + ChipSelectText() +
                                        "] processor\r\rContinue anyway?");
        if (PortGoneDuringMessage()) break;
        if (a != MsgAnswer::Yes) {
          NoteResult(OpResult::Declined, "The programmer does not recognise the [" + ChipSelectText() + "] processor");
          Serial1.SendByte(kLeaveCommandMode);
          ProtocolState = 501;
          StartTimer1();
          break;
        }
      }
      if (TargetState == -1) {
        ReportChipIdentity(word);
        break;
      }
      StartTimer1();
      ProtocolState = TargetState;
      VStep(kVoltagesOn);
      break;
    }
    case 500:  // the answer to the last command: leave command mode
      RxBuffer.clear();
      Serial1.SendByte(kLeaveCommandMode);
      ProtocolState = 501;
      break;
    case 501:
      if (length != 1) break;
      if (!RxIs('Q')) {
        RxError = true;
        break;
      }
      NoteResult(OpResult::Done);
      if (App.QuickMode) {
        ResetSerial(true);
        CloseMainWindow();
      } else if (App.AutoProgramOn) {
        Send({kEnterCommandMode, 0x13});  // wait for the chip's removal
        RxBuffer.clear();
        ProtocolState = 502;
      } else {
        ResetSerial(true);
      }
      break;
    case 750: {  // 'P' + the 4-character protocol name
      if (length != 5) break;
      const std::string name(RxBuffer.begin() + 1, RxBuffer.end());
      SetStatus("Protocol Number...");
      StopTimer1();
      Serial1.SendByte(kLeaveCommandMode);
      ProtocolState = 501;
      RxBuffer.clear();
      const std::string verdict =
          name == kProtocolName
              ? "System is matched."
              : "System missmatch.\r\rPlease use old Burnwell to update firmware to match new Burnwell.";
      OperationMessage(MsgKind::Information, MsgButtons::Ok,
                       std::string("Burnwell: ") + kProtocolName + "   Firmware: " + name + "\r\r" + verdict);
      if (PortGoneDuringMessage()) break;
      StartTimer1();
      break;
    }
    case 760:  // the probe's answer: "??" = the last command is unknown to the firmware
      if (!RxEquals("??")) break;
      SetStatus("Function Error...");
      NoteResult(OpResult::Unsupported, "Received function not supported by this firmware version.");
      ResetSerial(false);
      Error("Received function not supported by this firmware version.");
      SetStatus("Ready");
      break;
    default:
      if (!ProgramSequenceState(length) && !ReadVerifyState(length) && !ChipInfoState(length)) {
        AutoProgramState(length);  // unknown states (1, ...) keep their bytes
      }
      break;
  }
}

// ---- Operation start, reset and watchdog ---------------------------------------

void Controller::InitialiseProgrammerVariables(int target) {
  if (!Serial1.Active()) {
    // The port went away while the command asked its questions.
    CheckButtonsAllow(false);
    return;
  }
  ResetPending = false;
  DisableUserButtons();

  const int rom = Chip.ROMsize;
  const int eeprom = Chip.EEPROMsize;
  int power = Chip.PowerSequence;
  if (App.IcspMode) {
    // In circuit only the plain sequences exist: 2 runs as 1, 4 as 3.
    if (power == 2) power = 1;
    if (power == 4) power = 3;
  }
  Send({kEnterCommandMode, kChipParameters});
  Send({static_cast<uint8_t>(rom >> 8), static_cast<uint8_t>(rom)});
  Send({static_cast<uint8_t>(eeprom >> 8), static_cast<uint8_t>(eeprom)});
  for (int v : {Chip.CoreType, Chip.ChipFlags, Chip.ProgramDelay, power, Chip.EraseMode, Chip.ProgramTries,
                Chip.OverProgram})
    Serial1.SendByte(static_cast<uint8_t>(v));

  TransferCount = 0;
  View.flyProgressMax = View.progressMax;
  Changed(kAreaProgress);
  RxBuffer.clear();
  WatchdogTicks = 0;
  m_streamLeft = 0;
  m_rxDiscard = 0;
  ProtocolState = 10;
  CancelRequested = false;
  TargetState = target;
  LastResult = OpResult::Running;
  LastResultText.clear();
  StartTimer1();
  SetStatus(Chip.ChipID == 0xFFFF ? std::string("Initializing...") : "Checking for " + ChipSelectText() + "...");
}

void Controller::ResetProgrammer() {
  ResetSerial(false);
  DisableUserButtons();
  ResetPending = true;
  m_rxDiscard = 0;
  SetProgrammerReset(!App.ResetIdleLevel);
  SetStatus("Resetting Burnwell...", true);
  Clk.Sleep(1000);  // the board's reset pulse; nothing else runs meanwhile
  SetProgrammerReset(App.ResetIdleLevel);
  StartTimer1();
}

void Controller::WatchdogTick() {
  if (++WatchdogTicks != kWatchdogLimit) return;
  if (ResetPending) {
    ResetSerial(false);
    SetStatus("Reset error...");
    const std::string port = Serial1.Active() ? "COM " + std::to_string(Serial1.Port()) : std::string("None");
    const std::string note = (App.BoardModel == 1 || App.BoardModel == 2) ? "Serial / USB switch\r" : "";
    NoteResult(OpResult::ResetFailed, "Reset failed.");
    Error("Reset failed. Please check...\r\rCommunications port, currently [ " + port + " ]\r" + note +
          "Board connections and power\r" + "Mode =  [ " + ModelName(App.BoardModel) +
          " ], make sure this setting matches programmer board");
    SetStatus("Ready");
    ResetPending = false;
    return;
  }
  if (ProbeSent) {
    ResetSerial(false);
    SetStatus("Error...");
    NoteResult(OpResult::NoResponse, "The board is not responding");
    Error("The board is not responding\r\rAbout to apply reset...");
    Op.Refresh();
    ResetProgrammer();
    return;
  }
  // First silence of an operation: ask the board whether it understood.
  ResetSerial(false);
  Serial1.SendByte(kProbe);
  ProtocolState = 760;
  ProbeSent = true;
  WatchdogTicks = kProbeGrace;
  ResetPending = false;
  StartTimer1();
}

}  // namespace burnwell

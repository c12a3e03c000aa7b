// The protocol engine fed arbitrary replies, watchdog ticks and Cancel presses
// from every state of its state table, or from a command start, for every
// shipped chip. Whatever arrives, the engine must not crash or read outside a
// buffer, and once the board falls silent it must come back to idle, Timer1
// stopped, within the watchdog's reach (probe, then a reset that fails).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "protocol/controller.h"
#include "tests/fuzz/fuzz_support.h"

using namespace burnwell;

namespace {

// Reads the fuzz input front to back; zeros once it is used up.
class Input {
 public:
  Input(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  bool more() const { return i_ < n_; }
  uint8_t byte() { return i_ < n_ ? d_[i_++] : 0; }
  bool bit() {
    if (bits_ == 0) {
      cur_ = byte();
      bits_ = 8;
    }
    --bits_;
    return (cur_ >> bits_) & 1;
  }

 private:
  const uint8_t* d_;
  size_t n_;
  size_t i_ = 0;
  uint8_t cur_ = 0;
  int bits_ = 0;
};

class FuzzLink : public BoardLink {
 public:
  void setEvents(BoardLinkEvents* e) override { events = e; }
  void SetPort(int p) override { port = p; }
  int Port() const override { return port; }
  void SetActive(bool open) override { active = open; }
  bool Active() const override { return active; }
  void SendByte(uint8_t) override { ++sent; }
  void SendString(const uint8_t*, size_t size) override { sent += size; }
  int ReadByte(uint8_t& b) override {
    if (!active || rx.empty()) return 0;
    b = rx.front();
    rx.pop_front();
    return 1;
  }
  void SetModemLine(ModemLine, bool) override {}
  void AbortRx() override {}
  std::string DeviceName(int) const override { return "fuzz"; }

  BoardLinkEvents* events = nullptr;
  std::deque<uint8_t> rx;
  bool active = true;
  int port = 1;
  size_t sent = 0;
};

class FuzzClock : public Clock {
 public:
  void Sleep(int) override {}
  void SetTimer1(bool on) override { timer1 = on; }
  bool Timer1Enabled() const override { return timer1; }
  void SetTimer2(bool) override {}
  std::string TimeText() const override { return "00:00:00"; }
  bool timer1 = false;
};

class FuzzOperator : public Operator {
 public:
  explicit FuzzOperator(Input& in) : in_(in) {}
  MsgAnswer Message(MsgKind, MsgButtons buttons, const std::string& text) override {
    if (text.empty()) __builtin_trap();  // every box says something
    switch (buttons) {
      case MsgButtons::Ok:
        return MsgAnswer::Ok;
      case MsgButtons::YesNo:
        return in_.bit() ? MsgAnswer::Yes : MsgAnswer::No;
      case MsgButtons::YesNoCancel:
        switch (in_.byte() % 3) {
          case 0:
            return MsgAnswer::Yes;
          case 1:
            return MsgAnswer::No;
          default:
            return MsgAnswer::Cancel;
        }
    }
    return MsgAnswer::Ok;
  }
  void ViewChanged(unsigned) override {}
  void Refresh() override {}
  bool OpenFileDialog(const FileDialogRequest&, std::string&) override { return false; }
  bool SaveFileDialog(const FileDialogRequest&, std::string&) override { return false; }
  bool ShowPortDialog() override { return false; }
  bool ShowEraseDialog() override { return in_.bit(); }
  bool ShowFuseEditor() override { return in_.bit(); }
  void ShowFuseValues() override {}
  bool ShowOscalDialog() override { return false; }
  bool ShowDebugDialog() override { return in_.bit(); }
  bool ShowCodeEditor() override { return false; }
  bool ShowChipEditor() override { return false; }
  void Help(HelpCommand, int) override {}
  bool LaunchProgram(const std::string&) override { return false; }
  void CloseMainWindow() override { closed = true; }
  bool closed = false;

 private:
  Input& in_;
};

// Every state of the engine's state table.
constexpr int kStates[] = {0,   10,  11,  12,  13,  14,  15,  50,  51,  52,  53,  60,  100, 101, 102, 103, 110,
                           200, 201, 202, 203, 204, 205, 206, 250, 251, 252, 253, 255, 400, 401, 402, 403, 404,
                           405, 406, 407, 408, 409, 410, 411, 430, 431, 432, 433, 451, 452, 453, 454, 500, 501,
                           502, 503, 550, 551, 560, 561, 600, 601, 750, 760};
constexpr int kTargets[] = {50, 100, 200, 202, 250, 550, 560, -1};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  Input in(data, size);
  FuzzLink link;
  FuzzClock clock;
  FuzzOperator op(in);
  Controller c(link, clock, op, "/nonexistent-burnwell-fuzz/");
  c.App.StartupPending = false;

  // The chip, the image and the options.
  const ChipDefinition chip = fuzz::ChipFor(in.byte(), in.byte());
  c.Chip = chip;
  c.View.chipEntries = {chip.ChipName};
  c.View.chipIndex = 0;
  c.App.BoardModel = in.byte() % 6;
  c.App.QuickMode = in.bit();
  c.App.IgnoreBlankCheck = in.bit();
  c.App.IcspMode = in.bit();
  c.App.AutoUpdateFiles = false;
  c.App.CalInsertStyle = in.byte() % 3;
  c.Image.RomWords.assign(static_cast<size_t>(chip.ROMsize), static_cast<uint16_t>(chip.ROMblank));
  c.Image.EepromBytes.assign(static_cast<size_t>(chip.EEPROMsize), 0xFF);
  c.Image.IdDigits = chip.is16Bit() ? "FFFFFFFF" : "FFFF";
  c.Image.IdMaxLength = static_cast<int>(c.Image.IdDigits.size());
  for (int k = 1; k <= 7; ++k) c.Image.FuseWords[static_cast<size_t>(k)] = chip.FUSEblank[static_cast<size_t>(k)];
  if (in.bit() && !c.Image.RomWords.empty()) c.Image.RomWords[0] = static_cast<uint16_t>(in.byte() << 8 | in.byte());
  if (in.bit()) c.Image.RomWords.resize(c.Image.RomWords.size() / 2);  // an image shorter than the chip
  if (in.bit()) c.Image.EepromBytes.clear();
  if (in.bit()) c.Image.IdDigits = "12";

  // Where the engine starts: a command, or any state with its fields.
  const uint8_t start = in.byte();
  if (start < 128) {
    c.ProtocolState = kStates[start % std::size(kStates)];
    c.TargetState = kTargets[in.byte() % std::size(kTargets)];
    c.AfterBlankState = in.bit() ? 400 : (in.bit() ? 402 : -1);
    c.FusesPending = in.bit();
    c.VerifyBeforeConfig = in.bit();
    c.ChipIdRequest = in.bit();
    c.ResetPending = in.bit();
    c.ProbeSent = in.bit();
    c.App.AutoProgramOn = in.bit();
    c.TransferCount = chip.ROMsize ? in.byte() % (chip.ROMsize + 1) : 0;
    for (auto& b : c.ConfigBlock) b = in.byte();
    clock.timer1 = c.ProtocolState != 601 && c.ProtocolState != 503;
  } else {
    switch (start % 12) {
      case 0: c.ProgButtClick(); break;
      case 1: c.ReadButtClick(); break;
      case 2: c.VerfButtClick(); break;
      case 3: c.BlankButtClick(); break;
      case 4: c.ReadChipID1Click(); break;
      case 5: c.ReadCalibrationAndBG(); break;
      case 6: c.WriteDebugClick(); break;
      case 7: c.ReadDebugClick(); break;
      case 8: c.Version1Click(); break;
      case 9: c.ResetProgrammer(); break;
      case 10: c.AutoProgramClick(); break;
      default: c.Reset1Click(); break;
    }
  }

  // The board's side: replies in chunks, ticks, Cancel, the port going away.
  while (in.more() && !op.closed) {
    const uint8_t cmd = in.byte();
    switch (cmd % 10) {
      case 0: case 1: case 2: case 3: case 4: case 5: {
        const int n = in.byte() % 48 + 1;
        for (int i = 0; i < n; ++i) link.rx.push_back(in.byte());
        c.Serial1RxData();
        break;
      }
      case 6: case 7:
        if (clock.timer1) c.Timer1Timer();
        break;
      case 8:
        c.CanButtClick();
        break;
      default:
        if (cmd == 0xFF) {
          link.active = false;
          c.Serial1PortLost("fuzz");
        }
        break;
    }
  }

  // Silence: the watchdog must bring the engine back to idle.
  int ticks = 0;
  while (clock.timer1 && !op.closed && ticks < 200) {
    c.Timer1Timer();
    ++ticks;
  }
  if (op.closed) return 0;
  if (clock.timer1) __builtin_trap();  // still waiting after 20 s of silence
  // Idle, or the Auto Program loop waiting for the user (Timer1 stopped by design).
  if (c.ProtocolState != 0 && c.ProtocolState != 601 && c.ProtocolState != 503) __builtin_trap();
  if (ticks > 60) __builtin_trap();  // beyond probe + reset + failed identification
  return 0;
}

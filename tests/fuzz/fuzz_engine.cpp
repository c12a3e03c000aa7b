// The engine behind the Controller, in virtual time, against the virtual board
// whose answers the fuzz input delivers whole, in part, late, not at all or
// replaced by noise, with time passing, Cancel, the port going away and other
// commands pressed meanwhile, for every shipped chip. Whatever arrives, the
// engine must not crash or read outside a buffer; once the board falls silent
// it must come back to idle with no timer left running within the watchdog's
// reach (probe, then a reset that fails), and a reset afterwards must end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "app/controller.h"
#include "protocol/manual_clock.h"
#include "tests/fuzz/fuzz_support.h"
#include "virtualboard/virtual_board.h"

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

// The port, with the virtual board behind it. What the board answers is held
// back; the fuzz input decides when and how much of it arrives, and what
// arrives in its place.
class FuzzLink : public BoardLink {
 public:
  FuzzLink(vboard::VirtualBoard& board) : board(board) {}
  void setEvents(BoardLinkEvents* e) override { events = e; }
  void SetPort(int p) override { port = p; }
  int Port() const override { return port; }
  void SetActive(bool open) override {
    if (open && !active) board.SetResetLine(true);
    if (!open && active) board.SetResetLine(false);
    active = open;
    if (!open) rx.clear();
  }
  bool Active() const override { return active; }
  void SendByte(uint8_t b) override {
    if (active) board.Write({b});
  }
  void SendString(const uint8_t* data, size_t size) override {
    if (active) board.Write(data, size);
  }
  int ReadByte(uint8_t& b) override {
    if (!active || rx.empty()) return 0;
    b = rx.front();
    rx.pop_front();
    return 1;
  }
  void SetModemLine(ModemLine line, bool on) override {
    if (active && line == ModemLine::DTR) board.SetResetLine(on);
  }
  void AbortRx() override {}
  std::string DeviceName(int) const override { return "fuzz"; }

  // Up to `n` of the board's answers that have crossed the wire by `nowUs`
  // arrive, then the receive event. A port raises no event without a byte
  // (every event restarts the engine's watchdog).
  void DeliverBoard(size_t n, long long nowUs) {
    for (uint8_t b : board.TakeOutput(static_cast<vboard::Micros>(nowUs))) pending.push_back(b);
    size_t moved = 0;
    for (; moved < n && !pending.empty(); ++moved) {
      rx.push_back(pending.front());
      pending.pop_front();
    }
    if (moved > 0) Raise();
  }
  void Raise() {
    if (active && events) events->bytesArrived();
  }

  vboard::VirtualBoard& board;
  BoardLinkEvents* events = nullptr;
  std::deque<uint8_t> rx;       // arrived, not read yet
  std::deque<uint8_t> pending;  // sent by the board, not arrived yet
  bool active = false;
  int port = 1;
};

class FuzzOperator : public QuietOperator {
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
  bool ShowEraseDialog() override { return in_.bit(); }
  bool ShowFuseEditor() override { return in_.bit(); }
  bool ShowDebugDialog() override { return in_.bit(); }
  void CloseMainWindow() override { closed = true; }
  bool closed = false;

 private:
  Input& in_;
};

// Starts one of the window's board commands.
void StartCommand(Controller& c, uint8_t which) {
  switch (which % 13) {
    case 0: c.ProgButtClick(); break;
    case 1: c.ReadButtClick(); break;
    case 2: c.VerfButtClick(); break;
    case 3: c.BlankButtClick(); break;
    case 4: c.ReadChipID1Click(); break;
    case 5: c.calibration().ReadCalibrationAndBG(); break;
    case 6: c.debugVector().WriteDebugClick(); break;
    case 7: c.debugVector().ReadDebugClick(); break;
    case 8: c.Version1Click(); break;
    case 9: c.ports().ResetProgrammer(); break;
    case 10: c.AutoProgramClick(); break;
    case 11: c.calibration().OscalReadButtClick(); break;
    default: c.Reset1Click(); break;
  }
}

// The engine waits for nothing but the user: idle, or the Auto Program loop
// waiting for a chip to be inserted or removed (no timer runs by design).
bool Resting(const Controller& c) {
  if (!c.OperationRunning()) return true;
  return c.app().AutoProgramOn && (c.view().flyStatusText == "Waiting for chip insertion..." ||
                                 c.view().flyStatusText == "Waiting for chip removal...");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  Input in(data, size);
  ManualClock clock;
  const int model = in.byte() % 6;
  vboard::VirtualBoard board(model);
  board.SetTimeSource([&clock] { return static_cast<vboard::Micros>(clock.nowUs()); });
  board.SetTranscriptKept(false);
  FuzzLink link(board);
  FuzzOperator op(in);
  Controller c(link, clock, op, "/nonexistent-burnwell-fuzz/");
  c.app().StartupPending = false;

  // The chip, the image and the options.
  const ChipDefinition chip = fuzz::ChipFor(in.byte(), in.byte());
  c.chip() = chip;
  c.view().chipEntries = {chip.ChipName};
  c.view().chipIndex = 0;
  c.app().BoardModel = in.bit() ? model : in.byte() % 6;
  c.app().ResetIdleLevel = in.bit();
  c.app().QuickMode = in.bit();
  c.app().IgnoreBlankCheck = in.bit();
  c.app().IcspMode = in.bit();
  c.app().AutoUpdateFiles = false;
  c.app().CalInsertStyle = in.byte() % 3;
  c.image().RomWords.assign(static_cast<size_t>(chip.ROMsize), static_cast<uint16_t>(chip.ROMblank));
  c.image().EepromBytes.assign(static_cast<size_t>(chip.EEPROMsize), 0xFF);
  c.image().IdDigits = chip.is16Bit() ? "FFFFFFFF" : "FFFF";
  c.image().IdMaxLength = static_cast<int>(c.image().IdDigits.size());
  for (int k = 1; k <= 7; ++k) c.image().FuseWords[static_cast<size_t>(k)] = chip.FUSEblank[static_cast<size_t>(k)];
  if (in.bit() && !c.image().RomWords.empty()) c.image().RomWords[0] = static_cast<uint16_t>(in.byte() << 8 | in.byte());
  if (in.bit()) c.image().RomWords.resize(c.image().RomWords.size() / 2);  // an image shorter than the chip
  if (in.bit()) c.image().EepromBytes.clear();
  if (in.bit()) c.image().IdDigits = "12";
  // The chip in the socket answers to the selected chip's identity.
  board.Chip() = vboard::SimChip::Blank(static_cast<uint16_t>(in.bit() ? chip.ChipID : in.byte() << 6));
  if (in.bit()) board.Chip().calibration = static_cast<uint16_t>(in.byte() << 8 | in.byte());

  if (!c.ports().ActivateSerialPort(1)) __builtin_trap();
  clock.advance(10);
  link.DeliverBoard(SIZE_MAX, clock.nowUs());  // the board's identification as the port opened
  StartCommand(c, in.byte());

  // The board's side: its answers as they cross the wire, whole, in part,
  // lost or replaced by noise; time passing; Cancel; the port going away and coming back; faults
  // of the board; other commands pressed meanwhile.
  while (in.more() && !op.closed) {
    const uint8_t cmd = in.byte();
    switch (cmd % 16) {
      case 0: case 1: case 2: case 3: case 4:
        link.DeliverBoard(SIZE_MAX, clock.nowUs());
        break;
      case 5:
        link.DeliverBoard(in.byte() % 40 + 1, clock.nowUs());
        break;
      case 6: {
        const int n = in.byte() % 48 + 1;
        for (int i = 0; i < n; ++i) link.rx.push_back(in.byte());
        link.Raise();
        break;
      }
      case 7:
        board.TakeAllOutput();
        link.pending.clear();  // lost on the line
        break;
      case 8: case 9:
        clock.advance(in.byte() % 250 + 1);
        break;
      case 10:
        clock.advance(100LL * (in.byte() % 20 + 1));
        break;
      case 11:
        c.CanButtClick();
        break;
      case 12:
        StartCommand(c, in.byte());  // refused while busy
        break;
      case 13:
        switch (in.byte() % 6) {
          case 0: board.SilenceFrom(in.byte(), in.byte() % 3 + 1); break;
          case 1: board.ReplaceReply(in.byte(), {in.byte(), in.byte()}); break;
          case 2: board.Unsupported(in.byte()); break;
          case 3: board.RemoveChip(); break;
          case 4: board.InsertChip(); break;
          default: board.FailProgramAt(static_cast<uint16_t>(in.byte() * 8)); break;
        }
        break;
      case 14:
        if (link.active) {
          link.SetActive(false);
          if (link.events) link.events->linkLost("fuzz");
        } else {
          c.ports().ActivateSerialPort(1);
        }
        break;
      default:
        board.PressReset();
        break;
    }
  }
  if (op.closed) return 0;

  // Silence: whatever state it is in, the watchdog brings the engine back.
  board.ClearFaults();
  int ticks = 0;
  while (clock.anyActive() && !op.closed && ticks < 200) {
    clock.advance(100);
    ++ticks;
  }
  if (op.closed) return 0;
  if (clock.anyActive()) __builtin_trap();  // still waiting after 20 s of silence
  if (!Resting(c)) __builtin_trap();        // stuck with no timer running
  // The longest road: a reset pulse ending in an identification held
  // meanwhile (10 ticks), quick mode's start a second later (10), the probe
  // (18), the reset after "not responding" (10) and a failed identification (14).
  if (ticks > 65) __builtin_trap();
  // And it can be used again: a reset with the board answering ends connected or failed.
  if (!c.OperationRunning() && link.active) {
    c.ports().ResetProgrammer();
    for (int i = 0; i < 300 && c.OperationRunning(); ++i) {
      clock.advance(20);
      link.DeliverBoard(SIZE_MAX, clock.nowUs());
    }
    if (c.OperationRunning()) __builtin_trap();
  }
  return 0;
}

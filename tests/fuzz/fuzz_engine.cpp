// One board session and its engine, in virtual time, against the virtual
// board whose answers the fuzz input delivers whole, in part, late, not at all
// or replaced by noise, with time passing, Cancel, the port going away and
// other commands started meanwhile, for every shipped chip and every way of
// running (the session's consent rules answer some questions, the fuzz input
// the rest). Whatever arrives, the
// engine must not crash or read outside a buffer; once the board falls silent
// it must come back to idle with no timer left running within the watchdog's
// reach (probe, then a reset that fails), and a reset afterwards must end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/memory_image.h"
#include "protocol/manual_clock.h"
#include "session/board_session.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/recording_listener.h"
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

// A front for the session: answers the questions the session leaves to it
// from the fuzz input, starts the commands, and plays the window's part in
// Auto Program (each chip inserted is programmed) and in quick mode (the run
// starts a second after the board is there; its end closes the program).
class FuzzFront {
 public:
  FuzzFront(Input& in, BoardLink& link, ManualClock& clock, RunMode mode)
      : in_(in), session(link, clock, rec, mode),
        quickStart_(clock.createTimer([this] { StartProgram(); }, true)) {
    rec.engine = &session.engine();
    rec.unscripted = [this](const Question& q) { return Answer(q); };
    rec.onQuestion = [](const testing::RecordedQuestion& q) {
      if (q.text.empty()) __builtin_trap();  // every box says something
    };
    rec.onChipInserted = [this] { StartProgram(); };
    rec.onBoardConnected = [this] {
      if (session.engineSettings().quickMode) quickStart_->start(1000);
    };
  }

  std::optional<MsgAnswer> Answer(const Question& q) {
    switch (q.buttons) {
      case MsgButtons::Ok:
        return MsgAnswer::Ok;
      case MsgButtons::YesNo:
        return in_.bit() ? MsgAnswer::Yes : MsgAnswer::No;
      case MsgButtons::YesNoCancel:
        switch (in_.byte() % 3) {
          case 0: return MsgAnswer::Yes;
          case 1: return MsgAnswer::No;
          default: return MsgAnswer::Cancel;
        }
    }
    return MsgAnswer::Ok;
  }

  // The checks and questions before a command, then the command itself.
  void Run(Operation op) {
    Engine& e = session.engine();
    if (e.busy()) return;  // refused while busy; a start must not disturb the running operation
    session.setSettings(settings);
    PreStartFront front;
    front.ask = [this](const Question& q) { return *Answer(q); };
    if (session.checkBeforeStart(op, front)) return;
    if (op == Operation::Read) ResetImageData(session.image(), session.chip(), false, true);
    session.begin(op);
  }
  void StartProgram() {
    // The Auto Program loop's step once a chip sits in the socket; the
    // engine is busy with the loop, so the checks come without the busy guard.
    session.setSettings(settings);
    PreStartFront front;
    front.ask = [this](const Question& q) { return *Answer(q); };
    if (session.checkBeforeStart(Operation::Program, front)) return;
    session.begin(Operation::Program);
  }

  // Starts one of the board commands.
  void Start(uint8_t which) {
    Engine& e = session.engine();
    switch (which % 13) {
      case 0: Run(Operation::Program); break;
      case 1: Run(Operation::Read); break;
      case 2: Run(Operation::Verify); break;
      case 3: Run(Operation::BlankCheck); break;
      case 4: Run(Operation::ChipId); break;
      case 5: Run(Operation::ReadCalibration); break;
      case 6:
        session.setSettings(settings);
        e.beginWriteDebug(session.chip(), session.chipName(), {in_.byte(), in_.byte(), in_.byte()});
        break;
      case 7: Run(Operation::ReadDebug); break;
      case 8: Run(Operation::ProtocolQuery); break;
      case 9:
        session.setSettings(settings);
        e.beginReset();
        break;
      case 10: Run(Operation::AutoProgram); break;
      case 11: Run(Operation::Erase); break;
      default:
        // The port opened again: the settle time, with or without a reset pulse.
        session.setSettings(settings);
        e.beginPortOpened(in_.byte() % 4 * 100, in_.bit() ? 200 : 0);
        break;
    }
  }

  bool Busy() const { return session.engine().busy(); }
  bool Closed() const { return rec.quickRunsEnded > 0; }
  // The engine waits for nothing but the board or the user: idle, or the
  // Auto Program loop waiting for a chip to be inserted or removed (no timer
  // runs by design).
  bool Resting() const {
    if (!Busy()) return true;
    return session.engine().autoProgramOn() && (rec.autoStatus == "Waiting for chip insertion..." ||
                                                rec.autoStatus == "Waiting for chip removal...");
  }

  Input& in_;
  testing::RecordingListener rec;
  BoardSession session;
  RunSettings settings;

 private:
  std::unique_ptr<Timer> quickStart_;
};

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

  // The chip, the image and the options.
  const ChipDefinition chip = fuzz::ChipFor(in.byte(), in.byte());
  RunSettings settings;
  settings.boardModel = in.bit() ? model : in.byte() % 6;
  settings.resetIdleLevel = in.bit();
  settings.quickMode = in.bit();
  settings.ignoreBlankCheck = in.bit();
  settings.icspMode = in.bit();
  settings.calInsertStyle = in.byte() % 3;
  settings.verifyAfterProgram = in.bit();
  MemoryImage image;
  image.RomWords.assign(static_cast<size_t>(chip.ROMsize), static_cast<uint16_t>(chip.ROMblank));
  image.EepromBytes.assign(static_cast<size_t>(chip.EEPROMsize), 0xFF);
  image.IdDigits = chip.is16Bit() ? "FFFFFFFF" : "FFFF";
  image.IdMaxLength = static_cast<int>(image.IdDigits.size());
  for (int k = 1; k <= 7; ++k) image.FuseWords[static_cast<size_t>(k)] = chip.FUSEblank[static_cast<size_t>(k)];
  if (in.bit() && !image.RomWords.empty()) image.RomWords[0] = static_cast<uint16_t>(in.byte() << 8 | in.byte());
  if (in.bit()) image.RomWords.resize(image.RomWords.size() / 2);  // an image shorter than the chip
  if (in.bit()) image.EepromBytes.clear();
  if (in.bit()) image.IdDigits = "12";
  // The chip in the socket answers to the selected chip's identity.
  board.Chip() = vboard::SimChip::Blank(static_cast<uint16_t>(in.bit() ? chip.ChipID : in.byte() << 6));
  if (in.bit()) board.Chip().calibration = static_cast<uint16_t>(in.byte() << 8 | in.byte());
  const RunMode modes[] = {RunMode::Interactive, RunMode::CommandLine, RunMode::CommandLineYes, RunMode::Gang,
                           RunMode::ProductionWindow};
  FuzzFront front(in, link, clock, modes[in.byte() % 5]);
  front.session.setAgreed(in.bit());
  front.settings = settings;
  front.session.setSettings(settings);
  front.session.selectChip(chip, chip.ChipName);
  front.session.image() = image;

  link.SetActive(true);
  if (!link.Active()) __builtin_trap();
  clock.advance(10);
  link.DeliverBoard(SIZE_MAX, clock.nowUs());  // the board's identification as the port opened
  front.Start(in.byte());

  // The board's side: its answers as they cross the wire, whole, in part,
  // lost or replaced by noise; time passing; Cancel; the port going away and coming back; faults
  // of the board; other commands started meanwhile.
  while (in.more() && !front.Closed()) {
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
        front.session.engine().cancel();
        break;
      case 12:
        front.Start(in.byte());  // refused while busy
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
          link.SetActive(true);
        }
        break;
      default:
        board.PressReset();
        break;
    }
  }
  if (front.Closed()) return 0;

  // Silence: whatever state it is in, the watchdog brings the engine back.
  board.ClearFaults();
  int ticks = 0;
  while (clock.anyActive() && !front.Closed() && ticks < 200) {
    clock.advance(100);
    ++ticks;
  }
  if (front.Closed()) return 0;
  if (clock.anyActive()) __builtin_trap();  // still waiting after 20 s of silence
  if (!front.Resting()) __builtin_trap();   // stuck with no timer running
  // The longest road: a reset pulse ending in an identification held
  // meanwhile (10 ticks), quick mode's start a second later (10), the probe
  // (18), the reset after "not responding" (10) and a failed identification (14).
  if (ticks > 65) __builtin_trap();
  // And it can be used again: a reset with the board answering ends connected or failed.
  if (!front.Busy() && link.active) {
    front.session.engine().beginReset();
    for (int i = 0; i < 300 && front.Busy(); ++i) {
      clock.advance(20);
      link.DeliverBoard(SIZE_MAX, clock.nowUs());
    }
    if (front.Busy() && !front.Closed()) __builtin_trap();
  }
  return 0;
}

// What the read-back after programming costs the user: a 2K-word mid-range
// chip programmed against the in-process virtual board paced at 19200 baud
// (1,920 bytes a second), with and without the read-back, side by side in
// one run. Virtual time stands in for the wire, so the times are the line's:
// exactly what a user with a real board waits.
//
// Usage: bench_readback
#include <cstdio>

#include "bench/protocol/bench_common.h"
#include "protocol/manual_clock.h"
#include "virtualboard/virtual_board.h"
#include "virtualboard/virtual_board_link.h"

namespace {

using namespace burnwell;
using namespace burnwell::bench;

struct Timed {
  double seconds = 0;  // from the Program command to the outcome, the board's answers paced
  double wire = 0;     // the same with the host's bytes paced too (the exchange is lock-step)
  size_t bytes = 0;
  bool ok = false;
  bool verified = false;
};

Timed Program(const ChipDefinition& chip, bool readBack) {
  vboard::VirtualBoard board(1);
  ManualClock clock;
  board.SetTimeSource([&clock] { return static_cast<vboard::Micros>(clock.nowUs()); });
  board.SetTranscriptKept(false);
  board.SetPacing(true, 1920);
  vboard::VirtualBoardLink vlink(board);
  MeteredLink link(vlink);
  // The window's program run: interactive, every question agreed to.
  SessionRecorder events;
  BoardSession session(link, clock, events, RunMode::Interactive);
  events.answer = [&session](MsgAnswer a) { session.engine().answer(a); };
  RunSettings settings;
  settings.verifyAfterProgram = readBack;
  session.setSettings(settings);
  session.selectChip(chip, chip.ChipName);
  session.image() = FullImage(chip);
  PreStartFront agree;
  agree.ask = [](const Question& q) { return q.buttons == MsgButtons::Ok ? MsgAnswer::Ok : MsgAnswer::Yes; };
  vboard::SimChip sim = vboard::SimChip::Blank(static_cast<uint16_t>(chip.ChipID));
  for (size_t k = 0; k < 7; ++k) sim.configErased[k] = static_cast<uint16_t>(chip.FUSEblank[k + 1]);
  sim.Erase();
  board.Chip() = sim;
  link.SetPort(1);
  link.SetActive(true);
  while (vlink.NextDeliveryTime() != vboard::kNever) {
    clock.setNowUs(vlink.NextDeliveryTime());
    vlink.Deliver();
  }
  link.Reset();
  const long long t0 = clock.nowUs();
  if (session.checkBeforeStart(Operation::Program, agree) || !session.begin(Operation::Program)) return {};
  while (session.engine().busy()) {
    const vboard::Micros due = vlink.NextDeliveryTime();
    const long long timer = clock.nextDueUs();
    if (due <= clock.nowUs()) {
      vlink.Deliver();
    } else if (timer != ManualClock::kNever && timer <= clock.nowUs()) {
      clock.fireOneDue();
    } else {
      long long next = due;
      if (timer != ManualClock::kNever) next = next == vboard::kNever ? timer : std::min<long long>(next, timer);
      if (next == vboard::kNever) break;
      clock.setNowUs(next);
    }
  }
  Timed r;
  r.seconds = static_cast<double>(clock.nowUs() - t0) / 1e6;
  r.bytes = link.sent + link.received;
  // The virtual board takes the host's bytes at once; on a real line each of
  // them also takes a byte time, and the board waits for every block.
  r.wire = r.seconds + static_cast<double>(link.sent) / 1920.0;
  r.ok = events.outcome && events.outcome->ok();
  r.verified = events.outcome && events.outcome->verified;
  return r;
}

}  // namespace

int main() {
  const ChipDefinition chip = testing::WithTraits(testing::MakeChip("16F628A", BIT14_B, 0x3FFF, 0x800, 0x80, {0x3FFF}),
                                                  {.powerSequence = 2, .programDelay = 5, .eraseMode = 2, .chipId = 0x1060});
  const Timed plain = Program(chip, false);
  const Timed checked = Program(chip, true);
  if (!plain.ok || !checked.ok || !checked.verified) {
    std::printf("readback: a run did not complete\n");
    return 1;
  }
  std::printf("readback: Program of a %d-word chip, paced at 19200 baud (wire time)\n", chip.ROMsize);
  std::printf("  program alone       %6.2f s on the wire (%5.2f s with only the board's answers paced), %zu bytes\n",
              plain.wire, plain.seconds, plain.bytes);
  std::printf("  program + read-back %6.2f s on the wire (%5.2f s with only the board's answers paced), %zu bytes\n",
              checked.wire, checked.seconds, checked.bytes);
  std::printf("  ratio %.3f: the read-back adds %.2f s per chip\n", checked.wire / plain.wire,
              checked.wire - plain.wire);
  return 0;
}

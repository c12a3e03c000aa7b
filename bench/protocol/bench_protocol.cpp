// The host's own cost of Program + Verify against the in-process virtual
// board without pacing: a full 32K-word PIC18 and an 8K-word mid-range chip,
// each run on one board session as every front runs it.
// Virtual time stands in for the wire, so the wall time measured is work: the
// session's (receive handler, timer callbacks, command starts) minus the
// board's (the link's sends run the board's firmware model in-process),
// measured side by side in the same run.
//
// Usage: bench_protocol [runs]   (default 7; medians are reported)
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "bench/protocol/bench_common.h"
#include "protocol/manual_clock.h"
#include "virtualboard/virtual_board.h"
#include "virtualboard/virtual_board_link.h"

namespace {

using namespace burnwell;
using namespace burnwell::bench;

struct RunResult {
  double hostMs = 0;   // the session's work, board excluded
  double boardMs = 0;  // the board model's work inside the sends
  long blocks = 0;     // 16-word ROM blocks moved (programmed + verified)
  size_t bytes = 0;
  bool ok = false;
};

RunResult ProgramAndVerify(const ChipDefinition& chip) {
  vboard::VirtualBoard board(1);
  ManualClock clock;  // virtual time: timed waits and watchdog ticks pass at once
  board.SetTimeSource([&clock] { return static_cast<vboard::Micros>(clock.nowUs()); });
  board.SetTranscriptKept(false);
  vboard::VirtualBoardLink vlink(board);
  MeteredLink link(vlink);
  SessionRecorder events;
  BoardSession session(link, clock, events, RunMode::CommandLineYes);
  RunSettings settings;
  settings.boardModel = 1;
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

  SteadyClock::duration inCommands{}, inTicks{};
  auto loop = [&] {
    while (session.engine().busy()) {
      const vboard::Micros due = vlink.NextDeliveryTime();
      const long long timer = clock.nextDueUs();
      if (due <= clock.nowUs()) {
        vlink.Deliver();
      } else if (timer != ManualClock::kNever && timer <= clock.nowUs()) {
        const auto t = SteadyClock::now();
        clock.fireOneDue();
        inTicks += SteadyClock::now() - t;
      } else {
        long long next = due;
        if (timer != ManualClock::kNever) next = next == vboard::kNever ? timer : std::min<long long>(next, timer);
        if (next == vboard::kNever) break;
        clock.setNowUs(next);
      }
    }
  };
  // Let the board's identification after the port opened pass first.
  while (vlink.NextDeliveryTime() != vboard::kNever) {
    clock.setNowUs(vlink.NextDeliveryTime());
    vlink.Deliver();
  }
  link.Reset();

  RunResult r;
  auto t = SteadyClock::now();
  bool started = !session.checkBeforeStart(Operation::Program, agree) && session.begin(Operation::Program);
  inCommands += SteadyClock::now() - t;
  loop();
  const bool programmed = started && events.outcome && events.outcome->ok();
  events.outcome.reset();
  t = SteadyClock::now();
  started = !session.checkBeforeStart(Operation::Verify, agree) && session.begin(Operation::Verify);
  inCommands += SteadyClock::now() - t;
  loop();
  r.ok = programmed && started && events.outcome && events.outcome->ok() && events.last == "Data verified";
  r.boardMs = Ms(link.inSend);
  r.hostMs = Ms(link.inHandler + inCommands + inTicks) - r.boardMs;
  r.blocks = 2L * chip.ROMsize / 16;
  r.bytes = link.sent + link.received;
  return r;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  constexpr double kBudgetMs = 10.0;  // the host's share of a 32K-word program + verify
  bool allOk = true;
  std::printf("protocol: Program + Verify against the in-process virtual board, no pacing, %d runs (medians)\n", runs);
  for (const ChipDefinition& chip : {Pic18Full(), MidRange8K()}) {
    std::vector<double> host, board;
    RunResult last;
    for (int i = 0; i < runs; ++i) {
      last = ProgramAndVerify(chip);
      if (!last.ok) {
        std::printf("  %s: the run did not complete\n", chip.ChipName.c_str());
        allOk = false;
        break;
      }
      host.push_back(last.hostMs);
      board.push_back(last.boardMs);
    }
    if (host.empty()) continue;
    const double h = Median(host), b = Median(board);
    std::printf("  %-8s %5d words: host %7.2f ms (%.2f us per 16-word block, %ld blocks, %zu bytes moved), "
                "board model %7.2f ms, host/board %.2f",
                chip.ChipName.c_str(), chip.ROMsize, h, 1000.0 * h / static_cast<double>(last.blocks), last.blocks,
                last.bytes, b, b > 0 ? h / b : 0.0);
    if (chip.ROMsize == 0x8000) {
      std::printf(", host/budget %.3f (budget %.0f ms) %s", h / kBudgetMs, kBudgetMs, h < kBudgetMs ? "PASS" : "FAIL");
      if (h >= kBudgetMs) allOk = false;
    }
    std::printf("\n");
  }
  return allOk ? 0 : 1;
}

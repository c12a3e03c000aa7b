// Program + Verify through the real serial path: the Qt serial link on a
// pseudo-terminal served by burnwell-boardsim, answering at the line rate of
// 19200 8N1 (1,920 bytes a second). The wire-time bound of a run is the bytes
// sent plus the bytes received over 1,920 bytes a second; the figure is the
// run's total time over that bound (at most 1.02: the host adds no waiting of
// its own worth speaking of). The board's output time alone is printed too,
// for context: the pseudo-terminal carries the host's bytes at once.
//
// Usage: bench_protocol_pty [--quick] [path/to/burnwell-boardsim]
//   --quick: 2K-word chips instead of 32K and 8K (a few seconds instead of
//   about two minutes)
#include <cstdio>
#include <cstring>
#include <string>

#include "production/qt_host.h"
#include "bench/protocol/paced_run.h"

namespace {

using namespace burnwell;
using namespace burnwell::bench;

constexpr double kLineBytesPerSecond = 1920.0;
constexpr double kLimit = 1.02;

PacedResult Run(QtHost& host, const std::string& boardsim, const ChipDefinition& chip) {
  return RunPaced(
      host, boardsim, chip,
      [](const std::string& pty, std::string&) { return PacedPort{pty, "the pseudo-terminal " + pty}; },
      [&](PacedBoard& board, std::string& failure) {
        if (!board.Run(Operation::Program) || !board.Ok()) {
          failure = "programming did not complete: " + board.events.last;
          return false;
        }
        if (!board.Run(Operation::Verify) || board.events.last != "Data verified") {
          failure = "verify did not complete: " + board.events.last;
          return false;
        }
        return true;
      });
}

}  // namespace

int main(int argc, char** argv) {
  QtHost host(argc, argv);
  bool quick = false;
  std::string boardsim = BURNWELL_BOARDSIM_PATH;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0)
      quick = true;
    else
      boardsim = argv[i];
  }
  ChipDefinition big = Pic18Full(), mid = MidRange8K();
  if (quick) {
    big.ROMsize = 0x800;
    mid.ROMsize = 0x800;
  }
  std::printf("protocol (pty): Program + Verify through burnwell-boardsim at 19200 8N1, one run each\n");
  bool allOk = true;
  for (const ChipDefinition& chip : {big, mid}) {
    const PacedResult r = Run(host, boardsim, chip);
    if (!r.ok) {
      std::printf("  %-8s: %s\n", chip.ChipName.c_str(), r.failure.c_str());
      allOk = false;
      continue;
    }
    const size_t bytes = r.sent + r.received;
    const double bound = static_cast<double>(bytes) / kLineBytesPerSecond;
    const double ratio = r.seconds / bound;
    std::printf("  %-8s %5d words: %8.2f s for %zu bytes, wire-time bound %8.2f s, total/bound %.4f (limit %.2f) %s\n",
                chip.ChipName.c_str(), chip.ROMsize, r.seconds, bytes, bound, ratio, kLimit,
                ratio <= kLimit ? "PASS" : "FAIL");
    // For context: the board's own output alone (the pseudo-terminal carries
    // the host's bytes at once, only the board paces its answers).
    std::printf("  %-8s %5s        board output %zu bytes, %8.2f s at the line rate, total/that %.4f\n", "", "",
                r.received, static_cast<double>(r.received) / kLineBytesPerSecond,
                r.seconds / (static_cast<double>(r.received) / kLineBytesPerSecond));
    if (ratio > kLimit) allOk = false;
  }
  return allOk ? 0 : 1;
}

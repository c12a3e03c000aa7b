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
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/protocol/bench_common.h"
#include "base/hex_text.h"
#include "app/qt_host.h"
#include "tests/virtualboard/boardsim_process.h"

namespace {

using namespace burnwell;
using namespace burnwell::bench;

constexpr double kLineBytesPerSecond = 1920.0;
constexpr double kLimit = 1.02;

struct Result {
  double seconds = 0;
  size_t bytes = 0;
  size_t received = 0;
  bool ok = false;
  std::string failure;
};

Result Run(QtHost& host, const std::string& boardsim, const ChipDefinition& chip) {
  Result r;
  testing::BoardSimProcess sim(boardsim, {"--model", "R340-S", "--pace"});
  const std::string pty = sim.started() ? sim.ReadLine() : std::string();
  if (pty.rfind("/dev/", 0) != 0) {
    r.failure = "burnwell-boardsim did not start";
    return r;
  }
  sim.Command("chip blank " + HexN(static_cast<unsigned>(chip.ChipID), 4));
  sim.ReadLine();

  host.SetPortOverride(1, pty);
  MeteredLink link(host.Link());
  YesOperator op;
  Controller c(link, host.Clk(), op, "/tmp/");
  host.Attach(&c);
  c.App.StartupPending = false;
  c.StopTimer1();
  PrepareImage(c, chip);
  const auto finish = [&] {
    host.Attach(nullptr);
    c.ResetSerial(true);
    host.Link().SetActive(false);
  };

  if (!c.ActivateSerialPort(1)) {
    r.failure = "the pseudo-terminal " + pty + " did not open";
    finish();
    return r;
  }
  // The board identifies itself when a host opens the terminal.
  host.RunUntil([&] { return c.View.statusText.find("board connected") != std::string::npos; }, 3000);
  link.Reset();

  const auto idle = [&] { return !c.OperationRunning(); };
  const long long limitMs = 600'000;
  const auto t0 = SteadyClock::now();
  c.ProgButtClick();
  if (!host.RunUntil(idle, limitMs) || !(c.LastOutcome && c.LastOutcome->ok())) {
    r.failure = "programming did not complete: " + op.last;
    finish();
    return r;
  }
  c.VerfButtClick();
  if (!host.RunUntil(idle, limitMs) || op.last != "Data verified") {
    r.failure = "verify did not complete: " + op.last;
    finish();
    return r;
  }
  r.seconds = std::chrono::duration<double>(SteadyClock::now() - t0).count();
  r.bytes = link.sent + link.received;
  r.received = link.received;
  r.ok = true;
  finish();
  return r;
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
    const Result r = Run(host, boardsim, chip);
    if (!r.ok) {
      std::printf("  %-8s: %s\n", chip.ChipName.c_str(), r.failure.c_str());
      allOk = false;
      continue;
    }
    const double bound = static_cast<double>(r.bytes) / kLineBytesPerSecond;
    const double ratio = r.seconds / bound;
    std::printf("  %-8s %5d words: %8.2f s for %zu bytes, wire-time bound %8.2f s, total/bound %.4f (limit %.2f) %s\n",
                chip.ChipName.c_str(), chip.ROMsize, r.seconds, r.bytes, bound, ratio, kLimit,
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

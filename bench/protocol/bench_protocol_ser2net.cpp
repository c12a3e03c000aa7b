// A paced read through ser2net on loopback against the same read on a local
// pseudo-terminal, side by side in one run: burnwell-boardsim answers at the
// line rate of 19200 8N1 on a pseudo-terminal that the program opens either
// directly or through ser2net (RFC 2217 on 127.0.0.1). The figure is the
// network read's time over the local read's (goal: at most 1.05). Rounds
// alternate the order (local first, then network first) so that drift in
// the machine's load falls on both sides.
//
// Usage: bench_protocol_ser2net [--quick] [--rounds N]
//   --quick: a 2K-word chip instead of 8K words (a few seconds a read)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "production/qt_host.h"
#include "bench/protocol/paced_run.h"
#include "tests/serial/ser2net_process.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace burnwell;
using namespace burnwell::bench;

constexpr double kGoal = 1.05;

PacedResult Read(QtHost& host, const ChipDefinition& chip, bool network) {
  testing::TempDir dir;
  std::unique_ptr<testing::Ser2NetProcess> server;
  const auto reach = [&](const std::string& pty, std::string& failure) -> PacedPort {
    if (!network) return {pty, pty};
    server = std::make_unique<testing::Ser2NetProcess>(pty, dir.str());
    if (!server->started()) {
      failure = "ser2net did not start";
      return {};
    }
    const std::string port = "rfc2217://127.0.0.1:" + std::to_string(server->port());
    return {port, port};
  };
  return RunPaced(host, BURNWELL_BOARDSIM_PATH, chip, reach,
                  [&](PacedBoard& board, std::string& failure) {
                    if (board.Run(Operation::Read) && board.Ok()) return true;
                    failure = "the read did not complete: " + board.events.last;
                    return false;
                  });
}

}  // namespace

int main(int argc, char** argv) {
  QtHost host(argc, argv);
  bool quick = false;
  int rounds = 2;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0)
      quick = true;
    else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
      rounds = std::max(1, std::atoi(argv[++i]));
  }
  if (testing::Ser2NetProcess::Executable().empty()) {
    std::printf("protocol (ser2net): skipped, ser2net is not installed (tools/setup-deps installs it)\n");
    return 0;
  }
  ChipDefinition chip = MidRange8K();
  if (quick) chip.ROMsize = 0x800;
  std::printf("protocol (ser2net): paced Read of a %d-word chip, local pseudo-terminal vs RFC 2217 through ser2net "
              "on 127.0.0.1, %d round(s)\n",
              chip.ROMsize, rounds);
  double local = 0, remote = 0;
  for (int round = 0; round < rounds; ++round) {
    for (const bool network : {round % 2 == 1, round % 2 == 0}) {
      const PacedResult r = Read(host, chip, network);
      if (!r.ok) {
        std::printf("  %s: %s\n", network ? "ser2net" : "local  ", r.failure.c_str());
        return 1;
      }
      std::printf("  round %d %s: %8.3f s, %zu bytes from the board\n", round + 1, network ? "ser2net" : "local  ",
                  r.seconds, r.received);
      (network ? remote : local) += r.seconds;
    }
  }
  const double ratio = remote / local;
  std::printf("  ser2net/local %.4f (goal %.2f) %s\n", ratio, kGoal, ratio <= kGoal ? "PASS" : "FAIL");
  return ratio <= kGoal ? 0 : 1;
}

#pragma once
// One timed run of the controller against burnwell-boardsim answering at the
// line rate (19200 8N1) on a pseudo-terminal, for the benchmarks of the real
// serial path: the board starts with a blank chip, the caller chooses how it
// is reached (the terminal itself, or a server in front of it), a controller
// holding a full image opens it, and once the board has identified itself the
// caller's commands are timed to their end.
#include <chrono>
#include <functional>
#include <string>

#include "app/qt_host.h"
#include "base/hex_text.h"
#include "bench/protocol/bench_common.h"
#include "tests/virtualboard/boardsim_process.h"

namespace burnwell::bench {

struct PacedResult {
  double seconds = 0;             // the timed commands, from the first to the end of the last
  size_t sent = 0, received = 0;  // the bytes each way meanwhile
  bool ok = false;
  std::string failure;            // why not, when !ok
};

// The port a controller opens, and how a failure to open it names it.
struct PacedPort {
  std::string address;
  std::string name;
};

using PacedReach = std::function<PacedPort(const std::string& pty, std::string& failure)>;
using PacedCommands = std::function<bool(Controller&, const YesOperator&, std::string& failure)>;

// `reach` gives the port in front of the board's terminal `pty` (an empty
// address, with `failure` set, when there is none); `commands` runs the timed
// commands and returns false, with `failure` set, when one did not complete.

inline PacedResult RunPaced(QtHost& host, const std::string& boardsim, const ChipDefinition& chip,
                            const std::string& folder, const PacedReach& reach, const PacedCommands& commands) {
  PacedResult r;
  testing::BoardSimProcess sim(boardsim, {"--model", "R340-S", "--pace"});
  const std::string pty = sim.started() ? sim.ReadLine() : std::string();
  if (pty.rfind("/dev/", 0) != 0) {
    r.failure = "burnwell-boardsim did not start";
    return r;
  }
  sim.Command("chip blank " + HexN(static_cast<unsigned>(chip.ChipID), 4));
  sim.ReadLine();
  const PacedPort port = reach(pty, r.failure);
  if (port.address.empty()) return r;

  host.SetPortOverride(1, port.address);
  MeteredLink link(host.Link());
  YesOperator op;
  Controller c(link, host.Clk(), op, folder);
  host.Attach(&c);
  c.app().StartupPending = false;
  PrepareImage(c, chip);
  if (!c.ports().ActivateSerialPort(1)) {
    r.failure = port.name + " did not open";
  } else {
    // The board identifies itself when a host opens its terminal.
    host.RunUntil([&] { return c.view().statusText.find("board connected") != std::string::npos; }, 3000);
    link.Reset();
    const auto t0 = SteadyClock::now();
    if (commands(c, op, r.failure)) {
      r.seconds = std::chrono::duration<double>(SteadyClock::now() - t0).count();
      r.sent = link.sent;
      r.received = link.received;
      r.ok = true;
    }
  }
  host.Attach(nullptr);
  c.ports().ResetSerial(true);
  host.Link().SetActive(false);
  return r;
}

// Runs the controller until its operation has ended (at most ten minutes);
// false when it was still running then.
inline bool RunToTheEnd(QtHost& host, Controller& c) {
  return host.RunUntil([&] { return !c.OperationRunning(); }, 600'000);
}

}  // namespace burnwell::bench

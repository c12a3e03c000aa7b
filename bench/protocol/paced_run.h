#pragma once
// One timed run of a board session against burnwell-boardsim answering at the
// line rate (19200 8N1) on a pseudo-terminal, for the benchmarks of the real
// serial path: the board starts with a blank chip, the caller chooses how it
// is reached (the terminal itself, or a server in front of it), a session
// holding a full image opens it, and once the board has identified itself the
// caller's commands are timed to their end.
#include <chrono>
#include <functional>
#include <string>

#include "production/qt_host.h"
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

// The board's session as the window runs it (interactive), every question
// agreed to, on the Qt event loop.
struct PacedBoard {
  PacedBoard(QtHost& host, BoardLink& link) : host(host), session(link, host.Clk(), events) {
    events.answer = [this](MsgAnswer a) { session.engine().answer(a); };
    events.keepStatus = true;
    agree.ask = [](const Question& q) { return q.buttons == MsgButtons::Ok ? MsgAnswer::Ok : MsgAnswer::Yes; };
  }
  // Runs `op` on the session's chip and image until it has ended (at most
  // ten minutes); false when it did not start or was still running then.
  bool Run(Operation op) {
    if (session.engine().busy() || session.checkBeforeStart(op, agree)) return false;
    if (op == Operation::Read) ResetImageData(session.image(), session.chip(), false, true);
    events.outcome.reset();
    if (!session.begin(op)) return false;
    return host.RunUntil([&] { return !session.engine().busy(); }, 600'000);
  }
  bool Ok() const { return events.outcome && events.outcome->ok(); }

  QtHost& host;
  SessionRecorder events;
  BoardSession session;
  PreStartFront agree;
};

using PacedCommands = std::function<bool(PacedBoard&, std::string& failure)>;

// `reach` gives the port in front of the board's terminal `pty` (an empty
// address, with `failure` set, when there is none); `commands` runs the timed
// commands and returns false, with `failure` set, when one did not complete.

inline PacedResult RunPaced(QtHost& host, const std::string& boardsim, const ChipDefinition& chip,
                            const PacedReach& reach, const PacedCommands& commands) {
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
  PacedBoard board(host, link);
  RunSettings settings;
  settings.boardModel = 1;
  board.session.setSettings(settings);
  board.session.selectChip(chip, chip.ChipName);
  board.session.image() = FullImage(chip);
  link.SetPort(1);
  link.SetActive(true);
  if (!link.Active()) {
    r.failure = port.name + " did not open";
  } else {
    // The board identifies itself when a host opens its terminal.
    host.RunUntil([&] { return board.events.status.find("board connected") != std::string::npos; }, 3000);
    link.Reset();
    const auto t0 = SteadyClock::now();
    if (commands(board, r.failure)) {
      r.seconds = std::chrono::duration<double>(SteadyClock::now() - t0).count();
      r.sent = link.sent;
      r.received = link.received;
      r.ok = true;
    }
  }
  board.session.engine().stop(true);
  host.Link().SetActive(false);
  return r;
}

}  // namespace burnwell::bench

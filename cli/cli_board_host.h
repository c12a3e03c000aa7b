#pragma once
// The session of the board commands on one board: one board session over
// Serial1 and the Qt clock in a Qt event loop, its listener printing what
// happens as the window would show it; the command waits for the board to
// come back to idle.
#include <memory>
#include <string>

#include "cli/cli_host.h"
#include "production/serial_trace.h"
#include "protocol/board_link.h"
#include "protocol/clock.h"
#include "session/board_session.h"

namespace burnwell::cli {

// Where the board runs: its link, the clock, and the loop that moves them
// (runs until `done` holds; false when `ms` passed first).
struct BoardPlace {
  BoardLink& link;
  Clock& clock;
  std::function<bool(const std::function<bool()>& done, long long ms)> runUntil;
};

class BoardHost : public HostSession, private BoardSessionListener {
 public:
  BoardHost(const Options& o, BoardPlace place);
  ~BoardHost() override;

  BoardSession* board() override { return session_.get(); }
  // The bench set up, the arguments checked, the port opened (openPort) and
  // the board identified after the start-up reset.
  int prepare() override;
  // Opens --port; false (said) when it cannot be. The usage errors of --port
  // end in kExitUsage, the others in kExitBoard; kExitOk when it is open.
  virtual int openPort();

  // ---- What the board commands are made of.
  // Nothing runs and the port is open (and a chip is selected when
  // `needChip`); otherwise said and refused. `op` names the command.
  bool beginCommand(Operation op, bool needChip);
  // The command stopped before anything was sent, with `text` (or none).
  void refuse(Operation op, const std::string& text = {});
  // Starts `op` on the session with the bench's settings; false (refused)
  // when the port went away meanwhile or the engine would not start.
  bool start(Operation op, const std::function<bool(BoardSession&)>& begin);
  // Runs the event loop until the board is idle again.
  void waitIdle();

 private:
  // BoardSessionListener.
  void engineStatus(const std::string& text, bool) override { printer().status(text); }
  void engineProgressMax(int max) override { printer().progressMax(max); }
  void engineProgress(int position) override { printer().progress(position); }
  void engineQuestion(const Question& question) override;
  void sessionAnswered(const Question& question, MsgAnswer answer) override;
  void engineBusy() override {}
  void engineIdle(bool showReady) override { printer().idle(showReady); }
  void engineOutcome(const Outcome& outcome) override;
  void engineImageChanged(bool wordsRead) override;
  void engineTraffic(bool sent, const uint8_t* data, size_t size, const char* state) override;
  void engineOtherModel(int model) override;

  // Another board model answered: the chip list of that model, and the board reset again.
  void switchModel(int model);
  bool portUsable();

  BoardPlace place_;
  SerialTrace trace_;  // outlives the session, which writes to it
  std::unique_ptr<BoardSession> session_;
  bool calibrationDeclined_ = false;  // the run's calibration question was answered No
};

// Reads the chip into the bench's image as the read command does; its exit
// code (cli_board.cpp).
int ReadTheChip(BoardHost& h);

std::unique_ptr<HostSession> MakeBoardSession(const Options& o, int argc, char** argv);

}  // namespace burnwell::cli

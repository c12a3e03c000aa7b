#pragma once
// The sessions behind burnwell-cli's commands: the printer of messages,
// questions, status lines and progress, and the set-up every session shares.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli.h"

namespace burnwell::cli {

// Prints messages and progress; answers questions by the consent table's
// command-line columns (--yes or not).
class Printer {
 public:
  explicit Printer(bool yes) : yes_(yes) {}
  // Where the messages' texts go: standard output, or standard error when
  // standard output carries the --json object.
  void setTextStream(std::ostream& out) { text_ = &out; }
  // -q: no messages, status lines or progress (the final outcome is printed at the end).
  void setQuiet(bool quiet) { quiet_ = quiet; }
  // A box: its answer as the consent table gives it on the command line
  // (`run`: what the running operation has found so far), printed.
  MsgAnswer ask(const Question& question, const Outcome& run);
  MsgAnswer ask(const Question& question);
  // A box answered `answer` by someone else (a board session's consent),
  // printed with `details` on the lines after it.
  void answered(const Question& question, MsgAnswer answer, const std::string& details = {});
  // The status line, the progress bar and the return to idle.
  void status(const std::string& text);
  void progressMax(int max);
  void progress(int position);
  void idle(bool showReady);

  std::vector<Shown> shown;

 private:
  void drawProgress();
  bool yes_;
  std::ostream* text_ = &std::cout;
  bool quiet_ = false;
  std::string statusText_;
  std::string lastStatus_;
  int progressMax_ = 0;
  int progressPos_ = 0;
  int lastPercent_ = -1;
  bool barShown_ = false;
};

class HostSession : public Session {
 public:
  using Session::Session;
  // Loads the chip file, selects the chip, opens the port and waits for the
  // board as the command needs; returns an exit code (kExitOk to go on).
  virtual int prepare() = 0;
};

std::unique_ptr<HostSession> MakeSession(const Options& o, Needs needs, int argc, char** argv);

// The set-up every session shares: the options onto the bench, the chip file
// and the chip as `needs` asks. Returns an exit code (kExitOk to go on).
int PrepareBench(Session& s, Needs needs);
// Selects --chip on the bench (ICSP Mode on with --icsp); false (said) when
// the chip list has none such. `why` ends the message.
bool SelectOptionChip(Session& s, const std::string& why);

}  // namespace burnwell::cli

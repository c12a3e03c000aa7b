#pragma once
// The session behind burnwell-cli's commands: a Controller with a printing
// operator, over no port (file commands) or over a real, pseudo-terminal or
// virtual port driven by a Qt event loop (board commands).
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/cli/cli.h"

namespace burnwell::cli {

// Prints messages and progress; answers questions by the --yes rule. The
// erase and debug dialogs close with the results set below, the others with Cancel.
class CliOperator : public QuietOperator {
 public:
  explicit CliOperator(bool yes) : yes_(yes) {}
  // Where the messages' texts go: standard output, or standard error when
  // standard output carries the --json object.
  void setTextStream(std::ostream& out) { text_ = &out; }
  // -q: no messages, status lines or progress (the final outcome is printed at the end).
  void setQuiet(bool quiet) { quiet_ = quiet; }
  // A box without a question of its own is a notice (session/consent.h).
  MsgAnswer Message(MsgKind kind, MsgButtons buttons, const std::string& text) override;
  // The answer the consent table gives on the command line.
  MsgAnswer AskNow(const Question& question) override;
  // An engine's question: answered at once, as the table says.
  void AskLater(const Question& question, const std::string& details,
                std::function<void(MsgAnswer)> answered) override {
    answered(details.empty() ? AskNow(question)
                             : MessageWithDetails(question.kind, question.buttons, question.text, details));
  }
  // The message, then the details on the lines after it.
  MsgAnswer MessageWithDetails(MsgKind kind, MsgButtons buttons, const std::string& text,
                               const std::string& details) override;
  void ViewChanged(unsigned areas) override;
  // The erase choice dialog: closes with eraseDialogResult, "Erase Chip"
  // chosen when eraseChip is set, else "Erase Check".
  bool ShowEraseDialog() override {
    if (controller_) controller_->eraseDialog().eraseChip = eraseChip;
    return eraseDialogResult;
  }
  bool ShowDebugDialog() override { return debugDialogResult; }
  void CloseMainWindow() override { closeRequested = true; }

  void attach(Controller* c) { controller_ = c; }
  std::vector<Shown> shown;
  bool closeRequested = false;
  bool eraseDialogResult = false;
  bool eraseChip = false;
  bool debugDialogResult = false;

 private:
  void DrawProgress();
  MsgAnswer Show(MsgKind kind, MsgButtons buttons, const std::string& text, MsgAnswer answer);
  bool yes_;
  std::ostream* text_ = &std::cout;
  bool quiet_ = false;
  Controller* controller_ = nullptr;
  std::string lastStatus_;
  int lastPercent_ = -1;
  bool barShown_ = false;
};

class HostSession : public Session {
 public:
  // Loads the chip file, selects the chip, opens the port and waits for the
  // board as the command needs; returns an exit code (kExitOk to go on).
  virtual int prepare() = 0;
};

std::unique_ptr<HostSession> MakeSession(const Options& o, Needs needs, int argc, char** argv);

// The set-up every session shares: options into the controller, the chip file
// and the chip as `needs` asks. Returns an exit code (kExitOk to go on).
int PrepareController(Session& s, Needs needs);

}  // namespace burnwell::cli

// burnwell-cli sessions: the printing operator and the controller set-up
// shared by every command.
#include "app/cli/cli_host.h"

#include <unistd.h>

#include <cctype>
#include <iostream>

#include "app/cli/cli_board_host.h"
#include "app/quiet_link.h"
#include "session/consent.h"
#include "protocol/manual_clock.h"

namespace burnwell::cli {

namespace {

std::string Lines(std::string text) {
  for (auto& c : text)
    if (c == '\r') c = '\n';
  return text;
}

const char* AnswerName(MsgAnswer a) {
  switch (a) {
    case MsgAnswer::Yes:
      return "Yes";
    case MsgAnswer::No:
      return "No";
    case MsgAnswer::Cancel:
      return "Cancel";
    default:
      return "OK";
  }
}

class NoClock : public ManualClock {
 public:
  NoClock() { timeText.clear(); }
};

class FileSession : public HostSession {
 public:
  FileSession(const Options& o, Needs needs)
      : needs_(needs), op_(o.yes), controller_(link_, clock_, op_, o.where, files_) {
    opt = o;
    op_.attach(&controller_);
  }
  Controller& controller() override { return controller_; }
  const std::vector<Shown>& shown() const override { return op_.shown; }
  void waitIdle() override {}
  bool closeRequested() const override { return op_.closeRequested; }
  int prepare() override { return PrepareController(*this, needs_); }

 private:
  Needs needs_;
  QuietLink link_;  // the file commands need no board
  NoClock clock_;
  CliOperator op_;
  RealFileSystem files_;
  Controller controller_;
};

}  // namespace

MsgAnswer CliOperator::Message(MsgKind kind, MsgButtons buttons, const std::string& text) {
  Question q;
  q.kind = kind;
  q.buttons = buttons;
  q.text = text;
  return AskNow(q);
}

MsgAnswer CliOperator::AskNow(const Question& q) {
  static const Outcome kNothingFound;
  const Outcome& run = controller_ ? controller_->engine().runOutcome() : kNothingFound;
  const auto consent = ConsentAnswer(q, yes_ ? RunMode::CommandLineYes : RunMode::CommandLine, false, run);
  // Every cell of the command line's columns answers; a box left to a user takes its safe answer.
  const MsgAnswer safe = q.buttons == MsgButtons::Ok            ? MsgAnswer::Ok
                         : q.buttons == MsgButtons::YesNoCancel ? MsgAnswer::Cancel
                                                                : MsgAnswer::No;
  return Show(q.kind, q.buttons, q.text, consent.value_or(safe));
}

MsgAnswer CliOperator::Show(MsgKind kind, MsgButtons buttons, const std::string& text, MsgAnswer a) {
  shown.push_back({kind, buttons, text, a});
  if (quiet_) return a;
  if (barShown_) {
    std::cerr << "\n";
    barShown_ = false;
  }
  *text_ << Lines(text) << "\n" << std::flush;
  if (buttons != MsgButtons::Ok) std::cerr << "[answered " << AnswerName(a) << "]\n";
  return a;
}

MsgAnswer CliOperator::MessageWithDetails(MsgKind kind, MsgButtons buttons, const std::string& text,
                                         const std::string& details) {
  const MsgAnswer a = Message(kind, buttons, text);
  if (!details.empty() && !quiet_) *text_ << details << (details.back() == '\n' ? "" : "\n") << std::flush;
  return a;
}

void CliOperator::ViewChanged(unsigned areas) {
  if (!controller_ || quiet_) return;
  const ViewState& v = controller_->view();
  if ((areas & kAreaStatus) && v.statusText != lastStatus_) {
    lastStatus_ = v.statusText;
    if (barShown_) {
      std::cerr << "\n";
      barShown_ = false;
    }
    if (lastStatus_ != "Ready") std::cerr << lastStatus_ << "\n";
    lastPercent_ = -1;
  }
  if (areas & kAreaProgress) DrawProgress();
}

void CliOperator::DrawProgress() {
  const ViewState& v = controller_->view();
  if (v.progressMax <= 0 || v.progressPos <= 0) return;
  const int percent = static_cast<int>(100LL * std::min(v.progressPos, v.progressMax) / v.progressMax);
  if (percent == lastPercent_) return;
  lastPercent_ = percent;
  if (::isatty(STDERR_FILENO)) {
    const int width = 40;
    const int filled = percent * width / 100;
    std::cerr << "\r[" << std::string(static_cast<size_t>(filled), '#')
              << std::string(static_cast<size_t>(width - filled), ' ') << "] " << percent << "%" << std::flush;
    barShown_ = true;
  } else if (percent % 25 == 0) {
    std::cerr << percent << "%\n";
  }
}

int PrepareController(Session& s, Needs needs) {
  Controller& c = s.controller();
  const Options& o = s.opt;
  c.app().StartupPending = false;
  c.app().BoardModel = o.boardModel;
  c.SetProgramVersion(o.boardModel, false);
  c.app().AutoUpdateFiles = false;  // the files are loaded once, from the command line
  c.view()[Ctl::AutoUpdateFiles1].checked = false;
  c.app().EepromOverride = o.eepromOverride;
  c.view()[Ctl::EepLineMode].checked = o.eepromOverride;
  c.app().IgnoreBlankCheck = o.ignoreBlank;
  c.app().KeepEeprom = o.keepEeprom;
  c.view()[Ctl::IgnoreBlankCheck1].checked = o.ignoreBlank;
  c.app().VerifyAfterProgram = !o.noVerify;
  if (o.calStyle >= 0) c.app().CalInsertStyle = o.calStyle;
  c.calibration().SetCalInsertStyle();
  // verify follows the calibration handling program uses.
  c.hooks().VerifyTakesChipCalibration = true;

  if (needs == Needs::Nothing) return kExitOk;
  if (!c.chipList().CheckAndLoadChipData()) return kExitUsage;
  if (needs != Needs::ChipFile && !o.chip.empty()) {
    std::string name = o.chip;
    for (auto& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const int index = c.chipList().FindChipCBText(name);
    if (index < 0) {
      s.err("unknown chip: " + o.chip + " (burnwell-cli chips lists the chips)");
      return kExitUsage;
    }
    c.view().chipIndex = index;
    c.chipList().PreSelectChip();
    if (o.icsp && !c.app().IcspMode) c.menus().ICSPMode1Click();
  }
  return kExitOk;
}

std::unique_ptr<HostSession> MakeSession(const Options& o, Needs needs, int argc, char** argv) {
  if (needs == Needs::Board) return MakeBoardSession(o, argc, argv);
  return std::make_unique<FileSession>(o, needs);
}

}  // namespace burnwell::cli

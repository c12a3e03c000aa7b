// burnwell-cli sessions: the printer and the bench set-up shared by every
// command; the session of the file commands, which opens no board.
#include "cli/cli_host.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <iostream>

#include "cli/cli_board_host.h"
#include "session/consent.h"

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

class FileSession : public HostSession {
 public:
  FileSession(const Options& o, Needs needs) : HostSession(o), needs_(needs) {}
  int prepare() override { return PrepareBench(*this, needs_); }

 private:
  Needs needs_;
};

}  // namespace

MsgAnswer Printer::ask(const Question& q) { return ask(q, Outcome{}); }

MsgAnswer Printer::ask(const Question& q, const Outcome& run) {
  const auto consent = ConsentAnswer(q, yes_ ? RunMode::CommandLineYes : RunMode::CommandLine, false, run);
  // Every cell of the command line's columns answers; a box left to a user takes its safe answer.
  const MsgAnswer safe = q.buttons == MsgButtons::Ok            ? MsgAnswer::Ok
                         : q.buttons == MsgButtons::YesNoCancel ? MsgAnswer::Cancel
                                                                : MsgAnswer::No;
  const MsgAnswer a = consent.value_or(safe);
  answered(q, a);
  return a;
}

void Printer::answered(const Question& q, MsgAnswer a, const std::string& details) {
  shown.push_back({q.kind, q.buttons, q.text, a, q.id, details});
  if (quiet_) return;
  if (barShown_) {
    std::cerr << "\n";
    barShown_ = false;
  }
  *text_ << Lines(q.text) << "\n" << std::flush;
  if (q.buttons != MsgButtons::Ok) std::cerr << "[answered " << AnswerName(a) << "]\n";
  if (!details.empty()) *text_ << details << (details.back() == '\n' ? "" : "\n") << std::flush;
}

void Printer::status(const std::string& text) {
  statusText_ = text;
  if (quiet_ || statusText_ == lastStatus_) return;
  lastStatus_ = statusText_;
  if (barShown_) {
    std::cerr << "\n";
    barShown_ = false;
  }
  if (lastStatus_ != "Ready") std::cerr << lastStatus_ << "\n";
  lastPercent_ = -1;
}

void Printer::progressMax(int max) {
  progressMax_ = max;
  drawProgress();
}

void Printer::progress(int position) {
  progressPos_ = position;
  drawProgress();
}

void Printer::idle(bool showReady) {
  progressPos_ = 0;
  if (showReady) status("Ready");
}

void Printer::drawProgress() {
  if (quiet_ || progressMax_ <= 0 || progressPos_ <= 0) return;
  const int percent = static_cast<int>(100LL * std::min(progressPos_, progressMax_) / progressMax_);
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

bool SelectOptionChip(Session& s, const std::string& why) {
  std::string name = s.opt.chip;
  for (auto& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  ChipBench& b = s.bench();
  if (!b.selectChip(name)) {
    s.err(why);
    return false;
  }
  if (s.opt.icsp) b.settings.icspMode = true;
  return true;
}

int PrepareBench(Session& s, Needs needs) {
  ChipBench& b = s.bench();
  const Options& o = s.opt;
  b.settings.boardModel = o.boardModel;
  b.settings.resetIdleLevel = ResetIdleLevelFor(o.boardModel, true);
  b.eepromOverride = o.eepromOverride;
  b.settings.ignoreBlankCheck = o.ignoreBlank;
  b.keepEeprom = o.keepEeprom;
  b.settings.verifyAfterProgram = !o.noVerify;
  if (o.calStyle >= 0) b.settings.calInsertStyle = o.calStyle;

  if (needs == Needs::Nothing) return kExitOk;
  if (!b.loadChipList()) return kExitUsage;
  if (needs != Needs::ChipFile && !o.chip.empty() &&
      !SelectOptionChip(s, "unknown chip: " + o.chip + " (burnwell-cli chips lists the chips)"))
    return kExitUsage;
  return kExitOk;
}

std::unique_ptr<HostSession> MakeSession(const Options& o, Needs needs, int argc, char** argv) {
  if (needs == Needs::Board) return MakeBoardSession(o, argc, argv);
  return std::make_unique<FileSession>(o, needs);
}

}  // namespace burnwell::cli

// The session of the board commands: one board session, Serial1 and the
// Qt clock in a Qt event loop; the command waits for the engine to come back
// to idle.
#include "cli/cli_board_host.h"

#include <cctype>
#include <iostream>

#include "cli/cli_checks.h"
#include "production/qt_host.h"
#include "serial/port_map.h"
#include "session/questions.h"

namespace burnwell::cli {

namespace {

// The longest a command may wait for the engine; the watchdog ends a silent
// board within seconds, so this only guards against a board that keeps
// talking without ever finishing.
constexpr long long kMaxWaitMs = 30LL * 60 * 1000;

// The board commands' session in a Qt event loop: Serial1, and the virtual
// board's socket holding the chip selected.
struct QtPlace {
  QtPlace(int argc, char** argv) : argc_(argc), host(argc_, argv) {}
  int argc_;  // outlives the Qt application, which keeps a reference
  QtHost host;
  BoardPlace place() {
    return BoardPlace{host.Link(), host.Clk(),
                      [this](const std::function<bool()>& done, long long ms) { return host.RunUntil(done, ms); }};
  }
};

class QtBoardHost : private QtPlace, public BoardHost {
 public:
  QtBoardHost(const Options& o, int argc, char** argv) : QtPlace(argc, argv), BoardHost(o, place()) {
    host.SetSocketChip([this]() -> std::optional<vboard::SocketChip> {
      if (!bench().chipSelected()) return std::nullopt;
      return ChipInSocket(bench().chip());
    });
    host.HoldSelectedChipInVirtualSocket();
  }
  ~QtBoardHost() override { host.SetSocketChip(nullptr); }

  int openPort() override {
    // --port: a number 1..9 as the window knows it, else a device path,
    // "virtual[:MODEL]" or a network address given to port 1 for this run.
    // A malformed address is a usage error: nothing is opened or sent.
    int port = 1;
    const std::string& p = opt.port;
    if (p.size() == 1 && p[0] >= '1' && p[0] <= '9') {
      port = p[0] - '0';
    } else {
      const PortTarget target = PortMap::Parse(p);
      if (target.kind == PortTarget::None) {
        err("unusable port: " + p + (target.error.empty() ? "" : " (" + target.error + ")"));
        return kExitUsage;
      }
      host.SetPortOverride(1, p);
    }
    BoardLink& link = host.Link();
    link.SetPort(port);
    link.SetActive(true);
    if (link.Active()) return kExitOk;
    printer().answered(NoticeQuestion(MsgKind::Error, kPortProblem), MsgAnswer::Ok, host.OpenFailureDetails(port));
    return kExitBoard;
  }
};

}  // namespace

BoardHost::BoardHost(const Options& o, BoardPlace place) : HostSession(o), place_(std::move(place)) {
  if (o.json) printer().setTextStream(std::cerr);
  printer().setQuiet(o.verbosity == 0);
  session_ = std::make_unique<BoardSession>(place_.link, place_.clock, static_cast<BoardSessionListener&>(*this),
                                            o.yes ? RunMode::CommandLineYes : RunMode::CommandLine);
  session_->useImage(bench().image());
}

BoardHost::~BoardHost() { session_.reset(); }

int BoardHost::openPort() {
  BoardLink& link = place_.link;
  link.SetActive(true);
  if (link.Active()) return kExitOk;
  printer().answered(NoticeQuestion(MsgKind::Error, kPortProblem), MsgAnswer::Ok);
  return kExitBoard;
}

void BoardHost::waitIdle() {
  if (!place_.runUntil([this] { return !session_->busy(); }, kMaxWaitMs)) {
    err("the board did not finish within the time limit");
    session_->engine().stop(true);
  }
}

bool BoardHost::portUsable() {
  const std::optional<Question> stop = CommandGuardNotice(false, false, place_.link.Active());
  if (stop) printer().ask(*stop);
  return !stop;
}

void BoardHost::refuse(Operation op, const std::string& text) { lastOutcome = RefusedOutcome(op, text); }

bool BoardHost::beginCommand(Operation op, bool needChip) {
  lastOutcome.reset();
  if (const std::optional<Question> stop = CommandGuardNotice(needChip, bench().chipSelected(), place_.link.Active())) {
    printer().ask(*stop);
    refuse(op);
    return false;
  }
  return true;
}

bool BoardHost::start(Operation op, const std::function<bool(BoardSession&)>& begin) {
  if (!portUsable()) {
    // The port went away while the command asked its questions.
    refuse(op);
    return false;
  }
  lastOutcome.reset();
  ChipBench& b = bench();
  session_->setSettings(b.settings);
  session_->selectChip(b.chip(), b.selectedChip());
  return begin(*session_);
}

void BoardHost::engineQuestion(const Question& question) {
  // The command line's consent table answers every question; this only
  // guards against a question it would leave to a user.
  session_->engine().answer(printer().ask(question, session_->engine().runOutcome()));
}

void BoardHost::sessionAnswered(const Question& question, MsgAnswer answer) {
  // A configuration word that differs: the lines after the box name the options.
  const Outcome& run = session_->engine().runOutcome();
  const std::string details = QuestionDetails(question, run, bench().chip(), bench().image().FuseWords);
  if (question.id == QuestionId::CalibrationDiffers) calibrationDeclined_ = answer != MsgAnswer::Yes;
  printer().answered(question, answer, details);
}

void BoardHost::engineOutcome(const Outcome& outcome) {
  lastOutcome = outcome;
  keptEeprom = session_->keptEeprom();
  trace_.sync();
  if (outcome.operation == Operation::Program) {
    const bool declined = calibrationDeclined_;
    calibrationDeclined_ = false;
    if (const auto note = KeptCalibrationNote(outcome, declined)) printer().status(*note);
  }
  if (outcome.eepromNotRead) {
    printer().status("Ready");
    printer().ask(NoticeQuestion(MsgKind::Error, kKeepEepromNotRead));
  }
}

void BoardHost::engineImageChanged(bool wordsRead) {
  ChipBench& b = bench();
  if (wordsRead) {
    b.decodeFuses();
    b.imageChanged();
    return;
  }
  // The chip's calibration (or its EEPROM) was put into the image before programming.
  b.imageChanged();
  if (b.chip().BandGap) b.decodeFuses();
}

void BoardHost::engineTraffic(bool sent, const uint8_t* data, size_t size, const char* state) {
  if (trace_.active()) trace_.record(sent, data, size, state, session_->engine().runElapsedMs());
}

void BoardHost::engineOtherModel(int model) {
  if (model < 0 || model > 5 || model == bench().settings.boardModel) return;
  if (!portUsable()) return;
  switchModel(model);
}

void BoardHost::switchModel(int model) {
  ChipBench& b = bench();
  b.settings.boardModel = model;
  b.settings.resetIdleLevel = ResetIdleLevelFor(model, true);
  b.loadChipList();
  b.deselect();
  session_->setSettings(b.settings);
  session_->engine().beginReset();
}

int BoardHost::prepare() {
  int rc = PrepareBench(*this, Needs::Board);
  if (rc != kExitOk) return rc;
  // Bad input ends here, before the port is opened.
  rc = CheckBeforeBoard(*this);
  if (rc == kExitOk) rc = StartTrace(*this, trace_);
  if (rc != kExitOk) return rc;
  rc = openPort();
  if (rc != kExitOk) return rc;

  // The start-up reset: the board must identify itself.
  session_->setSettings(bench().settings);
  session_->engine().beginReset();
  waitIdle();
  if (!lastOutcome || !lastOutcome->ok()) return kExitBoard;
  if (!opt.chip.empty() && !bench().chipSelected()) {
    // The board was another model: the program switched to it, which
    // cleared the chip selection. Select the chip again.
    if (!SelectOptionChip(*this, "the chip " + opt.chip + " is not offered for the connected board model"))
      return kExitUsage;
    // Selecting the chip emptied the image: load the files again.
    if (filesLoaded && !loadFiles(opt.args)) return kExitUsage;
  }
  return kExitOk;
}

std::unique_ptr<HostSession> MakeBoardSession(const Options& o, int argc, char** argv) {
  return std::make_unique<QtBoardHost>(o, argc, argv);
}

}  // namespace burnwell::cli

// The session of the board commands: Serial1 and the two timers run in a Qt
// event loop, exactly as in the window; the command waits for the engine to
// come back to idle.
#include "app/cli/cli_board_host.h"
#include "app/cli/cli_checks.h"

#include <cctype>
#include <iostream>

#include "serial/port_map.h"
#include "app/qt_host.h"
#include "app/serial_trace.h"

namespace burnwell::cli {

namespace {

// The longest a command may wait for the engine; the watchdog ends a silent
// board within seconds, so this only guards against a board that keeps
// talking without ever finishing.
constexpr long long kMaxWaitMs = 30LL * 60 * 1000;

class BoardSession : public HostSession {
 public:
  BoardSession(const Options& o, int argc, char** argv)
      : argc_(argc), host_(argc_, argv), op_(o.yes), controller_(host_.Link(), host_.Clk(), op_, o.where, files_) {
    opt = o;
    op_.attach(&controller_);
    if (o.json) op_.setTextStream(std::cerr);
    op_.setQuiet(o.verbosity == 0);
    host_.Attach(&controller_);
    host_.HoldSelectedChipInVirtualSocket();
    controller_.ports().SetDiagnosis([this](int port) { return host_.OpenFailureDetails(port); });
  }
  ~BoardSession() override { host_.Attach(nullptr); }

  Controller& controller() override { return controller_; }
  const std::vector<Shown>& shown() const override { return op_.shown; }
  bool closeRequested() const override { return op_.closeRequested; }

  void waitIdle() override {
    if (!host_.RunUntil([this] { return op_.closeRequested || !controller_.OperationRunning(); }, kMaxWaitMs)) {
      err("the board did not finish within the time limit");
      controller_.ports().ResetSerial(true);
    }
  }

  int prepare() override {
    int rc = PrepareController(*this, Needs::Board);
    if (rc != kExitOk) return rc;
    // Bad input ends here, before the port is opened.
    rc = CheckBeforeBoard(*this);
    if (rc == kExitOk) rc = StartTrace(*this, trace_);
    if (rc != kExitOk) return rc;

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
      host_.SetPortOverride(1, p);
    }
    if (!controller_.ports().ActivateSerialPort(port)) return kExitBoard;

    // The start-up reset: the board must identify itself.
    controller_.ports().ResetProgrammer();
    waitIdle();
    if (!controller_.lastOutcome() || !controller_.lastOutcome()->ok()) return kExitBoard;
    if (!opt.chip.empty() && controller_.view().chipIndex < 0) {
      // The board was another model: the program switched to it, which
      // cleared the chip selection. Select the chip again.
      std::string name = opt.chip;
      for (auto& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      const int index = controller_.chipList().FindChipCBText(name);
      if (index < 0) {
        err("the chip " + opt.chip + " is not offered for the connected board model");
        return kExitUsage;
      }
      controller_.view().chipIndex = index;
      controller_.chipList().PreSelectChip();
      if (opt.icsp && !controller_.app().IcspMode) controller_.menus().ICSPMode1Click();
      // Selecting the chip emptied the image: load the files again.
      if (filesLoaded && !loadFiles(opt.args)) return kExitUsage;
    }
    return kExitOk;
  }

 private:
  int argc_;
  QtHost host_;
  CliOperator op_;
  RealFileSystem files_;
  SerialTrace trace_;  // outlives the controller, which writes to it
  Controller controller_;
};

}  // namespace

std::unique_ptr<HostSession> MakeBoardSession(const Options& o, int argc, char** argv) {
  return std::make_unique<BoardSession>(o, argc, argv);
}

}  // namespace burnwell::cli

// The session of the board commands: Serial1 and the two timers run in a Qt
// event loop, exactly as in the window; the command waits for the engine to
// come back to idle.
#include "app/cli/cli_board_host.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cctype>
#include <iostream>
#include <optional>

#include "serial/qt_clock.h"
#include "serial/tserial.h"

namespace burnwell::cli {

namespace {

// The longest a command may wait for the engine; the watchdog ends a silent
// board within seconds, so this only guards against a board that keeps
// talking without ever finishing.
constexpr qint64 kMaxWaitMs = 30LL * 60 * 1000;

class BoardSession : public HostSession {
 public:
  BoardSession(const Options& o, int argc, char** argv)
      : argc_(argc),
        app_(argc_, argv),
        serial_(MakeSerial1()),
        op_(o.yes),
        controller_(*serial_, clock_, op_, o.home) {
    opt = o;
    op_.attach(&controller_);
    clock_.Attach(&controller_);
    serial_->MessageSink = [this](const std::string& text) { controller_.Error(text); };
    serial_->VirtualSocketChip = [this] { return SelectedChipInSocket(controller_); };
  }
  ~BoardSession() override {
    clock_.Attach(nullptr);
    serial_->setEvents(nullptr);
  }

  Controller& controller() override { return controller_; }
  const std::vector<Shown>& shown() const override { return op_.shown; }
  bool closeRequested() const override { return op_.closeRequested; }

  void waitIdle() override {
    QElapsedTimer t;
    t.start();
    while (!op_.closeRequested && controller_.OperationRunning()) {
      if (t.elapsed() > kMaxWaitMs) {
        err("the board did not finish within the time limit");
        controller_.ResetSerial(true);
        break;
      }
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
  }

  int prepare() override {
    const int rc = PrepareController(*this, clock_, Needs::Board);
    if (rc != kExitOk) return rc;

    // --port: a number 1..9 as the window knows it, else a device path or
    // "virtual[:MODEL]" given to port 1 for this run.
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
      serial_->Map().SetOverride(1, p);
    }
    if (!controller_.ActivateSerialPort(port)) return kExitBoard;

    // The start-up reset: the board must identify itself.
    controller_.ResetProgrammer();
    waitIdle();
    if (boardFailed() || controller_.LastResult == Controller::OpResult::ResetFailed) return kExitBoard;
    if (!opt.chip.empty() && controller_.View.chipIndex < 0) {
      // The board was another model: the program switched to it, which
      // cleared the chip selection. Select the chip again.
      std::string name = opt.chip;
      for (auto& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      const int index = controller_.FindChipCBText(name);
      if (index < 0) {
        err("the chip " + opt.chip + " is not offered for the connected board model");
        return kExitUsage;
      }
      controller_.View.chipIndex = index;
      controller_.PreSelectChip();
      if (opt.icsp && !controller_.App.IcspMode) controller_.ICSPMode1Click();
    }
    return kExitOk;
  }

 private:
  int argc_;
  QCoreApplication app_;
  std::unique_ptr<TSerial> serial_;
  QtClock clock_;
  CliOperator op_;
  Controller controller_;
};

}  // namespace

std::unique_ptr<HostSession> MakeBoardSession(const Options& o, int argc, char** argv) {
  return std::make_unique<BoardSession>(o, argc, argv);
}

}  // namespace burnwell::cli

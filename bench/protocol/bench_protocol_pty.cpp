// Program + Verify through the real serial path: the Qt serial link on a
// pseudo-terminal served by burnwell-boardsim, answering at the line rate of
// 19200 8N1 (1,920 bytes a second). The wire-time bound of a run is the bytes
// sent plus the bytes received over 1,920 bytes a second; the figure is the
// run's total time over that bound (at most 1.02: the host adds no waiting of
// its own worth speaking of). The board's output time alone is printed too,
// for context: the pseudo-terminal carries the host's bytes at once.
//
// Usage: bench_protocol_pty [--quick] [path/to/burnwell-boardsim]
//   --quick: 2K-word chips instead of 32K and 8K (a few seconds instead of
//   about two minutes)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/protocol/bench_common.h"
#include "image/hex_text.h"
#include "serial/port_map.h"
#include "serial/qt_clock.h"
#include "serial/tserial.h"

namespace {

using namespace burnwell;
using namespace burnwell::bench;

constexpr double kLineBytesPerSecond = 1920.0;
constexpr double kLimit = 1.02;

struct Result {
  double seconds = 0;
  size_t bytes = 0;
  size_t received = 0;
  bool ok = false;
  std::string failure;
};

// Runs the event loop until the engine is idle or `limitMs` passed.
bool WaitIdle(Controller& c, qint64 limitMs) {
  QElapsedTimer t;
  t.start();
  while (c.OperationRunning()) {
    if (t.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  }
  return true;
}

Result Run(const std::string& boardsim, const ChipDefinition& chip) {
  Result r;
  QProcess sim;
  sim.start(QString::fromStdString(boardsim), {"--model", "R340-S", "--pace"});
  if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000)) {
    r.failure = "burnwell-boardsim did not start";
    return r;
  }
  const std::string pty = sim.readLine().trimmed().toStdString();
  const std::string chipCommand = "chip blank " + HexN(static_cast<unsigned>(chip.ChipID), 4) + "\n";
  sim.write(chipCommand.c_str());
  sim.waitForBytesWritten(1000);

  PortMap map;
  map.SetOverride(1, pty);
  TSerial serial(map);
  MeteredLink link(serial);
  QtClock clock;
  YesOperator op;
  Controller c(link, clock, op, "/tmp/");
  clock.Attach(&c);
  c.App.StartupPending = false;
  clock.SetTimer1(false);
  PrepareImage(c, chip);

  if (!c.ActivateSerialPort(1)) {
    r.failure = "the pseudo-terminal " + pty + " did not open";
    return r;
  }
  // The board identifies itself when a host opens the terminal.
  QElapsedTimer t;
  t.start();
  while (c.View.statusText.find("board connected") == std::string::npos && t.elapsed() < 3000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  link.Reset();

  t.restart();
  c.ProgButtClick();
  const qint64 limitMs = 600'000;
  if (!WaitIdle(c, limitMs) || c.LastResult != Controller::OpResult::Done) {
    r.failure = "programming did not complete: " + op.last;
    return r;
  }
  c.VerfButtClick();
  if (!WaitIdle(c, limitMs) || op.last != "Data verified") {
    r.failure = "verify did not complete: " + op.last;
    return r;
  }
  r.seconds = static_cast<double>(t.nsecsElapsed()) / 1e9;
  r.bytes = link.sent + link.received;
  r.received = link.received;
  r.ok = true;
  c.ResetSerial(true);
  serial.SetActive(false);
  sim.closeWriteChannel();
  sim.terminate();
  sim.waitForFinished(3000);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  bool quick = false;
  std::string boardsim = BURNWELL_BOARDSIM_PATH;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0)
      quick = true;
    else
      boardsim = argv[i];
  }
  ChipDefinition big = Pic18Full(), mid = MidRange8K();
  if (quick) {
    big.ROMsize = 0x800;
    mid.ROMsize = 0x800;
  }
  std::printf("protocol (pty): Program + Verify through burnwell-boardsim at 19200 8N1, one run each\n");
  bool allOk = true;
  for (const ChipDefinition& chip : {big, mid}) {
    const Result r = Run(boardsim, chip);
    if (!r.ok) {
      std::printf("  %-8s: %s\n", chip.ChipName.c_str(), r.failure.c_str());
      allOk = false;
      continue;
    }
    const double bound = static_cast<double>(r.bytes) / kLineBytesPerSecond;
    const double ratio = r.seconds / bound;
    std::printf("  %-8s %5d words: %8.2f s for %zu bytes, wire-time bound %8.2f s, total/bound %.4f (limit %.2f) %s\n",
                chip.ChipName.c_str(), chip.ROMsize, r.seconds, r.bytes, bound, ratio, kLimit,
                ratio <= kLimit ? "PASS" : "FAIL");
    // For context: the board's own output alone (the pseudo-terminal carries
    // the host's bytes at once, only the board paces its answers).
    std::printf("  %-8s %5s        board output %zu bytes, %8.2f s at the line rate, total/that %.4f\n", "", "",
                r.received, static_cast<double>(r.received) / kLineBytesPerSecond,
                r.seconds / (static_cast<double>(r.received) / kLineBytesPerSecond));
    if (ratio > kLimit) allOk = false;
  }
  return allOk ? 0 : 1;
}

// A hundred program/verify cycles in a row through the whole program path to
// the board: Serial1 (TSerial) on a pseudo-terminal served by burnwell-boardsim
// (unpaced), the Qt clock, the controller. Reports the time per cycle at the
// start and at the end, and the process's resident memory, so that a leak or
// a slowdown shows.
//   bench_cycles [CYCLES]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/protocol/bench_common.h"
#include "presenters/controller.h"
#include "production/qt_host.h"
#include "tests/virtualboard/boardsim_process.h"

using namespace burnwell;

namespace {

long ResidentKb() {
  std::ifstream in("/proc/self/status");
  std::string key;
  long value = 0;
  while (in >> key) {
    if (key == "VmRSS:") {
      in >> value;
      return value;
    }
    in.ignore(1 << 16, '\n');
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  QtHost host(argc, argv);
  const int cycles = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;

  const std::string home = (std::filesystem::temp_directory_path() / "burnwell-bench-cycles/").string();
  std::filesystem::create_directories(home);
  std::filesystem::copy_file(BURNWELL_SOURCE_DIR_PATH "/resources/chipinfo.cid", home + "chipinfo.cid",
                             std::filesystem::copy_options::overwrite_existing);

  burnwell::testing::BoardSimProcess sim(BURNWELL_BOARDSIM_PATH, {"--model", "R340-S"});
  const std::string pty = sim.ReadLine();
  if (pty.rfind("/dev/", 0) != 0) {
    std::fprintf(stderr, "burnwell-boardsim did not start\n");
    return 1;
  }
  host.SetPortOverride(1, pty);
  bench::YesOperator op;
  Controller c(host.Link(), host.Clk(), op, home);
  host.Attach(&c);
  c.app().StartupPending = false;
  if (!c.chipList().CheckAndLoadChipData()) return 1;
  c.view().chipIndex = c.chipList().FindChipCBText("16F628A");
  c.chipList().PreSelectChip();
  sim.Command("chip blank 1060");
  sim.ReadLine();
  if (!c.ports().ActivateSerialPort(1)) return 1;
  host.RunUntil([&] { return c.view().statusText == "R340-S board connected"; }, 5000);

  c.files().ResetCodeMemory(true, true);
  for (size_t i = 0; i < c.image().RomWords.size(); ++i) c.image().RomWords[i] = static_cast<uint16_t>((i * 37 + 5) & 0x3FFF);
  for (size_t i = 0; i < c.image().EepromBytes.size(); ++i) c.image().EepromBytes[i] = static_cast<uint8_t>(i);
  c.image().FuseWords[1] = 0x3F72;
  c.app().AutoUpdateFiles = false;
  c.app().IgnoreBlankCheck = true;
  const auto idle = [&] { return !c.OperationRunning() && !c.Timer1Enabled(); };

  std::vector<double> ms;
  std::vector<long> rss;
  int failures = 0;
  for (int i = 0; i < cycles; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    c.commands().ProgButtClick();
    bool ok = host.RunUntil(idle, 60000) && op.last == "Programming complete.";
    c.commands().VerfButtClick();
    ok = host.RunUntil(idle, 60000) && op.last == "Data verified" && ok;
    failures += !ok;
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    rss.push_back(ResidentKb());
  }
  host.Attach(nullptr);

  auto mean = [&](size_t from, size_t to) {
    double s = 0;
    for (size_t i = from; i < to; ++i) s += ms[i];
    return s / static_cast<double>(to - from);
  };
  const size_t n = ms.size(), k = std::min<size_t>(10, n);
  const double first = mean(0, k), last = mean(n - k, n);
  std::printf("program+verify cycles over a pseudo-terminal (16F628A, 2K words, 128 EEPROM bytes, unpaced)\n");
  std::printf("  cycles              %d (%d failed)\n", cycles, failures);
  std::printf("  time per cycle      first %zu: %.1f ms   last %zu: %.1f ms   last/first %.2f\n", k, first, k, last,
              last / first);
  std::printf("  resident memory     after cycle 1: %ld KB   after cycle %zu: %ld KB   growth %ld KB (%.2f KB per cycle)\n",
              rss.front(), k, rss[k - 1], rss.back() - rss[k - 1],
              n > k ? static_cast<double>(rss.back() - rss[k - 1]) / static_cast<double>(n - k) : 0.0);
  std::printf("  resident at the end %ld KB\n", rss.back());
  return failures == 0 ? 0 : 1;
}

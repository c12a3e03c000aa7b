// Several boards at once: N in-process virtual boards answering at 19200 baud
// in real time, each programming and then verifying a 2K-word chip, all in
// one process on one event loop: a gang run of N board sessions, as
// burnwell-cli and the Production window run them. Prints wall(N)/wall(1),
// measured in this run, and the host's CPU time per board.
//
// Usage: bench_boards [N...]   (default 1 8 32)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "production/board_links.h"
#include "production/qt_host.h"
#include "base/file_system.h"
#include "bench/protocol/bench_common.h"
#include "chips/chip_catalogue.h"
#include "session/gang_run.h"

using namespace burnwell;

namespace {

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Figures {
  double wallS = 0;
  double cpuS = 0;
  int passed = 0;
};

// One program run and one verify run on `n` fresh boards.
Figures RunBoards(QtHost& host, const ChipDefinition& chip, const MemoryImage& image, int n) {
  BoardLinks links(chip);
  std::vector<MultiBoardEntry> entries;
  for (int i = 0; i < n; ++i) {
    const BoardLinks::Made m = links.Add("virtual:R340-S");
    entries.push_back({"virtual:R340-S", m.link, m.port});
  }
  RunSettings s;
  s.boardModel = 1;
  s.ignoreBlankCheck = true;
  Figures f;
  const auto t0 = bench::SteadyClock::now();
  const double cpu0 = CpuSeconds();
  for (MultiOperation op : {MultiOperation::Program, MultiOperation::Verify}) {
    MultiBoardRun run(host.Clk(), entries, op, RunMode::Gang, s, chip, chip.ChipName, image, true, {});
    run.start();
    host.RunUntil([&run] { return run.done(); }, 10LL * 60 * 1000);
    if (op == MultiOperation::Verify)
      for (size_t i = 0; i < run.size(); ++i) f.passed += run.state(i).verdict.passed;
  }
  f.wallS = bench::Ms(bench::SteadyClock::now() - t0) / 1000.0;
  f.cpuS = CpuSeconds() - cpu0;
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("BURNWELL_VIRTUAL_PACING", "1", 1);  // the virtual boards answer at the line rate
  QtHost host(argc, argv);
  std::vector<int> counts = {1, 8, 32};
  if (argc > 1) {
    counts = {1};
    for (int i = 1; i < argc; ++i) counts.push_back(std::max(1, std::atoi(argv[i])));
  }

  // The chip as the shipped chip list describes it, selected as the command line selects it.
  RealFileSystem files;
  ChipCatalogue catalogue;
  const ChipListResult list = catalogue.LoadFile(files, BURNWELL_SOURCE_DIR_PATH "/resources/chipinfo.cid", 1);
  const int index = ChipCatalogue::IndexOf(list.names, "16F628A");
  if (!list.ok || index < 0 || !catalogue.Select(index, "16F628A")) return 1;
  const ChipDefinition chip = catalogue.Chip;
  MemoryImage image;
  ResetImageData(image, chip, true, true);
  for (size_t i = 0; i < image.RomWords.size(); ++i) image.RomWords[i] = static_cast<uint16_t>((i * 37 + 5) & 0x3FFF);
  for (size_t i = 0; i < image.EepromBytes.size(); ++i) image.EepromBytes[i] = static_cast<uint8_t>(i);
  image.FuseWords[1] = 0x3F72;
  const ImageExtents ext = ComputeProgrammingExtents(image, chip);
  image.RomExtent = ext.rom;
  image.EepromExtent = ext.eeprom;

  std::printf("boards: program + verify of a %zu-word chip per board, virtual boards paced at 19200 baud, one event loop\n",
              image.RomWords.size());
  std::printf("  %-3s %10s %12s %14s %8s\n", "N", "wall s", "wall/wall1", "cpu s/board", "passed");
  double wall1 = 0;
  int status = 0;
  for (int n : counts) {
    const Figures f = RunBoards(host, chip, image, n);
    if (n == 1) wall1 = f.wallS;
    std::printf("  %-3d %10.2f %12.3f %14.3f %5d/%d\n", n, f.wallS, wall1 > 0 ? f.wallS / wall1 : 0.0, f.cpuS / n,
                f.passed, n);
    std::fflush(stdout);
    if (f.passed != n) status = 1;
  }
  return status;
}

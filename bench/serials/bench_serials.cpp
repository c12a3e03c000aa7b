// Serial numbers: the cost of a number per chip, and how fast stations share
// a lot.
//  1. Four virtual boards paced at 19200 baud program (with its read-back
//     verify) a full 16F628A image on one event loop, without and with a
//     serial number per chip from a SQLite store (reserve before, commit
//     after), alternating, side by side in this run: wall(with)/wall(without),
//     the time to commit the last round's numbers included.
//  2. Four station processes reserve and commit numbers of one lot on a
//     throw-away PostgreSQL server (tools/pg-fixture) until it runs out:
//     reservations per second, all stations together.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "production/board_links.h"
#include "presenters/controller.h"
#include "presenters/multi_board.h"
#include "production/qt_host.h"
#include "production/serial_supply.h"
#include "bench/protocol/bench_common.h"
#include "store/serial_store.h"

using namespace burnwell;

namespace {

constexpr int kBoards = 4;
constexpr int kRounds = 5;
const SerialPlace kPlace{SerialArea::Rom, 0x7F0, 4};

std::vector<SerialRow> Rows(int count, const ChipDefinition& chip) {
  std::vector<SerialRow> rows;
  std::string error;
  for (int i = 0; i < count; ++i) {
    const uint64_t n = 100000 + static_cast<uint64_t>(i);
    rows.push_back({i, n, EncodeSerial(n, 4, SerialArea::Rom, true, chip, error), SerialState::Free});
  }
  return rows;
}

// One program run on four fresh boards; with `supply`, a number per chip.
double ProgramBoards(QtHost& host, Controller& c, SerialSupply* supply, int& passed) {
  BoardLinks links(&c);
  std::vector<MultiBoardEntry> entries;
  for (int i = 0; i < kBoards; ++i) {
    const BoardLinks::Made m = links.Add("virtual:R340-S");
    entries.push_back({"virtual:R340-S", m.link, m.port});
  }
  RunSettings s;
  s.boardModel = 1;
  s.ignoreBlankCheck = true;
  MultiBoardRun::Hooks hooks;
  MultiBoardRun* runPtr = nullptr;
  if (supply) {
    hooks.prepareImage = [supply](size_t b, MemoryImage& image, std::string& why) { return supply->take(b, image, why); };
    hooks.finished = [&](size_t b) {
      supply->settle(b, *runPtr->state(b).outcome, runPtr->port(b), runPtr->state(b).image, c.chip().FuseCount);
    };
  }
  const auto t0 = bench::SteadyClock::now();
  MultiBoardRun run(host.Clk(), entries, MultiOperation::Program, RunMode::Gang, s, c.chip(), c.chipList().ChipSelectText(),
                    c.image(), true, hooks);
  runPtr = &run;
  run.start();
  host.RunUntil([&run] { return run.done(); }, 10LL * 60 * 1000);
  for (size_t i = 0; i < run.size(); ++i) passed += run.state(i).exitCode == 0;
  return bench::Ms(bench::SteadyClock::now() - t0) / 1000.0;
}

int BoardsFigure(QtHost& host, const std::string& home) {
  bench::YesOperator op;
  Controller c(host.Link(), host.Clk(), op, home);
  host.Attach(&c);
  c.app().StartupPending = false;
  if (!c.chipList().CheckAndLoadChipData()) return 1;
  c.view().chipIndex = c.chipList().FindChipCBText("16F628A");
  c.chipList().PreSelectChip();
  c.files().ResetCodeMemory(true, true);
  for (size_t i = 0; i < 0x7F0; ++i) c.image().RomWords[i] = static_cast<uint16_t>((i * 37 + 5) & 0x3FFF);
  for (size_t i = 0; i < c.image().EepromBytes.size(); ++i) c.image().EepromBytes[i] = static_cast<uint8_t>(i);
  c.image().FuseWords[1] = 0x3F72;
  c.app().AutoUpdateFiles = false;
  if (!PrepareMultiOperation(c, MultiOperation::Program)) return 1;

  std::filesystem::remove(home + "bench.sqlite");
  StoreError e;
  StoreAddress address;
  address.path = home + "bench.sqlite";
  auto store = OpenSerialStore(address, e);
  if (!store || !store->createLot({"B", "16F628A", kPlace, ""}, Rows(kBoards * kRounds, c.chip()), e)) {
    std::printf("  store: %s\n", e.message.c_str());
    return 1;
  }
  SerialSupply supply([address](StoreError& se) { return OpenSerialStore(address, se); }, {"B", "16F628A", kPlace, ""},
                      FailPolicy::Void, c.chip(), {}, kBoards);
  double without = 0, with = 0;
  int passedWithout = 0, passedWith = 0;
  for (int r = 0; r < kRounds; ++r) {
    without += ProgramBoards(host, c, nullptr, passedWithout);
    // The numbers of a round's chips are committed while the next round
    // programs (as while the operator changes chips); the last ones count.
    with += ProgramBoards(host, c, &supply, passedWith);
  }
  const auto drain0 = bench::SteadyClock::now();
  supply.drain();
  with += bench::Ms(bench::SteadyClock::now() - drain0) / 1000.0;
  host.Attach(nullptr);
  std::printf("serialization: program (with read-back verify) of a 2048-word 16F628A on %d virtual boards paced at "
              "19200 baud, %d rounds each, alternating\n", kBoards, kRounds);
  std::printf("  without numbers: %8.2f s  (%d/%d passed)\n", without, passedWithout, kBoards * kRounds);
  std::printf("  with numbers:    %8.2f s  (%d/%d passed, %d committed)\n", with, passedWith, kBoards * kRounds,
              supply.committed());
  std::printf("  ratio with/without: %.4f\n", with / without);
  std::fflush(stdout);
  return passedWith == kBoards * kRounds && passedWithout == kBoards * kRounds ? 0 : 1;
}

// A station process: reserve and commit until the lot is used up; prints its count.
int Station(const std::string& url, const std::string& lot) {
  StoreAddress a;
  std::string error;
  if (!ParseStoreAddress(url, a, error)) return 2;
  StoreError e;
  auto store = OpenSerialStore(a, e);
  if (!store) return 2;
  int n = 0;
  while (true) {
    const auto row = store->reserve(lot, e);
    if (!row) break;
    ChipRecord r;
    r.lot = lot;
    r.index = row->index;
    r.number = row->number;
    r.outcome = "done";
    if (!store->commit(r, e)) return 3;
    ++n;
  }
  std::printf("%d\n", n);
  return e.kind == StoreFailure::Exhausted ? 0 : 4;
}

int StationsFigure(const std::string& self, const std::string& fixture, const std::string& state) {
  if (std::system((fixture + " start " + state + " >/dev/null").c_str()) != 0) {
    std::printf("stations: no PostgreSQL server (tools/pg-fixture start failed)\n");
    return 1;
  }
  std::string url;
  std::ifstream(state + "/url") >> url;
  constexpr int kNumbers = 4000;
  constexpr int kStations = 4;
  int status = 0;
  {
    StoreAddress a;
    std::string error;
    ParseStoreAddress(url, a, error);
    StoreError e;
    auto store = OpenSerialStore(a, e);
    ChipDefinition chip;
    chip.ROMblank = 0x3FFF;
    if (!store || !store->createLot({"S", "16F628A", kPlace, ""}, Rows(kNumbers, chip), e)) {
      std::printf("stations: %s\n", e.message.c_str());
      status = 1;
    }
  }
  if (status == 0) {
    const auto t0 = bench::SteadyClock::now();
    std::vector<FILE*> stations;
    for (int i = 0; i < kStations; ++i) stations.push_back(::popen((self + " --station " + url + " S").c_str(), "r"));
    int total = 0;
    for (FILE* f : stations) {
      int n = 0;
      if (!f || std::fscanf(f, "%d", &n) != 1) status = 1;
      total += n;
      if (f && ::pclose(f) != 0) status = 1;
    }
    const double s = bench::Ms(bench::SteadyClock::now() - t0) / 1000.0;
    std::printf("stations: %d processes reserve and commit %d numbers of one lot on PostgreSQL (loopback)\n", kStations,
                kNumbers);
    std::printf("  %d numbers in %.2f s: %.0f reservations per second (each with its commit), all distinct: %s\n",
                total, s, total / s, total == kNumbers ? "yes" : "NO");
    if (total != kNumbers) status = 1;
  }
  if (std::system((fixture + " stop " + state + " >/dev/null").c_str()) != 0) {
    std::fprintf(stderr, "the PostgreSQL server in %s could not be stopped\n", state.c_str());
    status = 1;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--station") return Station(argv[2], argv[3]);
  ::setenv("BURNWELL_VIRTUAL_PACING", "1", 1);  // the virtual boards answer at the line rate
  QtHost host(argc, argv);
  const std::string home = (std::filesystem::temp_directory_path() / "burnwell-bench-serials/").string();
  std::filesystem::create_directories(home);
  std::filesystem::copy_file(BURNWELL_SOURCE_DIR_PATH "/resources/chipinfo.cid", home + "chipinfo.cid",
                             std::filesystem::copy_options::overwrite_existing);
  // --stations: only the second figure.
  const bool stationsOnly = argc > 1 && std::string(argv[1]) == "--stations";
  int status = stationsOnly ? 0 : BoardsFigure(host, home);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  status |= StationsFigure(self, BURNWELL_SOURCE_DIR_PATH "/tools/pg-fixture", home + "pg");
  return status;
}

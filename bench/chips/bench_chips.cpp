// Loading the chip file: read, check, filter and list a generated file of
// records with 20 option lists each, for 1000, 2000 and 4000 records side by
// side. The time per record should stay flat as the file grows.
//
//   bench_chips [repeats]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "chips/chip_file.h"

namespace {

std::string Record(int i) {
  std::string r;
  r += "CHIPNAME=16F" + std::to_string(10000 + i) + "\r\n";
  r += (i % 7 == 3) ? "INCLUDE=N\r\n" : "include = y\r\n";  // a few excluded, most normalised
  r += "SOCKETIMAGE=18PIN\r\nERASEMODE=1\r\n";
  r += (i % 5 == 1) ? "FLASHCHIP=N\r\n" : "FLASHCHIP=Y\r\n";
  r += "POWERSEQUENCE=VCCVPP1\r\nPROGRAMDELAY=10\r\nPROGRAMTRIES=1\r\nOVERPROGRAM=0\r\n"
       "CORETYPE=BIT14_A\r\nROMSIZE=0800\r\nEEPROMSIZE=00100\r\nFUSEBLANK=3FFF3FFF\r\nCPWARN=N\r\n"
       "CALWORD=N\r\nBANDGAP=N\r\nICSPONLY=N\r\nCHIPID=0560\r\n";
  for (int n = 1; n <= 20; ++n)
    r += "LIST" + std::to_string(n) + " FUSE" + std::to_string(1 + n % 2) +
         " \"Setting " + std::to_string(n) + "\" \"Enabled\"=3FFF \"Disabled\"=3FFB \"Other mode\"=3FF7 \"Both\"=3FFF&3FFE\r\n";
  return r;
}

std::string MakeFile(int records) {
  std::string text;
  for (int i = 0; i < records; ++i) {
    if (i) text += "\r\n";
    text += Record(i);
  }
  return text;
}

struct Result {
  double ms;
  size_t names;
};

// Reading and splitting the same file alone: the part of the cost that is
// only moving bytes through memory, for comparison.
double MeasureReadOnly(const std::string& path, int repeats) {
  double best = 1e30;
  for (int k = 0; k < repeats; ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::string> lines;
    if (!burnwell::ReadTextLines(path, lines)) std::exit(1);
    const auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  return best;
}

Result Measure(const std::string& path, int model, int repeats) {
  double best = 1e30;
  size_t names = 0;
  for (int k = 0; k < repeats; ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    std::string chipName;
    const burnwell::ChipListResult r = burnwell::ReadChipList(path, model, chipName);
    const auto t1 = std::chrono::steady_clock::now();
    if (!r.ok) {
      std::fprintf(stderr, "bench_chips: %s\n", r.error.c_str());
      std::exit(1);
    }
    names = r.names.size();
    best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  return {best, names};
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  const std::string dir = "/tmp/bench_chips_" + std::to_string(::getpid());
  const int sizes[] = {1000, 2000, 4000};
  std::vector<std::string> paths;
  for (int n : sizes) {
    paths.push_back(dir + "-" + std::to_string(n) + ".cid");
    if (!burnwell::WriteFileAtomically(paths.back(), MakeFile(n))) return 1;
  }
  std::printf("chip file: read + check + filter + names (load), and read + split alone, best of %d runs\n",
              repeats);
  std::printf("%8s %8s %7s %10s %12s %12s %14s\n", "records", "lines", "names", "load (ms)", "us/record",
              "x of 1000", "read alone ms");
  double first = 0;
  for (size_t i = 0; i < paths.size(); ++i) {
    const Result r = Measure(paths[i], 0, repeats);  // model 0 filters by flash as well
    const double readOnly = MeasureReadOnly(paths[i], repeats);
    const double per = r.ms * 1000.0 / sizes[i];
    if (i == 0) first = per;
    std::printf("%8d %8d %7zu %10.2f %12.2f %12.2f %14.2f\n", sizes[i], sizes[i] * 39, r.names, r.ms, per, per / first,
                readOnly);
  }
  for (const auto& p : paths) ::unlink(p.c_str());
  return 0;
}

// Loading and saving a full 32K-word PIC18 INHX32 file (64 KB of program data
// plus ID, configuration and EEPROM), measured side by side with srec_cat on
// the same file in one run, and the code view of 32K words.
//
// Usage: bench_image [runs]   (default 15; medians are reported)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "chips/chip_definition.h"
#include "image/code_view.h"
#include "image/hex_writer.h"
#include "presenters/controller.h"
#include "production/quiet_link.h"
#include "protocol/manual_clock.h"
#include "tests/support/chips.h"

namespace {

using namespace burnwell;
using Clock = std::chrono::steady_clock;

class CountingOperator : public QuietOperator {
 public:
  MsgAnswer Message(MsgKind, MsgButtons, const std::string& text) override {
    std::fprintf(stderr, "unexpected message: %s\n", text.c_str());
    ++messages;
    return MsgAnswer::No;
  }
  int messages = 0;
};

ChipDefinition Pic18With32KWords() {
  return testing::MakeChip("18F4620", BIT16_C, 0xFFFF, 0x8000, 0x400,
                           {0xCF00, 0x1F1F, 0x8700, 0x00C5, 0xC00F, 0xE00F, 0x400F});
}

double MedianMs(int runs, const std::function<void()>& f) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    const auto a = Clock::now();
    f();
    t.push_back(std::chrono::duration<double, std::milli>(Clock::now() - a).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

void MustRun(const std::string& cmd) {
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", cmd.c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  const bool haveSrec = std::system("command -v srec_cat >/dev/null 2>&1") == 0;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "bw-bench-image";
  std::filesystem::create_directories(dir);
  const std::string in = (dir / "full.hex").string();
  const std::string ours = (dir / "ours.hex").string();
  const std::string theirs = (dir / "theirs.hex").string();

  // A full image: every program word and EEPROM byte non-blank.
  const ChipDefinition chip = Pic18With32KWords();
  MemoryImage image;
  ResetImageData(image, chip, true, true);
  uint32_t x = 12345;
  for (auto& w : image.RomWords) w = static_cast<uint16_t>((x = x * 1103515245u + 12345u) >> 12);
  for (auto& b : image.EepromBytes) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 20);
  for (auto& w : image.RomWords)
    if (w == 0xFFFF) w = 0;
  for (auto& b : image.EepromBytes)
    if (b == 0xFF) b = 0;
  image.IdDigits = "0123ABCD";
  const ImageExtents ext = ComputeProgrammingExtents(image, chip);
  image.RomExtent = ext.rom;
  image.EepromExtent = ext.eeprom;
  std::vector<std::string> lines;
  BuildHexLines(image, chip, lines);
  WriteTextLines(in, lines);
  std::printf("file: %zu lines, %ju bytes, %d program words, %d EEPROM bytes\n", lines.size(),
              static_cast<uintmax_t>(std::filesystem::file_size(in)), ext.rom, ext.eeprom);

  QuietLink link;
  ManualClock clock;  // no timer ever fires: time never moves
  CountingOperator op;
  Controller c(link, clock, op, dir.string());
  c.Start();
  c.chip() = chip;
  c.view().chipEntries = {chip.ChipName};
  c.view().chipIndex = 0;
  c.image().FileNames = {in};

  // Our load: the whole Refresh road (read, scan, passes, image, fuse decode, code view).
  const double ourLoad = MedianMs(runs, [&] {
    if (!c.files().LoadMultipleHexFiles()) std::exit(1);
  });
  if (c.image().RomWords != image.RomWords || c.image().EepromBytes != image.EepromBytes) {
    std::fprintf(stderr, "loaded image differs\n");
    return 1;
  }
  // Our save: extents, lines, and the file written through a temporary and a
  // rename, flushed to the disk (WriteTextLines) before the rename.
  const double ourSave = MedianMs(runs, [&] {
    if (!c.files().SaveHexFile(ours)) std::exit(1);
  });
  std::vector<std::string> saved;
  const double ourLines = MedianMs(runs, [&] { BuildHexLines(c.image(), c.chip(), saved); });
  const double ourPlain = MedianMs(runs, [&] {
    BuildHexLines(c.image(), c.chip(), saved);
    std::string text;
    for (const auto& l : saved) text += l + "\r\n";
    std::FILE* f = std::fopen(ours.c_str(), "wb");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) std::exit(1);
  });
  std::printf("ours      load %8.3f ms   save %8.3f ms   (in process; save = lines %.3f ms + atomic write with fsync)\n",
              ourLoad, ourSave, ourLines);
  std::printf("          for comparison, the same save written plainly without fsync: %.3f ms\n", ourPlain);

  const double codeView = MedianMs(runs * 4, [&] { c.codeView().CreateCodeData(); });
  std::printf("CreateCodeData on %zu words: %.3f ms (%zu lines)\n", c.image().RomWords.size(), codeView,
              c.view().codeLines.size());

  if (!haveSrec) {
    std::printf("srec_cat not installed: no comparison\n");
    return op.messages == 0 ? 0 : 1;
  }
  // srec_cat reading the file (its output cropped to an empty range, so it
  // writes nothing), and the run that reads the file and writes it out again:
  // the least srec_cat does to save that file. Its times include starting the process.
  const double srecLoad = MedianMs(runs, [&] { MustRun("srec_cat '" + in + "' -intel -crop 0 0 -o /dev/null -intel"); });
  const double srecSave = MedianMs(runs, [&] { MustRun("srec_cat '" + in + "' -intel -o '" + theirs + "' -intel"); });
  std::printf("srec_cat  load %8.3f ms   load+save %8.3f ms\n", srecLoad, srecSave);
  std::printf("ratio ours/srec_cat (below 1: ours is faster): load %.3f, save %.3f (plain save %.3f)\n",
              ourLoad / srecLoad, ourSave / srecSave, ourPlain / srecSave);
  std::filesystem::remove_all(dir);
  return op.messages == 0 ? 0 : 1;
}

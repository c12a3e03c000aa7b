// A noisy line must never pass for success. Seeded program runs of one chip
// of every family against a virtual board whose line flips a bit in a byte
// now and then, in either direction: every run ends by itself (no hang past
// the watchdog) with exit code 0, 1 or 3, and no run ends done while the
// board's own memory differs from the image. The same against
// burnwell-boardsim on a pseudo-terminal, through burnwell-cli.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "base/hex_text.h"
#include "fuses/calibration.h"
#include "image/hex_writer.h"
#include "image/memory_image.h"
#include "protocol/engine.h"
#include "session/verdict.h"
#include "tests/support/cli_runner.h"
#include "tests/support/link_rig.h"
#include "tests/support/shipped_chip.h"
#include "tests/support/sim_chip.h"
#include "tests/support/temp_dir.h"
#include "tests/virtualboard/boardsim_process.h"
#include "virtualboard/chip_state.h"

namespace burnwell::testing {
namespace {

struct SoakChip {
  const char* name;
  int calibration;  // the chip's factory calibration word; -1 none
};

// 12-bit (with calibration), 14-bit without and with calibration, 16-bit.
const SoakChip kChips[] = {{"12F508", 0x0C5A}, {"16F628A", -1}, {"12F675", 0x3480}, {"18F452", -1}};

int WordMask(const ChipDefinition& d) { return d.is16Bit() ? 0xFFFF : d.ROMblank; }

// An image worth programming: every word and byte differs from blank, the
// first fuse word too, and a calibration word in its instruction form.
MemoryImage PatternImage(const ChipDefinition& d, int calibration) {
  MemoryImage image;
  ResetImageData(image, d, true, true);
  for (size_t a = 0; a < image.RomWords.size(); ++a)
    image.RomWords[a] = static_cast<uint16_t>((a * 0x9E37u + 0x1234u) & static_cast<unsigned>(d.ROMblank) & 0x3FFEu);
  if (d.CALword && calibration >= 0 && !image.RomWords.empty()) image.RomWords.back() = static_cast<uint16_t>(calibration);
  for (size_t e = 0; e < image.EepromBytes.size(); ++e) image.EepromBytes[e] = static_cast<uint8_t>(e * 7 + 3);
  image.IdDigits = d.is16Bit() ? "1A2B3C4D" : "1A2B";
  const int blank1 = d.FUSEblank[1];
  image.FuseWords[1] = blank1 & ~(blank1 & -blank1) & 0xFFFF;
  for (int k = 2; k <= 7; ++k) image.FuseWords[static_cast<size_t>(k)] = d.FUSEblank[static_cast<size_t>(k)];
  const ImageExtents ext = ComputeProgrammingExtents(image, d);
  image.RomExtent = ext.rom;
  image.EepromExtent = ext.eeprom;
  return image;
}

int Digit(char c) { return HexDigitValue(c); }

// Where the chip differs from the image (the board's memory as the judge); "" when it holds it.
std::string Difference(const vboard::SimChip& chip, const ChipDefinition& d, const MemoryImage& image,
                       bool checkId = true) {
  const int mask = WordMask(d);
  char text[96];
  for (int a = 0; a < d.ROMsize; ++a) {
    const auto at = static_cast<size_t>(a);
    const int want = (at < image.RomWords.size() ? image.RomWords[at] : d.ROMblank) & mask;
    int have;
    if (d.CALword && a == d.ROMsize - 1)
      have = chip.calibration & mask;
    else
      have = at < chip.rom.size() ? chip.rom[at] & mask : -1;
    if (have != want) {
      std::snprintf(text, sizeof text, "ROM %04X: %04X, image %04X", a, have, want);
      return text;
    }
  }
  for (int e = 0; e < d.EEPROMsize; ++e) {
    const auto at = static_cast<size_t>(e);
    const int want = at < image.EepromBytes.size() ? image.EepromBytes[at] : 0xFF;
    const int have = at < chip.eeprom.size() ? chip.eeprom[at] : -1;
    if (have != want) {
      std::snprintf(text, sizeof text, "EEPROM %04X: %02X, image %02X", e, have, want);
      return text;
    }
  }
  if (d.ROMsize == 0) return "";
  for (size_t i = 0; checkId && i < image.IdDigits.size() && i < 8; ++i)
    if ((chip.id[i] & 0x0F) != Digit(image.IdDigits[i])) return "ID digit " + std::to_string(i);
  const int configMask = d.is16Bit() ? 0xFFFF : d.ROMblank;
  for (int k = 1; k <= d.FuseCount && k <= 7; ++k) {
    const int have = chip.config[static_cast<size_t>(k - 1)] & configMask;
    const int want = image.FuseWords[static_cast<size_t>(k)] & configMask;
    if (have != want) {
      std::snprintf(text, sizeof text, "config %d: %04X, image %04X", k, have, want);
      return text;
    }
  }
  return "";
}

struct SoakListener : EngineListener {
  void engineStatus(const std::string&, bool) override {}
  void engineProgressMax(int) override {}
  void engineProgress(int) override {}
  // As a production run with --yes: every question answered Yes.
  void engineQuestion(const Question& q) override { engine->answer(q.buttons == MsgButtons::Ok ? MsgAnswer::Ok : MsgAnswer::Yes); }
  void engineBusy() override {}
  void engineIdle(bool) override {}
  void engineOutcome(const Outcome& o) override { outcomes.push_back(o); }
  Engine* engine = nullptr;
  std::vector<Outcome> outcomes;
};

struct Tally {
  int runs = 0, metNoise = 0, done = 0, failed = 0, falsePasses = 0, hangs = 0, badExit = 0;
  void Print(const std::string& what) const {
    std::cout << what << ": " << runs << " runs, " << metNoise << " met noise, " << done << " done, " << failed
              << " failed, " << falsePasses << " false passes, " << hangs << " hangs, " << badExit
              << " other exit codes\n";
  }
};

// One program run on a fresh blank chip; the board connected before the noise starts.
enum class Line { Noisy, Lossy };

void SoakRun(const ChipDefinition& d, int calibration, bool verify, double p, uint64_t seed, Tally& t,
             size_t* bytes = nullptr, Line line = Line::Noisy) {
  LinkRig rig;
  SoakListener listener;
  Engine engine(rig.link, rig.clock, listener);
  listener.engine = &engine;
  EngineSettings s;
  s.boardModel = 1;
  s.verifyAfterProgram = verify;
  engine.setSettings(s);
  rig.board.Chip() = ErasedChip(d, calibration);
  rig.link.SetActive(true);
  engine.beginReset();
  ASSERT_TRUE(rig.run());
  ASSERT_EQ(listener.outcomes.size(), 1u);
  listener.outcomes.clear();

  MemoryImage image = PatternImage(d, calibration);
  if (p > 0 && line == Line::Noisy) rig.board.SetLineNoise(p, seed);
  if (p > 0 && line == Line::Lossy) rig.board.SetLineLoss(p, seed);
  ASSERT_TRUE(engine.beginProgram(d, d.ChipName, image));
  ++t.runs;
  // No run waits for anything but the board: with the noise it ends by itself.
  const bool ended = rig.run(10 * 60'000);
  if (rig.board.LineFlips() > 0) ++t.metNoise;
  if (!ended || listener.outcomes.empty()) {
    ++t.hangs;
    ADD_FAILURE() << d.ChipName << " seed " << seed << ": no end\n" << rig.transcript();
    return;
  }
  const Outcome& o = listener.outcomes.front();
  const int exit = ExitCodeFor(o.kind);
  if (exit != 0 && exit != 1 && exit != 3) ++t.badExit;
  if (bytes) *bytes = o.bytesSent + o.bytesReceived;
  if (o.kind != OutcomeKind::Done) {
    ++t.failed;
    return;
  }
  ++t.done;
  const std::string diff = Difference(rig.board.Chip(), d, image);
  if (!diff.empty()) {
    ++t.falsePasses;
    if (verify) ADD_FAILURE() << d.ChipName << " seed " << seed << ": done, yet " << diff;
  } else if (verify) {
    EXPECT_TRUE(o.verified) << d.ChipName << " seed " << seed;
  }
}

// BURNWELL_SOAK_RUNS=N runs N per chip and mode instead (a longer search by hand).
const int kRunsPerChip = [] {
  const char* runs = std::getenv("BURNWELL_SOAK_RUNS");
  return runs && std::atoi(runs) > 0 ? std::atoi(runs) : 24;
}();

TEST(NoiseSoak, NoFalsePassInProcess) {
  Tally all, off;
  for (const SoakChip& k : kChips) {
    SCOPED_TRACE(k.name);
    const ChipDefinition d = ShippedChipDefinition(k.name);
    // A noise level at which a run meets two flips on average.
    Tally clean;
    size_t bytes = 0;
    SoakRun(d, k.calibration, true, 0, 0, clean, &bytes);
    ASSERT_EQ(clean.done, 1) << "the clean run";
    ASSERT_GT(bytes, 0u);
    const double p = 2.0 / static_cast<double>(bytes);
    Tally chip;
    for (int i = 0; i < kRunsPerChip; ++i) SoakRun(d, k.calibration, true, p, 1000 + static_cast<uint64_t>(i), chip);
    chip.Print(std::string(k.name) + " (p " + std::to_string(p) + ")");
    // The same seeds without the read-back, to show what it catches.
    Tally without;
    for (int i = 0; i < kRunsPerChip; ++i)
      SoakRun(d, k.calibration, false, p, 1000 + static_cast<uint64_t>(i), without);
    without.Print(std::string(k.name) + " without the read-back");
    for (Tally* t : {&all}) {
      t->runs += chip.runs, t->metNoise += chip.metNoise, t->done += chip.done, t->failed += chip.failed;
      t->falsePasses += chip.falsePasses, t->hangs += chip.hangs, t->badExit += chip.badExit;
    }
    off.runs += without.runs, off.metNoise += without.metNoise, off.done += without.done, off.failed += without.failed;
    off.falsePasses += without.falsePasses, off.hangs += without.hangs;
    EXPECT_GT(chip.metNoise * 2, chip.runs) << "most runs meet noise";
  }
  all.Print("all chips");
  off.Print("all chips without the read-back");
  EXPECT_EQ(all.falsePasses, 0);
  EXPECT_EQ(all.hangs, 0);
  EXPECT_EQ(all.badExit, 0);
  RecordProperty("runs", all.runs);
  RecordProperty("met_noise", all.metNoise);
  RecordProperty("done", all.done);
  RecordProperty("false_passes", all.falsePasses);
  RecordProperty("hangs", all.hangs);
}

// Bytes lost rather than changed (an overrun, a framing error): replies cut
// short, blocks that never arrive. The same verdict.
TEST(NoiseSoak, NoFalsePassOnALossyLine) {
  Tally all;
  for (const SoakChip& k : kChips) {
    SCOPED_TRACE(k.name);
    const ChipDefinition d = ShippedChipDefinition(k.name);
    Tally clean;
    size_t bytes = 0;
    SoakRun(d, k.calibration, true, 0, 0, clean, &bytes);
    ASSERT_EQ(clean.done, 1) << "the clean run";
    const double p = 2.0 / static_cast<double>(bytes);
    Tally chip;
    for (int i = 0; i < kRunsPerChip; ++i)
      SoakRun(d, k.calibration, true, p, 3000 + static_cast<uint64_t>(i), chip, nullptr, Line::Lossy);
    chip.Print(std::string(k.name) + " lossy (p " + std::to_string(p) + ")");
    all.runs += chip.runs, all.metNoise += chip.metNoise, all.done += chip.done, all.failed += chip.failed;
    all.falsePasses += chip.falsePasses, all.hangs += chip.hangs, all.badExit += chip.badExit;
  }
  all.Print("all chips, lossy line");
  EXPECT_EQ(all.falsePasses, 0);
  EXPECT_EQ(all.hangs, 0);
  EXPECT_EQ(all.badExit, 0);
}

#if defined(BURNWELL_CLI_PATH) && defined(BURNWELL_BOARDSIM_PATH)
// The same against burnwell-boardsim on a pseudo-terminal, through
// burnwell-cli as a user runs it; the board's memory, saved by its console,
// is the judge. Real time: fewer runs, on the smaller chips.
TEST(NoiseSoak, NoFalsePassOnAPseudoTerminal) {
  struct PtyChip {
    const char* name;
    int calibration;
    double p;
  };
  const PtyChip chips[] = {{"12F508", 0x0C5A, 6e-4}, {"16F628A", -1, 2e-4}, {"12F675", 0x3480, 4e-4}, {"18F452", -1, 3e-5}};
  constexpr int kRuns = 4;
  CliRunner cli;
  BoardSimProcess sim(BURNWELL_BOARDSIM_PATH, {});
  ASSERT_TRUE(sim.started());
  const std::string pty = sim.ReadLine();
  ASSERT_EQ(pty.rfind("/dev/", 0), 0u) << pty;
  sim.ReadLine();  // the banner
  Tally all;
  int flipsSoFar = 0;
  for (const PtyChip& k : chips) {
    SCOPED_TRACE(k.name);
    const ChipDefinition d = ShippedChipDefinition(k.name);
    const MemoryImage image = PatternImage(d, k.calibration);
    // The image as a HEX file for the command line.
    {
      std::vector<std::string> lines;
      ASSERT_TRUE(BuildHexLines(image, d, lines));
      std::ofstream out(cli.home.file("soak.hex"));
      for (const auto& line : lines) out << line << "\r\n";
    }
    for (int i = 0; i < kRuns; ++i) {
      char cmd[96];
      if (k.calibration >= 0)
        std::snprintf(cmd, sizeof cmd, "chip cal %04X %04X 0", k.calibration, d.ChipID == 0xFFFF ? 0 : d.ChipID);
      else
        std::snprintf(cmd, sizeof cmd, "chip blank %04X 0", d.ChipID == 0xFFFF ? 0 : d.ChipID);
      ASSERT_TRUE(sim.Command(cmd));
      ASSERT_EQ(sim.ReadLine(), "ok");
      ASSERT_TRUE(sim.Command("noise " + std::to_string(k.p) + " " + std::to_string(2000 + i)));
      ASSERT_EQ(sim.ReadLine(), "ok");
      const CliResult r =
          cli.Run("--port '" + pty + "' --chip " + k.name + " --yes program " + cli.Quoted("soak.hex"), true);
      ASSERT_TRUE(sim.Command("noise off"));
      ASSERT_EQ(sim.ReadLine(), "ok");
      ++all.runs;
      ASSERT_TRUE(sim.Command("status"));
      const std::string status = sim.ReadLine();
      const size_t flips = status.find(" line flips");
      ASSERT_NE(flips, std::string::npos) << status;
      const int total = std::stoi(status.substr(status.rfind(", ", flips) + 2));
      if (total > flipsSoFar) ++all.metNoise;
      flipsSoFar = total;
      if (r.exitCode != 0 && r.exitCode != 1 && r.exitCode != 3) {
        ++all.badExit;
        ADD_FAILURE() << k.name << " run " << i << ": exit " << r.exitCode << "\n" << r.out;
        continue;
      }
      if (r.exitCode != 0) {
        ++all.failed;
        continue;
      }
      ++all.done;
      ASSERT_TRUE(sim.Command("save " + cli.home.file("chip.state")));
      ASSERT_EQ(sim.ReadLine(), "ok");
      std::ifstream in(cli.home.file("chip.state"));
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      vboard::SimChip chip;
      std::string error;
      ASSERT_TRUE(vboard::ParseChipState(text, chip, error)) << error;
      MemoryImage programmed = image;
      // The calibration word is the chip's own (insert style), as programmed.
      if (d.CALword && k.calibration >= 0) programmed.RomWords.back() = static_cast<uint16_t>(k.calibration);
      if (d.BandGap) programmed.FuseWords[1] = (programmed.FuseWords[1] & 0x0FFF) | 0x3000;  // a new chip's bits
      // A 12-bit chip's ID words are not in its HEX file unless they follow program memory.
      const std::string diff = Difference(chip, d, programmed, !d.is12Bit() || d.IDafterROM);
      if (!diff.empty()) {
        ++all.falsePasses;
        ADD_FAILURE() << k.name << " run " << i << ": done, yet " << diff;
      }
    }
  }
  all.Print("burnwell-boardsim on a pseudo-terminal");
  EXPECT_EQ(all.falsePasses, 0);
  EXPECT_EQ(all.badExit, 0);
}
#endif

}  // namespace
}  // namespace burnwell::testing

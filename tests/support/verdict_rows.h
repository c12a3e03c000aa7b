#pragma once
// The verdict table's rows: a board command, the chip in the socket, a fault
// of the board, and how every front must judge the run. One table for every
// front: the gang run (tests/session/verdict_table_test.cpp), burnwell-cli's
// board host on one board and the Production window's presenter
// (tests/app/verdict_fronts_test.cpp). The test program defines
// BURNWELL_CHIPINFO as the shipped chip file's path.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/hex_text.h"
#include "chips/chip_catalogue.h"
#include "image/memory_image.h"
#include "session/gang_run.h"
#include "session/verdict.h"
#include "tests/support/gang_rig.h"
#include "tests/support/sim_chip.h"

namespace burnwell {
inline void PrintTo(const Verdict& v, std::ostream* os) {
  *os << (v.passed ? "passed" : "failed") << ", exit " << v.exitCode;
}
}  // namespace burnwell

namespace burnwell::testing::verdict {

// The table's chip: the shipped 16F628A's record given a factory calibration
// word in its last program word (a mid-range flash chip with EEPROM), as
// chip file lines for a front that reads its chip file.
inline std::vector<std::string> ChipFileLines() {
  std::ifstream in(BURNWELL_CHIPINFO);
  std::vector<std::string> lines;
  bool inRecord = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("CHIPNAME=", 0) == 0) inRecord = line == "CHIPNAME=16F628A";
    if (!inRecord) continue;
    if (line == "CALWORD=N") line = "CALWORD=Y";
    lines.push_back(line);
  }
  EXPECT_FALSE(lines.empty()) << "no 16F628A in " << BURNWELL_CHIPINFO;
  return lines;
}

inline void WriteChipFile(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  for (const std::string& line : ChipFileLines()) out << line << "\r\n";
}

// The chip as selection leaves it.
inline ChipDefinition Chip() {
  ChipCatalogue catalogue;
  const ChipListResult list = catalogue.Load(ChipFileLines(), 1);
  const int index = ChipCatalogue::IndexOf(list.names, "16F628A");
  EXPECT_GE(index, 0);
  EXPECT_TRUE(catalogue.Select(index, "16F628A"));
  EXPECT_TRUE(catalogue.Chip.CALword);
  return catalogue.Chip;
}

inline constexpr uint16_t kFactoryCalibration = 0x3480;  // RETLW 0x80

inline vboard::SimChip FactoryChip(const ChipDefinition& d) { return ErasedChip(d, kFactoryCalibration); }

inline MemoryImage PatternImage(const ChipDefinition& d) {
  MemoryImage image;
  ResetImageData(image, d, true, true);
  for (size_t a = 0; a + 1 < image.RomWords.size(); ++a)
    image.RomWords[a] = static_cast<uint16_t>((a * 0x9E37u + 0x1235u) & 0x3FFEu);
  image.RomWords.back() = kFactoryCalibration;
  for (size_t e = 0; e < image.EepromBytes.size(); ++e) image.EepromBytes[e] = static_cast<uint8_t>(e * 7 + 1);
  image.IdDigits = "1A2B";
  image.FuseWords[1] = 0x3F31;
  image.FileNames = {"a.hex"};
  const ImageExtents ext = ComputeProgrammingExtents(image, d);
  image.RomExtent = ext.rom;
  image.EepromExtent = ext.eeprom;
  return image;
}

// The chip as a program run with the image leaves it.
inline vboard::SimChip ProgrammedChip(const ChipDefinition& d, const MemoryImage& image) {
  vboard::SimChip chip = FactoryChip(d);
  for (size_t a = 0; a < image.RomWords.size(); ++a) chip.SetRom(a, image.RomWords[a]);
  for (size_t e = 0; e < image.EepromBytes.size(); ++e) chip.SetEeprom(e, image.EepromBytes[e]);
  for (size_t i = 0; i < 4; ++i) chip.id[i] = static_cast<uint8_t>(HexDigitValue(image.IdDigits[i]));
  chip.config[0] = static_cast<uint16_t>(image.FuseWords[1]);
  return chip;
}

enum class Socket { Empty, Factory, Programmed };
enum class Fault { None, NakDuringRom, FlipOnRead, Silence, PulledPort, OtherModel };

// How a front judges a run.
struct Judged {
  OutcomeKind kind;
  bool passed;
  int exitCode;
};

struct Row {
  const char* name;
  MultiOperation command;
  Socket socket;
  Fault fault;
  bool agreed;  // --yes, "Answer Yes"
  OutcomeKind kind;
  bool passed;
  int exitCode;
  // burnwell-cli on one board, where it judges otherwise: alone on its port
  // it takes the model the board reports (as the window does) and goes on,
  // where the boards of a run must all be the model asked for.
  std::optional<Judged> oneBoard = std::nullopt;

  Judged judged() const { return {kind, passed, exitCode}; }
  Judged judgedOnOneBoard() const { return oneBoard.value_or(judged()); }
};

inline std::string RowName(const ::testing::TestParamInfo<Row>& info) { return info.param.name; }
inline void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

inline int BoardModelOf(const Row& row) { return row.fault == Fault::OtherModel ? 3 : 1; }

// A board of the row: the chip in its socket and its fault.
inline void SetUpBoard(GangBoard& r, const Row& row, const ChipDefinition& chip, const MemoryImage& image) {
  switch (row.socket) {
    case Socket::Empty: r.board.Chip() = ErasedChip(chip); break;
    case Socket::Factory: r.board.Chip() = FactoryChip(chip); break;
    case Socket::Programmed: r.board.Chip() = ProgrammedChip(chip, image); break;
  }
  if (row.fault == Fault::NakDuringRom) r.board.FailProgramAt(0x40);
  if (row.fault == Fault::FlipOnRead) r.board.FlipRomWordOnRead(0x10);
  if (row.fault == Fault::Silence) r.board.SilenceFrom(0x03, 1);  // the chip's parameters: every command sends them
}

// For the loop of a run (GangRig::runUntil's `during`): pulls `board`'s cable
// once its programming is under way (the chip holds the image's word 0x100),
// when the row pulls it; nothing otherwise.
inline std::function<void()> PullWhenUnderWay(const Row& row, const std::function<GangBoard*()>& board,
                                              const MemoryImage& image) {
  if (row.fault != Fault::PulledPort) return {};
  return [board, &image, pulled = false]() mutable {
    GangBoard* b = board();
    if (!pulled && b && b->board.Chip().rom.size() > 0x100 && b->board.Chip().rom[0x100] == image.RomWords[0x100]) {
      b->link.PullCable();
      pulled = true;
    }
  };
}

using M = MultiOperation;
using K = OutcomeKind;

inline const std::vector<Row> kRows = {
    Row{"ProgramDone", M::Program, Socket::Empty, Fault::None, false, K::Done, true, 0},
    Row{"ProgramOverFactoryChipWithoutYes", M::Program, Socket::Factory, Fault::None, false, K::Done, true, 0},
    Row{"ProgramNotBlankWithoutYes", M::Program, Socket::Programmed, Fault::None, false, K::Declined, false, 1},
    Row{"ProgramNotBlankWithYes", M::Program, Socket::Programmed, Fault::None, true, K::Done, true, 0},
    Row{"ProgramWordFails", M::Program, Socket::Empty, Fault::NakDuringRom, true, K::Mismatch, false, 1},
    Row{"ProgramPortPulled", M::Program, Socket::Empty, Fault::PulledPort, true, K::PortError, false, 3},
    Row{"ProgramOtherModel", M::Program, Socket::Empty, Fault::OtherModel, true, K::WrongModel, false, 3,
        Judged{K::Done, true, 0}},
    Row{"ProgramSilence", M::Program, Socket::Empty, Fault::Silence, true, K::NoResponse, false, 3},
    Row{"VerifyDone", M::Verify, Socket::Programmed, Fault::None, false, K::Done, true, 0},
    Row{"VerifyMismatch", M::Verify, Socket::Programmed, Fault::FlipOnRead, false, K::Mismatch, false, 1},
    Row{"VerifyBlankChip", M::Verify, Socket::Empty, Fault::None, false, K::Mismatch, false, 1},
    Row{"ReadDone", M::Read, Socket::Programmed, Fault::None, false, K::Done, true, 0},
    Row{"ReadSilence", M::Read, Socket::Programmed, Fault::Silence, false, K::NoResponse, false, 3},
    Row{"BlankOnEmptyChip", M::BlankCheck, Socket::Empty, Fault::None, false, K::Done, true, 0},
    Row{"BlankOnFreshCalibrationChip", M::BlankCheck, Socket::Factory, Fault::None, false, K::Done, true, 0},
    Row{"BlankOnProgrammedChip", M::BlankCheck, Socket::Programmed, Fault::None, false, K::Done, false, 1},
    Row{"BlankSilence", M::BlankCheck, Socket::Empty, Fault::Silence, false, K::NoResponse, false, 3},
    Row{"EraseDone", M::Erase, Socket::Programmed, Fault::None, true, K::Done, true, 0},
    Row{"EraseOtherModel", M::Erase, Socket::Programmed, Fault::OtherModel, true, K::WrongModel, false, 3,
        Judged{K::Done, true, 0}},
    Row{"ChipIdDone", M::ChipId, Socket::Empty, Fault::None, false, K::Done, true, 0},
    Row{"ChipIdSilence", M::ChipId, Socket::Empty, Fault::Silence, false, K::NoResponse, false, 3},
};

}  // namespace burnwell::testing::verdict

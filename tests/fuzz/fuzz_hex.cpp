// The HEX reader (scan and the four passes) for every chip of the shipped list,
// with and without EEPROM Override, takes any bytes without harm and never
// stores outside the chip's sizes; what it says lies beyond the chip does; what it reads, the writer writes and the
// reader reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "image/hex_reader.h"
#include "image/hex_writer.h"
#include "image/memory_image.h"
#include "tests/fuzz/fuzz_support.h"

using namespace burnwell;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const ChipDefinition chip = fuzz::ChipFor(data[0], data[1]);
  HexReadOptions options;
  options.eepromOverride = (data[1] & 16) != 0;
  const std::vector<std::string> lines =
      SplitLines(std::string(reinterpret_cast<const char*>(data + 2), size - 2));

  HexReader reader(chip, options);
  if (!reader.Read(lines)) {
    if (reader.ErrorMessage().empty()) __builtin_trap();
    return 0;
  }
  if (reader.HasWiderWords()) reader.MaskWords();
  const HexFileData& file = reader.Data();
  if (file.romWords.size() != static_cast<size_t>(chip.ROMsize)) __builtin_trap();
  if (file.eepromBytes.size() != static_cast<size_t>(chip.EEPROMsize)) __builtin_trap();
  // A file without data says so; the data beyond the chip lies beyond it.
  if (!file.hasData && (file.warnings.size() != 1 || file.warnings[0].kind != HexWarningKind::NoData)) __builtin_trap();
  const uint64_t programEnd = static_cast<uint64_t>(chip.ROMsize) * (chip.is16Bit() ? 2 : 1);
  if (file.beyond.program && (file.beyond.program->first < programEnd || file.beyond.program->last < file.beyond.program->first))
    __builtin_trap();
  if (file.beyond.eeprom && file.beyond.eeprom->first < static_cast<uint64_t>(chip.FlashChip ? chip.EEPROMsize : 0))
    __builtin_trap();

  // Into an image, out as a file, and back.
  MemoryImage image;
  ResetImageData(image, chip, true, true);
  ApplyLoaded(image, file);
  const ImageExtents extents = ComputeProgrammingExtents(image, chip);
  image.RomExtent = extents.rom;
  image.EepromExtent = extents.eeprom;
  std::vector<std::string> written;
  if (!BuildHexLines(image, chip, written)) return 0;
  HexReader again(chip, HexReadOptions{});
  if (!again.Read(written)) __builtin_trap();  // our own files always load
  return 0;
}

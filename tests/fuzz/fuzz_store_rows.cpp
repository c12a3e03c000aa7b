// The reader of the rows a serial store hands back (rows another station or
// a hand edit wrote) takes any fields without harm: a lot, a number's row or
// a record it passes is sound, and one it refuses says why. The fields are
// the input's lines; the first byte picks the lot's place.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/sqtp.h"
#include "store/serial_store.h"

using namespace burnwell;

namespace {

bool IsHex(const std::string& text, size_t length) {
  if (text.size() != length) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const SerialArea areas[] = {SerialArea::Rom, SerialArea::Eeprom, SerialArea::Id};
  const SerialPlace place{areas[data[0] % 3], static_cast<uint32_t>(data[0] >> 2), 1 + (data[0] >> 5)};
  std::vector<std::string> f(18);
  size_t k = 0;
  for (size_t i = 1; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\n' && k + 1 < f.size()) ++k;
    else f[k] += c;
  }
  std::string error;

  SerialRow row;
  if (CheckSerialRow({f[0], f[1], f[2], f[3]}, place, row, error)) {
    if (row.index < 0 || static_cast<int>(row.units.size()) != place.units) __builtin_trap();
    if (row.units.size() <= 8 && DecodeSerial(row.units, place.area) != row.number) __builtin_trap();
    if (!SerialStateFromName(SerialStateName(row.state))) __builtin_trap();
    SerialUnits again;
    if (!ParseUnitsText(UnitsText(row.units), again) || again != row.units) __builtin_trap();
  } else if (error.empty()) {
    __builtin_trap();
  }

  error.clear();
  LotInfo lot;
  if (CheckLotInfo({f[0], f[1], f[2], f[3], f[4], f[5]}, lot, error)) {
    if (lot.name.empty() || lot.place.units < 1 || lot.place.units > 255) __builtin_trap();
    // A ROM lot read without a chip means the same words for any 14-bit chip it fits.
    if (lot.chip == kAnyChip14 && lot.place.area == SerialArea::Rom) {
      ChipDefinition chip;
      chip.ChipName = "16F628A";
      chip.ROMblank = 0x3FFF;
      chip.ROMsize = 2048;
      chip.EEPROMsize = 128;
      std::string a, b;
      if (PlaceReadsTheSame(lot.place, lot.chip, chip, a) != PlaceFitsChip(lot.place, chip, b)) __builtin_trap();
    }
  } else if (error.empty()) {
    __builtin_trap();
  }

  error.clear();
  RawRecordRow raw{f[0], f[1], f[2],  f[3],  f[4],  f[5],  f[6],  f[7],  f[8],
                   f[9], f[10], f[11], f[12], f[13], f[14], f[15], f[16], f[17]};
  ChipRecord record;
  if (CheckRecordRow(raw, record, error)) {
    if (record.id < 1 || record.index < 0 || record.durationMs < 0 || record.outcome.empty()) __builtin_trap();
    if (!record.checksum.empty() && !IsHex(record.checksum, 4)) __builtin_trap();
    if (!record.baseSha256.empty() && !IsHex(record.baseSha256, 64)) __builtin_trap();
  } else if (error.empty()) {
    __builtin_trap();
  }
  return 0;
}

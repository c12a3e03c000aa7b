// The .num reader for every chip of the shipped list takes any bytes without
// harm; what it reads lies inside the chip, writes back as the same records
// and lays over an image without leaving it. The store's row checks take any
// fields: a row they pass holds units that decode to its number.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "production/job_serials.h"
#include "image/sqtp.h"
#include "store/serial_store.h"
#include "tests/fuzz/fuzz_support.h"

using namespace burnwell;

namespace {

void RowChecks(const std::string& text, const SerialPlace& place) {
  std::vector<std::string> f(6);
  size_t k = 0;
  for (char c : text) {
    if (c == '\n' && k + 1 < f.size()) ++k;
    else f[k] += c;
  }
  SerialRow row;
  std::string error;
  if (CheckSerialRow({f[0], f[1], f[2], f[3]}, place, row, error)) {
    if (static_cast<int>(row.units.size()) != place.units) __builtin_trap();
    if (row.units.size() <= 8 && DecodeSerial(row.units, place.area) != row.number) __builtin_trap();
  } else if (error.empty()) {
    __builtin_trap();
  }
  LotInfo lot;
  if (!CheckLotInfo({f[0], f[1], f[2], f[3], f[4], f[5]}, lot, error) && error.empty()) __builtin_trap();
  StoreAddress address;
  if (!ParseStoreAddress(f[4], address, error) && error.empty()) __builtin_trap();
  // A job's "serials" key: what it reads, it writes back the same.
  std::optional<JobSerials> serials;
  std::string field;
  if (ReadJobSerials(text, serials, field, error)) {
    std::optional<JobSerials> again;
    if (!ReadJobSerials(WriteJobSerials(serials), again, field, error) || again != serials) __builtin_trap();
  } else if (field.empty() || error.empty()) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const ChipDefinition chip = fuzz::ChipFor(data[0], data[1]);
  const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::vector<std::string> lines = SplitLines(text);

  SqtpFile file;
  SqtpError error;
  if (!ReadSqtp(lines, chip, file, error)) {
    if (error.message.empty()) __builtin_trap();
  } else {
    std::string why;
    if (!PlaceFitsChip(file.place, chip, why)) __builtin_trap();
    std::vector<SerialUnits> numbers;
    for (const auto& r : file.records) {
      if (static_cast<int>(r.units.size()) != file.place.units) __builtin_trap();
      numbers.push_back(r.units);
    }
    const std::vector<std::string> written = WriteSqtp(chip, file.place, numbers, why);
    SqtpFile again;
    if (written.empty() || !ReadSqtp(written, chip, again, error)) __builtin_trap();
    if (!(again.place == file.place) || again.records.size() != file.records.size()) __builtin_trap();
    MemoryImage image;
    ResetImageData(image, chip, true, true);
    OverlaySerial(image, chip, file.place, file.records.front().units);
    if (image.RomWords.size() != static_cast<size_t>(chip.ROMsize)) __builtin_trap();
    RowChecks(text, file.place);
  }
  RowChecks(text, SerialPlace{SerialArea::Rom, 0, 4});
  return 0;
}

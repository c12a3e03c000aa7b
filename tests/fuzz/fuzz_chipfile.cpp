// The chip file check, filter, names and the reading of every listed record
// take any bytes without harm.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/file_io.h"
#include "chips/chip_definition.h"
#include "chips/chip_describe.h"
#include "chips/chip_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int model = data[0] % 6;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string name;
  const burnwell::ChipListResult list = burnwell::CheckChipList(burnwell::SplitLines(text), model, name);
  if (!list.ok) {
    if (list.error.empty()) __builtin_trap();
    return 0;
  }
  if (list.names.empty()) __builtin_trap();
  for (size_t i = 0; i < list.names.size(); ++i) {
    auto chip = burnwell::ExtractChipInfo(list.lines, static_cast<int>(i), list.names[i]);
    if (!chip) __builtin_trap();  // every listed entry has its record
    burnwell::DeriveChipFields(*chip);
    if (chip->FuseCount != 1 && chip->FuseCount != 2 && chip->FuseCount != 7) __builtin_trap();
    (void)burnwell::DescribeChip(*chip, model);
  }
  return 0;
}

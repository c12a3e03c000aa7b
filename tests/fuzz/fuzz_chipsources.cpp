// The chip sources reader takes any bytes without harm: refused text says
// why, accepted text gives rows of the header's width with unique chip names.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "chips/chip_sources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const burnwell::ChipSourcesResult r = burnwell::ParseChipSources(text);
  if (!r.ok) {
    if (r.error.empty() || !r.rows.empty()) __builtin_trap();
    return 0;
  }
  std::set<std::string> chips;
  for (const auto& row : r.rows) {
    if (row.fields.empty() || row.fields.size() != r.rows.front().fields.size()) __builtin_trap();
    if (row.chip().empty() || !chips.insert(row.chip()).second) __builtin_trap();
    if (burnwell::FindChipSources(r.rows, row.chip()) != &row) __builtin_trap();
  }
  return 0;
}

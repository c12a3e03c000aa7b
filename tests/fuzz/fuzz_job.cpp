// The production job reader takes any bytes without harm; what it accepts
// writes out and reads back as the same job.
#include <cstddef>
#include <cstdint>
#include <string>

#include "production/production_job.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const burnwell::JobReadResult read = burnwell::ReadProductionJob(text);
  if (!read.job) {
    if (read.error.empty()) __builtin_trap();
    return 0;
  }
  const std::string written = burnwell::WriteProductionJob(*read.job);
  const burnwell::JobReadResult again = burnwell::ReadProductionJob(written);
  if (!again.job) __builtin_trap();
  if (burnwell::WriteProductionJob(*again.job) != written) __builtin_trap();
  return 0;
}

// The checksum rule reader takes any bytes without harm, and whatever it
// accepts can be applied to any chip's image.
#include <cstddef>
#include <cstdint>
#include <string>

#include "chips/chip_definition.h"
#include "image/image_checksum.h"
#include "image/memory_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto rules = burnwell::ReadChecksumRules(text, error);
  if (!rules) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  const int cores[] = {burnwell::BIT14_A, burnwell::BIT16_A, burnwell::BIT12_A};
  for (int core : cores) {
    burnwell::ChipDefinition chip;
    chip.CoreType = core;
    chip.ROMsize = 0x800;
    chip.FuseCount = core == burnwell::BIT16_A ? 7 : 2;
    burnwell::DeriveChipFields(chip);
    burnwell::MemoryImage image;
    burnwell::ResetImageData(image, chip, true, true);
    for (const auto& rule : rules->chips) {
      if (rule.document.empty() || rule.cases.empty()) __builtin_trap();
      const auto sum = burnwell::ComputeImageChecksum(image, chip, &rule);
      (void)burnwell::ChecksumText(sum, rule.chip);
    }
  }
  return 0;
}

#include "image/image_dump.h"

#include <algorithm>

#include "chips/chip_definition.h"
#include "image/code_view.h"
#include "base/hex_text.h"

namespace burnwell {

namespace {

int FuseWordCount(const ChipDefinition& chip) { return std::clamp(chip.FuseCount, 0, kMaxFuseWords); }

template <typename Seq>
void AppendArray(std::string& out, const Seq& values) {
  out += '[';
  bool first = true;
  for (const auto v : values) {
    if (!first) out += ',';
    first = false;
    out += std::to_string(static_cast<int>(v));
  }
  out += ']';
}

}  // namespace

std::vector<std::string> DumpTextLines(const MemoryImage& image, const ChipDefinition& chip) {
  std::vector<std::string> lines = BuildCodeViewLines(image, chip);
  lines.push_back("ID=" + image.IdDigits);
  for (int i = 1; i <= FuseWordCount(chip); ++i)
    lines.push_back("FUSE" + std::to_string(i) + "=" + HexN(static_cast<unsigned>(image.FuseWords[static_cast<size_t>(i)]) & 0xFFFF, 4));
  return lines;
}

std::string DumpJson(const MemoryImage& image, const ChipDefinition& chip) {
  const ImageExtents ext = ComputeProgrammingExtents(image, chip);
  std::string out;
  out.reserve(image.RomWords.size() * 6 + image.EepromBytes.size() * 4 + 256);
  out += "{\"chip\": " + JsonString(chip.ChipName);
  out += ", \"rom\": ";
  AppendArray(out, image.RomWords);
  out += ", \"eeprom\": ";
  AppendArray(out, image.EepromBytes);
  out += ", \"id\": " + JsonString(image.IdDigits);
  out += ", \"fuses\": ";
  std::vector<int> fuses;
  for (int i = 1; i <= FuseWordCount(chip); ++i) fuses.push_back(image.FuseWords[static_cast<size_t>(i)]);
  AppendArray(out, fuses);
  out += ", \"rom_extent\": " + std::to_string(ext.rom);
  out += ", \"eeprom_extent\": " + std::to_string(ext.eeprom);
  out += "}";
  return out;
}

}  // namespace burnwell

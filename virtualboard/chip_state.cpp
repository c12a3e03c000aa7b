#include "virtualboard/chip_state.h"

#include <cstdio>
#include <map>
#include <sstream>
#include <vector>

#include "base/hex_text.h"

namespace burnwell::vboard {

namespace {

constexpr const char* kHeader = "burnwell-virtual-chip 1";

template <typename T>
std::string Line(const char* key, const T& values, int digits) {
  std::string line = key;
  char hex[8];
  for (const auto v : values) {
    std::snprintf(hex, sizeof hex, " %0*X", digits, static_cast<unsigned>(v));
    line += hex;
  }
  return line + "\n";
}

bool Numbers(const std::string& rest, unsigned max, std::vector<unsigned>& out) {
  std::istringstream in(rest);
  std::string word;
  while (in >> word) {
    const auto v = HexDigitsValue(word, 4);
    if (!v || *v > max) return false;
    out.push_back(static_cast<unsigned>(*v));
  }
  return true;
}

}  // namespace

std::string ChipStateText(const SimChip& c) {
  std::string text = std::string(kHeader) + "\n";
  text += Line("device", std::vector<unsigned>{c.deviceId}, 4);
  text += Line("revision", std::vector<unsigned>{c.revision}, 2);
  text += Line("flash", std::vector<unsigned>{c.flash ? 1u : 0u}, 1);
  text += Line("calibration", std::vector<unsigned>{c.calibration}, 4);
  text += Line("config", c.config, 4);
  text += Line("config-erased", c.configErased, 4);
  text += Line("id", c.id, 2);
  text += Line("debug", c.debugVector, 2);
  text += Line("rom", c.rom, 4);
  text += Line("eeprom", c.eeprom, 2);
  return text;
}

bool ParseChipState(const std::string& text, SimChip& chip, std::string& error) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kHeader) {
    error = "not a virtual chip state (first line)";
    return false;
  }
  std::map<std::string, std::vector<unsigned>> fields;
  int number = 1;
  while (std::getline(in, line)) {
    ++number;
    const size_t space = line.find(' ');
    const std::string key = line.substr(0, space);
    std::vector<unsigned> values;
    if (!Numbers(space == std::string::npos ? "" : line.substr(space), 0xFFFF, values) || fields.count(key)) {
      error = "line " + std::to_string(number) + " is not readable";
      return false;
    }
    fields[key] = values;
  }
  const std::pair<const char*, size_t> sizes[] = {{"device", 1}, {"revision", 1}, {"flash", 1}, {"calibration", 1},
                                                  {"config", 7}, {"config-erased", 7}, {"id", 8}, {"debug", 4}};
  for (const auto& [key, size] : sizes) {
    const auto it = fields.find(key);
    if (it == fields.end() || it->second.size() != size) {
      error = std::string("the line \"") + key + "\" is missing or has the wrong length";
      return false;
    }
  }
  if (!fields.count("rom") || !fields.count("eeprom")) {
    error = "the rom or eeprom line is missing";
    return false;
  }
  for (const unsigned b : fields["eeprom"])
    if (b > 0xFF) {
      error = "an EEPROM byte is out of range";
      return false;
    }
  SimChip c;
  c.deviceId = static_cast<uint16_t>(fields["device"][0]);
  c.revision = static_cast<uint8_t>(fields["revision"][0]);
  c.flash = fields["flash"][0] != 0;
  c.calibration = static_cast<uint16_t>(fields["calibration"][0]);
  for (size_t k = 0; k < 7; ++k) {
    c.config[k] = static_cast<uint16_t>(fields["config"][k]);
    c.configErased[k] = static_cast<uint16_t>(fields["config-erased"][k]);
  }
  for (size_t k = 0; k < 8; ++k) c.id[k] = static_cast<uint8_t>(fields["id"][k]);
  for (size_t k = 0; k < 4; ++k) c.debugVector[k] = static_cast<uint8_t>(fields["debug"][k]);
  c.rom.assign(fields["rom"].begin(), fields["rom"].end());
  c.eeprom.assign(fields["eeprom"].begin(), fields["eeprom"].end());
  chip = c;
  return true;
}

}  // namespace burnwell::vboard

#pragma once
// Hand-written chip records for the tests: a valid record whose lines a case
// can replace, and helpers to join records into a file.
#include <string>
#include <vector>

namespace burnwell::testing {

struct RecordSpec {
  std::string name = "16F84A";
  std::string include = "Y";
  std::string socket = "18PIN";
  std::string flash = "Y";
  std::string power = "VCCVPP1";
  std::string core = "BIT14_A";
  std::string rom = "0400";
  std::string eeprom = "0040";
  std::string fuseBlank = "3FFF";
  std::string cal = "N";
  std::string bandgap = "N";
  std::string icspOnly = "N";
  std::string chipId = "0560";
  std::vector<std::string> lists = {
      "LIST1 FUSE1 \"WDT\" \"Enabled\"=3FFF \"Disabled\"=3FFB",
      "LIST2 FUSE1 \"Oscillator\" \"RC\"=3FFF \"HS\"=3FFE \"XT\"=3FFD \"LP\"=3FFC",
  };
};

inline std::vector<std::string> Record(const RecordSpec& r) {
  std::vector<std::string> lines = {
      "CHIPNAME=" + r.name,        "INCLUDE=" + r.include,   "SOCKETIMAGE=" + r.socket,
      "ERASEMODE=1",               "FLASHCHIP=" + r.flash,   "POWERSEQUENCE=" + r.power,
      "PROGRAMDELAY=10",           "PROGRAMTRIES=1",         "OVERPROGRAM=0",
      "CORETYPE=" + r.core,        "ROMSIZE=" + r.rom,       "EEPROMSIZE=" + r.eeprom,
      "FUSEBLANK=" + r.fuseBlank,  "CPWARN=N",               "CALWORD=" + r.cal,
      "BANDGAP=" + r.bandgap,      "ICSPONLY=" + r.icspOnly, "CHIPID=" + r.chipId,
  };
  lines.insert(lines.end(), r.lists.begin(), r.lists.end());
  return lines;
}

inline RecordSpec Named(const std::string& name) {
  RecordSpec r;
  r.name = name;
  return r;
}

// Records separated by one empty line each.
inline std::vector<std::string> File(const std::vector<RecordSpec>& records) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < records.size(); ++i) {
    if (i > 0) lines.emplace_back();
    const auto rec = Record(records[i]);
    lines.insert(lines.end(), rec.begin(), rec.end());
  }
  return lines;
}

inline std::string Joined(const std::vector<std::string>& lines, const std::string& eol = "\r\n") {
  std::string text;
  for (const auto& l : lines) text += l + eol;
  return text;
}

}  // namespace burnwell::testing

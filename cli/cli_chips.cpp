// burnwell-cli chips: the chip selector's entries for the board model;
// burnwell-cli --chip NAME chip: the selected chip's definition.
#include <string>
#include <vector>

#include "cli/cli.h"
#include "base/file_io.h"
#include "base/hex_text.h"
#include "chips/chip_describe.h"
#include "chips/chip_sources.h"
#include "image/image_dump.h"

namespace burnwell::cli {

namespace {

int RunChips(Session& s) {
  if (!s.opt.args.empty()) {
    s.err("chips takes no arguments");
    return kExitUsage;
  }
  const std::vector<std::string>& names = s.bench().chipNames();
  if (s.opt.json) {
    std::string list;
    for (const auto& n : names) list += (list.empty() ? "" : ", ") + JsonString(n);
    s.out("[" + list + "]");
    return kExitOk;
  }
  for (const auto& n : names) s.out(n);
  return kExitOk;
}

// The chip's row of the sources file (the user's copy, else the settings
// folder's, else the shipped one) as a JSON object of strings, or null when
// there is no such file or row.
std::string SourcesJson(Session& s, const std::string& chip) {
  std::string text;
  const std::string path = ProgramDataFile(s.bench().locations(), s.bench().files(), kChipSourcesFileName);
  if (!ReadWholeFile(path, text)) {
    s.err("the chip sources file " + path + " could not be read");
    return "null";
  }
  const ChipSourcesResult sources = ParseChipSources(text);
  if (!sources.ok) {
    s.err(path + ": " + sources.error);
    return "null";
  }
  const ChipSourceRow* row = FindChipSources(sources.rows, chip);
  if (!row) return "null";
  std::string fields;
  for (const auto& [column, value] : row->fields)
    fields += (fields.empty() ? "" : ", ") + JsonString(column) + ": " + JsonString(value);
  return "{" + fields + "}";
}

int RunChip(Session& s) {
  if (!s.opt.args.empty()) {
    s.err("chip takes no arguments");
    return kExitUsage;
  }
  const ChipBench& b = s.bench();
  const std::vector<std::string> lines = DescribeChip(b.chip(), b.settings.boardModel);
  if (!s.opt.json) {
    for (const auto& line : lines) s.out(line);
    return kExitOk;
  }
  // The same facts as one object: the key=value lines, then the lists.
  std::string fields;
  for (const auto& line : lines) {
    if (line.rfind("LIST", 0) == 0) break;
    const size_t eq = line.find('=');
    fields += (fields.empty() ? "" : ", ") + JsonString(line.substr(0, eq)) + ": " + JsonString(line.substr(eq + 1));
  }
  std::string lists;
  for (const auto& list : b.chip().Lists) {
    std::string options;
    for (const auto& entry : list.entries) {
      std::string name, value;
      SplitOptionEntry(entry, name, value);
      options += (options.empty() ? "" : ", ") + std::string("{\"name\": ") + JsonString(name) + ", \"value\": " + JsonString(value) +
                 "}";
    }
    lists += (lists.empty() ? "" : ", ") + std::string("{\"list\": ") + std::to_string(list.number) +
             ", \"fuse\": " + std::to_string(list.fuse) + ", \"name\": " + JsonString(list.name) + ", \"options\": [" +
             options + "]}";
  }
  s.out("{" + fields + ", \"lists\": [" + lists + "], \"sources\": " + SourcesJson(s, b.chip().ChipName) + "}");
  return kExitOk;
}

const Registration kChipsCommand{
    {"chips", "chips [--json]", "list the chips the chip file offers for the board model", RunChips, Needs::ChipFile}};
const Registration kChipCommand{
    {"chip", "--chip NAME chip [--json]", "show the chip's definition from the chip file", RunChip, Needs::Chip}};

}  // namespace

}  // namespace burnwell::cli

// burnwell-cli dump and convert: load HEX files as a file set and
// print the image (the code view, ID and fuse words, or JSON), or save it as
// the Save command does (INHX8M or INHX32 by the chip's family).
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/cli_json.h"
#include "base/json_writer.h"
#include "image/image_dump.h"

namespace burnwell::cli {

namespace {

int RunDump(Session& s) {
  if (s.opt.args.empty()) {
    s.err("dump needs at least one HEX file");
    return kExitUsage;
  }
  if (!s.loadFiles(s.opt.args)) return kExitUsage;
  const ChipBench& b = s.bench();
  const HexBeyond beyond = b.document().Beyond();
  if (beyond.any()) s.err("warning: " + MessageText(BeyondText(beyond, b.chip())));
  if (s.opt.json) {
    std::string json = DumpJson(b.image(), b.chip());
    const ImageChecksum sum = b.checksum();
    json.insert(json.size() - 1, ", \"checksum\": " + ChecksumJson(sum) + ", \"document\": " +
                                     (sum.ok() ? JsonString(sum.document) : std::string("null")) +
                                     ", \"checksum_source\": " + ChecksumSourceJson(sum) + ", \"beyond\": " +
                                     BeyondJson(beyond) + ", \"warnings\": " +
                                     JsonStringArray(b.document().WarningTexts()));
    s.out(json);
  } else {
    for (const auto& line : DumpTextLines(b.image(), b.chip())) s.out(line);
  }
  return kExitOk;
}

int RunConvert(Session& s) {
  if (s.opt.args.empty()) {
    s.err("convert needs at least one HEX file");
    return kExitUsage;
  }
  if (s.opt.output.empty()) {
    s.err("convert needs -o OUT.hex");
    return kExitUsage;
  }
  if (!s.loadFiles(s.opt.args)) return kExitUsage;
  return s.bench().save(s.opt.output) ? kExitOk : kExitFailed;
}

const Registration kDumpCommand{{"dump", "dump FILE... [--json]",
                                 "load HEX files (the first loaded, the others merged) and print the image", RunDump,
                                 Needs::Chip}};
const Registration kConvertCommand{{"convert", "convert FILE... -o OUT",
                                    "load HEX files and save the image as the Save command does", RunConvert,
                                    Needs::Chip}};

}  // namespace

}  // namespace burnwell::cli

// burnwell-cli checksum: the image checksum of HEX files for a chip, as the
// chip maker's tools show it, from the chip's rows of checksum-rules.csv (its
// programming guide's table, or the general rule), with that source.
#include <string>
#include <vector>

#include "cli/cli.h"
#include "image/image_dump.h"

namespace burnwell::cli {

namespace {

std::string JsonStrings(const std::vector<std::string>& texts) {
  std::string items;
  for (const auto& t : texts) items += (items.empty() ? "" : ", ") + JsonString(t);
  return "[" + items + "]";
}

int RunChecksum(Session& s) {
  if (s.opt.args.empty()) {
    s.err("checksum needs at least one HEX file");
    return kExitUsage;
  }
  const ChipBench& b = s.bench();
  if (!b.checksumRules().error.empty()) s.err(b.checksumRules().error);
  if (!s.loadFiles(s.opt.args)) return kExitUsage;
  const ImageChecksum sum = b.checksum();
  const std::string& chipName = b.chip().ChipName;
  if (s.opt.json) {
    std::string o = "{\"chip\": " + JsonString(chipName);
    o += ", \"files\": " + JsonStrings(s.opt.args);
    o += ", \"checksum\": " + ChecksumJson(sum);
    o += ", \"document\": " + (sum.document.empty() ? std::string("null") : JsonString(sum.document));
    o += ", \"checksum_source\": " + ChecksumSourceJson(sum);
    o += ", \"source\": " + (sum.ok() ? JsonString(ChecksumSourceText(sum)) : std::string("null"));
    o += ", \"protection\": " + (sum.ok() ? JsonString(sum.protection) : std::string("null"));
    o += ", \"id_counted\": " + std::string(sum.idCounted ? "true" : "false");
    o += ", \"message\": " + (sum.ok() ? std::string("null") : JsonString(ChecksumText(sum, chipName)));
    s.out(o + "}");
  } else if (sum.ok()) {
    // "DS39589 TABLE 5-1" names the guide; the general rule names the chip's guide after it.
    const std::string source = sum.source == ChecksumSource::Rule
                                   ? ChecksumSourceText(sum) + ", programming guide " + sum.document
                                   : ChecksumSourceText(sum);
    s.out("checksum: " + ChecksumText(sum, chipName) + " (" + chipName + ", " + source + ", code protection " +
          sum.protection + ")");
  } else {
    s.out(ChecksumText(sum, chipName));
  }
  return sum.ok() ? kExitOk : kExitFailed;
}

const Registration kChecksumCommand{{"checksum", "checksum FILE... [--json]",
                                     "the image checksum as the chip maker's tools show it", RunChecksum,
                                     Needs::Chip}};

}  // namespace

}  // namespace burnwell::cli

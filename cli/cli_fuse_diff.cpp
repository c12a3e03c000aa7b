// burnwell-cli --chip X fuses --diff A.hex B.hex: the fuse options whose
// selection differs between two files, as a verify names them.
#include <filesystem>
#include <string>

#include "cli/cli.h"
#include "fuses/fuse_diff.h"
#include "image/image_dump.h"

namespace burnwell::cli {

int RunFuseDiff(Session& s) {
  if (s.opt.args.size() != 2 || !s.opt.sets.empty() || s.opt.idGiven || !s.opt.output.empty()) {
    s.err("fuses --diff needs exactly two HEX files (and no --set, --id or -o)");
    return kExitUsage;
  }
  const ChipBench& bench = s.bench();
  FuseWordTable words[2];
  for (size_t i = 0; i < 2; ++i) {
    if (!s.loadFiles({s.opt.args[i]})) return kExitUsage;
    words[i] = bench.image().FuseWords;
  }
  const std::string a = std::filesystem::path(s.opt.args[0]).filename().string();
  const std::string b = std::filesystem::path(s.opt.args[1]).filename().string();
  const auto lines = FuseDifferences(bench.chip(), words[0], words[1], a, b);
  if (s.opt.json) {
    std::string items;
    for (const auto& l : lines) items += (items.empty() ? "" : ", ") + JsonString(l);
    s.out("{\"fuse_differences\": [" + items + "]}");
  } else {
    for (const auto& l : lines) s.out(l);
  }
  return lines.empty() ? kExitOk : kExitFailed;
}

}  // namespace burnwell::cli

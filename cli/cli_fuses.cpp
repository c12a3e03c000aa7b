// burnwell-cli fuses: show the fuse options HEX files select, or choose
// options and ID digits as the fuse editor does and save the result.
#include <string>
#include <vector>

#include "cli/cli.h"
#include "image/image_dump.h"
#include "fuses/fuse_model.h"
#include "base/hex_text.h"

namespace burnwell::cli {

namespace {

void PrintFuses(Session& s) {
  const ChipBench& b = s.bench();
  const int count = b.chip().FuseCount;
  if (s.opt.json) {
    std::string options;
    for (int n = 1; n <= 34; ++n) {
      const FuseSlot& slot = b.fuseEdits().slot[static_cast<size_t>(n)];
      if (!slot.visible || slot.entries.empty()) continue;
      const bool has = slot.selected >= 0 && slot.selected < static_cast<int>(slot.entries.size());
      if (!options.empty()) options += ", ";
      options += "{\"list\": " + JsonString(slot.caption) + ", \"option\": " +
                 (has ? JsonString(OptionName(slot.entries[static_cast<size_t>(slot.selected)])) : "null") + "}";
    }
    std::string words;
    for (int k = 1; k <= count && k <= 7; ++k) {
      if (k > 1) words += ", ";
      words += JsonString(HexN(static_cast<unsigned>(b.image().FuseWords[static_cast<size_t>(k)]) & 0xFFFFu, 4));
    }
    s.out("{\"options\": [" + options + "], \"fuses\": [" + words + "], \"id\": " + JsonString(b.image().IdDigits) + "}");
    return;
  }
  for (const auto& line : DescribeSelections(b.fuseEdits())) s.out(line);
  for (int k = 1; k <= count && k <= 7; ++k)
    s.out("Fuse " + std::to_string(k) + " = " +
          HexN(static_cast<unsigned>(b.image().FuseWords[static_cast<size_t>(k)]) & 0xFFFFu, 4));
}

int RunFuses(Session& s) {
  if (s.opt.fuseDiff) return RunFuseDiff(s);
  if (s.opt.args.empty()) {
    s.err("fuses needs at least one HEX file");
    return kExitUsage;
  }
  const bool editing = !s.opt.sets.empty() || s.opt.idGiven;
  if (editing && s.opt.output.empty()) {
    s.err("--set and --id need -o OUT.hex");
    return kExitUsage;
  }
  if (!s.loadFiles(s.opt.args)) return kExitUsage;
  ChipBench& b = s.bench();
  // The selections as the loaded fuse words decode them.
  b.decodeFuses();

  if (!editing && s.opt.output.empty()) {
    PrintFuses(s);
    return kExitOk;
  }

  for (const auto& choice : s.opt.sets) {
    const std::string error = ApplyOptionChoice(b.fuseEdits(), choice);
    if (!error.empty()) {
      s.err(error);
      return kExitUsage;
    }
  }
  if (s.opt.idGiven) {
    if (!b.fuseEdits().idVisible) {
      s.err("the chip " + b.chip().ChipName + " has no ID digits to edit");
      return kExitUsage;
    }
    const std::string error = IdDigitsFromText(s.opt.id, b.image().IdMaxLength, b.image().IdDigits);
    if (!error.empty()) {
      s.err(error);
      return kExitUsage;
    }
  }
  // What the fuse editor's OK does.
  b.applyFuseEdits();
  if (!b.save(s.opt.output)) return kExitFailed;
  PrintFuses(s);
  return kExitOk;
}

const Registration kFusesCommand{{
    "fuses", "fuses FILE... [--set \"List=Option\"]... [--id DIGITS] [-o OUT] | fuses --diff A B",
    "show or choose the fuse options and ID of HEX files; --diff: the options that differ (exit 1)", RunFuses,
    Needs::Chip}};

}  // namespace

}  // namespace burnwell::cli

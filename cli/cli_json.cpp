#include "cli/cli_json.h"

#include <cstdio>

#include "base/json_writer.h"
#include "protocol/board_models.h"

namespace burnwell::cli {

namespace {

using Obj = JsonObject;

std::string Array(const std::vector<std::string>& texts) { return JsonStringArray(texts); }

std::string Messages(const std::vector<std::string>& texts) {
  std::vector<std::string> lines;
  for (const auto& t : texts) lines.push_back(MessageText(t));
  return JsonStringArray(lines);
}

std::string Calibration(const CalibrationWords& w) {
  Obj o;
  o.raw("oscal", w.oscal ? std::to_string(*w.oscal) : "null");
  o.raw("bandgap", w.bandgap ? std::to_string(*w.bandgap) : "null");
  return o.text();
}

std::string Seconds(long long ms) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld.%03lld", ms / 1000, ms % 1000);
  return buf;
}

}  // namespace

std::string OutcomeJson(const JsonRun& run) {
  const Outcome* out = run.outcome ? &*run.outcome : nullptr;
  const int model = out && out->boardModel >= 0 ? out->boardModel : run.boardModel;

  Obj details;
  if (out) {
    if (out->mismatch) {
      details.str("area", MemoryAreaName(out->mismatch->area))
          .num("address", out->mismatch->address)
          .num("expected", out->mismatch->expected)
          .num("actual", out->mismatch->actual);
    }
    if (out->blank) {
      Obj b;
      b.boolean("rom", out->blank->rom)
          .boolean("eeprom", out->blank->eeprom)
          .boolean("id", out->blank->id)
          .boolean("config", out->blank->config)
          .boolean("calibration_only", out->blank->calibrationOnly);
      details.raw("blank", b.text());
    }
    if (out->chip) details.num("chip_id", out->chip->deviceId).num("revision", out->chip->revision);
    if (out->calibrationBefore) details.raw("calibration_before", Calibration(*out->calibrationBefore));
    if (out->calibrationAfter) details.raw("calibration_after", Calibration(*out->calibrationAfter));
    if (out->calibrationFromChip) details.boolean("calibration_from_chip", true);
  }
  if (!run.fuseDifferences.empty()) details.raw("fuse_differences", Array(run.fuseDifferences));

  Obj o;
  o.num("version", kJsonOutcomeVersion)
      .str("command", run.command)
      .str("port", run.port)
      .raw("board", run.board.empty() ? "null" : JsonString(run.board))
      .raw("model", model >= 0 ? JsonString(ModelName(model)) : "null")
      .raw("chip", run.chip.empty() ? "null" : JsonString(run.chip))
      .str("outcome", OutcomeKindName(out ? out->kind : run.fallbackKind))
      .boolean("verified", out && out->verified)
      .num("exit", run.exitCode)
      .raw("messages", Messages(out ? out->messages : run.fallbackMessages))
      .raw("details", details.text())
      .raw("checksum", run.checksumJson)
      .raw("document", run.checksumDocumentJson)
      .raw("checksum_source", run.checksumSourceJson)
      .raw("job", run.jobJson)
      .raw("eeprom_kept", run.eepromKeptJson)
      .raw("duration_s", Seconds(out ? out->durationMs : 0))
      .num("bytes_sent", out ? static_cast<long long>(out->bytesSent) : 0)
      .num("bytes_received", out ? static_cast<long long>(out->bytesReceived) : 0)
      .raw("beyond", run.beyondJson)
      .raw("warnings", Messages(run.warnings));
  return o.text();
}

std::string BeyondJson(const HexBeyond& beyond) {
  if (!beyond.any()) return "null";
  Obj o;
  const auto span = [](const HexSpan& s) {
    Obj r;
    r.num("first", s.first).num("last", s.last);
    return r.text();
  };
  if (beyond.program) o.raw("program", span(*beyond.program));
  if (beyond.eeprom) o.raw("eeprom", span(*beyond.eeprom));
  return o.text();
}

}  // namespace burnwell::cli

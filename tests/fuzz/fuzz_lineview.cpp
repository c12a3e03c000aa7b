// The line view's tally and texts take any records a store may hold: a
// record read again counts once, the dashboard's JSON reads back, and no
// text of a record reaches the report or a chart unescaped (they hold no
// script of their own, so "<script" in them would be a record's).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/json_reader.h"
#include "lineview/line_tally.h"
#include "lineview/line_text.h"

using namespace burnwell;

namespace {

std::vector<ChipRecord> Records(const std::string& text) {
  std::vector<ChipRecord> out;
  size_t start = 0;
  while (start <= text.size() && out.size() < 64) {
    size_t end = text.find('\x1e', start);
    if (end == std::string::npos) end = text.size();
    std::vector<std::string> f(7);
    size_t k = 0;
    for (size_t i = start; i < end; ++i) {
      if (text[i] == '\n' && k + 1 < f.size()) ++k;
      else f[k] += text[i];
    }
    ChipRecord r;
    r.time = f[0];
    r.lot = f[1];
    r.index = static_cast<int64_t>(f[2].size());
    r.number = f[2].empty() ? 0 : static_cast<unsigned char>(f[2][0]);
    r.outcome = f[3];
    r.board = f[4];
    r.host = f[5];
    r.job = f[6];
    r.checksum = f[6];
    out.push_back(r);
    start = end + 1;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<ChipRecord> records = Records(text);
  lineview::LineTally tally;
  tally.fold(records);
  const int64_t counted = tally.records();
  // Read again from where the next read starts: nothing new.
  std::vector<ChipRecord> again;
  const std::string from = tally.readFrom();
  for (const auto& r : records)
    if (from.empty() || r.time >= from) again.push_back(r);
  tally.fold(again);
  if (tally.records() != counted) __builtin_trap();

  LotSummary lot;
  lot.info.name = records.empty() ? std::string() : records[0].lot;
  const std::string now = records.empty() ? std::string("2026-12-13T20:00:00Z") : records.back().time;
  const LineSnapshot s = tally.snapshot({lot}, {text.substr(0, 16)}, now);
  if (s.hourly.size() != 24 || s.recent.size() > lineview::LineTally::kRecent) __builtin_trap();
  const std::string json = lineview::DashboardJson(&s, {"sqlite:x", true, "", "", now}, {}, now);
  JsonValue v;
  if (!ReadJson(json, v)) __builtin_trap();

  LotReport report;
  report.lot = s.lots[0];
  report.boards = s.boards;
  report.failureKinds = s.failures;
  report.failures = s.recent;
  report.hourly = s.hourly;
  report.stations = {text.substr(0, 32)};
  const std::string html = lineview::LotReportHtml(report, text.substr(0, 24), now);
  if (html.find("<script") != std::string::npos) __builtin_trap();
  for (const std::string& svg : {lineview::HourlyChartSvg(s.hourly), lineview::FailuresChartSvg(s.failures)})
    if (svg.find("<script") != std::string::npos) __builtin_trap();
  (void)HourBefore(text, static_cast<int>(size % 50));
  (void)SecondsBefore(text, static_cast<int>(size % 1000));
  return 0;
}

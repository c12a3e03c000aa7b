// The line view's JSON, SVG and report HTML.
#include "lineview/line_text.h"

#include <algorithm>
#include <cstdio>

#include "base/json_writer.h"

namespace burnwell::lineview {

namespace {

// Lets a JSON field hold null instead of a number when the value is absent, as with a lot that has
// no next number.
std::string NumOrNull(bool present, uint64_t value) { return present ? std::to_string(value) : std::string("null"); }

// Gives null when a board or lot has no chips yet, where YieldText returns an empty string, so the
// page never sees a yield of "".
std::string YieldJson(int64_t passed, int64_t failed) {
  const std::string y = YieldText(passed, failed);
  return y.empty() ? std::string("null") : y;
}

// Writes a name-to-count map as one JSON object; std::map gives the keys in sorted order.
std::string CountsObject(const std::map<std::string, int>& m) {
  JsonObject o(true);
  for (const auto& [k, v] : m) o.num(k, v);
  return o.text();
}

// The fields every chip's JSON starts with.
JsonObject& ChipFields(JsonObject& o, const ChipRecord& r) {
  // Returns the same object so callers can chain further fields after the shared ones. The
  // record's host goes out under "station".
  return o.str("time", r.time)
      .str("lot", r.lot)
      .num("number", static_cast<long long>(r.number))
      .num("index", r.index)
      .str("board", r.board)
      .str("station", r.host)
      .str("outcome", r.outcome)
      .str("checksum", r.checksum)
      .str("checksum_source", r.checksumSource)
      .str("job", r.job)
      .str("job_sha256", r.jobHash)
      .str("image_sha256", r.imageSha256);
}

// The full record for a unit's history: the shared fields plus the calibration, base image and
// timing details.
std::string RecordJson(const ChipRecord& r) {
  JsonObject o(true);
  ChipFields(o, r)
      .str("base_sha256", r.baseSha256)
      .raw("chip_id", r.chipId < 0 ? "null" : std::to_string(r.chipId))
      .raw("revision", r.revision < 0 ? "null" : std::to_string(r.revision))
      .str("calibration_before", r.calibrationBefore)
      .str("calibration_after", r.calibrationAfter)
      .num("duration_ms", r.durationMs);
  return o.text();
}

// A chip of the dashboard's last 50.
std::string RecentJson(const ChipRecord& r) {
  // Only the shared fields, which keeps the dashboard's list of recent chips smaller than a unit's
  // full records.
  JsonObject o(true);
  ChipFields(o, r);
  return o.text();
}

// One board's pass and fail counts with its yield and its last chip.
std::string BoardJson(const BoardSummary& b) {
  JsonObject o(true);
  o.str("board", b.board)
      .str("station", b.host)
      .num("passed", b.passed)
      .num("failed", b.failed)
      .raw("yield", YieldJson(b.passed, b.failed))
      .str("last_time", b.lastTime)
      .str("last_lot", b.lastLot)
      .raw("last_number", b.lastLot.empty() ? "null" : std::to_string(b.lastNumber))
      .str("last_outcome", b.lastOutcome);
  return o.text();
}

std::string HoursJson(const std::vector<HourCount>& hours) {
  JsonArray a(true);
  // Each hour becomes {hour, passed, failed}, in the order given, which is oldest first from the
  // tally and the report.
  for (const auto& h : hours) a.raw(JsonObject(true).str("hour", h.hour).num("passed", h.passed).num("failed", h.failed).text());
  return a.text();
}

std::string KindsJson(const std::vector<KindCount>& kinds) {
  JsonArray a(true);
  // Kinds keep the caller's order, most frequent first when they come from a snapshot.
  for (const auto& k : kinds) a.raw(JsonObject(true).str("kind", k.kind).num("count", k.count).text());
  return a.text();
}

std::string RangesJson(const std::vector<NumberRange>& ranges) {
  JsonArray a(true);
  for (const auto& r : ranges)
    a.raw(JsonObject(true).num("first", static_cast<long long>(r.first)).num("last", static_cast<long long>(r.last)).text());
  return a.text();
}

// Plain text of number ranges for the report. A range of one number shows it once, a longer range
// shows its first and last with a dash between; an empty list reads "none".
std::string RangesText(const std::vector<NumberRange>& ranges) {
  std::string s;
  for (const auto& r : ranges) {
    if (!s.empty()) s += ", ";
    s += std::to_string(r.first);
    if (r.last != r.first) s += "\xE2\x80\x93" + std::to_string(r.last);
  }
  return s.empty() ? std::string("none") : s;
}

std::string Fixed(double v) {
  char b[32];
  // One decimal place, e.g. 200.0/3 gives "66.7"; 32 bytes is ample for any value drawn here.
  std::snprintf(b, sizeof b, "%.1f", v);
  return b;
}

// The SVG's frame: a viewBox, a title and the font, text escaped by the caller.
std::string SvgOpen(int w, int h, const std::string& title) {
  // The viewBox equals the width and height, so every coordinate below is in pixels. The white
  // rectangle keeps the chart readable on any background once it is embedded as an image.
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + std::to_string(w) + " " + std::to_string(h) +
         "\" width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) +
         "\" font-family=\"DejaVu Sans, Arial, sans-serif\" font-size=\"11\" role=\"img\"><title>" +
         HtmlEscaped(title) + "</title><rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>";
}

}  // namespace

// Escapes the five characters with meaning in HTML and XML attributes and text. Bytes from 0x80 up
// pass through unchanged, so UTF-8 text survives.
std::string HtmlEscaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        // Control characters have no place in a page (XML refuses most).
        if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') out += "\xEF\xBF\xBD";
        else out += c;
    }
  }
  return out;
}

// Base64 with the standard alphabet and '=' padding, used to embed the charts as data URLs.
std::string Base64(const std::string& bytes) {
  static const char* const kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // The i + 2 < size test cannot underflow on short input. For 4 bytes, one full group gives 4
  // digits, then one byte is left over, which gives 2 digits and "==", 8 characters in all.
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], kDigits[v & 63]};
  }
  // One byte left carries 8 bits, enough for two digits. Two bytes left carry 16 bits, enough for
  // three digits and one '='.
  if (i + 1 == bytes.size()) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], '='};
  }
  return out;
}

std::string YieldText(int64_t passed, int64_t failed) {
  // Empty when there are no chips, so callers can choose their own wording. For example, 3 passed
  // and 1 failed give "75.0".
  if (passed + failed <= 0) return {};
  return Fixed(100.0 * static_cast<double>(passed) / static_cast<double>(passed + failed));
}

std::string LotJson(const LotSummary& l) {
  JsonObject o(true);
  // The size is the sum that counts.total() gives. Callers read the pass and fail figures from the
  // tally's copy.
  o.str("name", l.info.name)
      .str("chip", l.info.chip)
      .num("size", l.counts.total())
      .num("free", l.counts.free)
      .num("reserved", l.counts.reserved)
      .num("used", l.counts.used)
      .num("void", l.counts.voided)
      .raw("next", NumOrNull(l.counts.next.has_value(), l.counts.next.value_or(0)))
      .str("job", l.job)
      .str("job_sha256", l.jobHash)
      .str("checksum", l.checksum)
      .str("checksum_source", l.checksumSource)
      .num("passed", l.passed)
      .num("failed", l.failed)
      .raw("yield", YieldJson(l.passed, l.failed))
      .str("first_time", l.firstTime)
      .str("last_time", l.lastTime);
  return o.text();
}

// The store's address and whether it answered, with the message and times behind that.
std::string StoreJson(const StoreStatus& s) {
  return JsonObject(true)
      .str("address", s.address)
      .boolean("answering", s.answering)
      .str("message", s.message)
      .str("since", s.since)
      .str("checked", s.checked)
      .text();
}

// The dashboard's whole JSON document in one string.
std::string DashboardJson(const LineSnapshot* s, const StoreStatus& store, const std::vector<LogView>& logs,
                          const std::string& generated) {
  JsonArray lots(true), stations(true), recent(true), logArray(true);
  std::string hourly = "[]", failures = "[]";
  long long records = 0;
  // Before the first reading there is no snapshot. Lots, stations and recent chips are then empty,
  // hourly and failures are "[]", and records is 0, but the store's status and the logs are still
  // written.
  if (s) {
    for (const auto& l : s->lots) lots.raw(LotJson(l));
    for (const auto& st : s->stations) {
      JsonArray boards(true);
      // Boards are nested under the station whose host they share. Every board is checked for
      // every station, so each board lands under exactly one.
      for (const auto& b : s->boards)
        if (b.host == st.host) boards.raw(BoardJson(b));
      stations.raw(JsonObject(true)
                       .str("station", st.host)
                       .num("reserved", st.reserved)
                       .boolean("programming", st.reserved > 0)
                       .str("last_time", st.lastTime)
                       .raw("boards", boards.text())
                       .text());
    }
    for (const auto& r : s->recent) recent.raw(RecentJson(r));
    hourly = HoursJson(s->hourly);
    failures = KindsJson(s->failures);
    records = s->records;
  }
  // Each log file's summary goes out as read, with its error, even when it could not be read.
  for (const auto& l : logs) {
    JsonObject o(true);
    o.str("path", l.path).boolean("read", l.read).str("error", l.error);
    o.num("records", l.summary.records).raw("by_outcome", CountsObject(l.summary.byOutcome));
    JsonObject boards(true);
    for (const auto& [board, pf] : l.summary.byBoard)
      boards.raw(board, JsonObject(true).num("passed", pf.passed).num("failed", pf.failed).text());
    o.raw("by_board", boards.text()).raw("failures_by_kind", CountsObject(l.summary.failuresByKind));
    o.boolean("broken_last_line", l.summary.brokenLastLine);
    logArray.raw(o.text());
  }
  return JsonObject(true)
      .str("generated", generated)
      .raw("store", StoreJson(store))
      .num("records", records)
      .raw("lots", lots.text())
      .raw("stations", stations.text())
      .raw("hourly", hourly)
      .raw("failures", failures)
      .raw("recent", recent.text())
      .raw("logs", logArray.text())
      .text();
}

// A unit's row in its lot with every record about it.
std::string UnitJson(const UnitHistory& u) {
  JsonArray records(true);
  for (const auto& r : u.records) records.raw(RecordJson(r));
  std::string audit = "null";
  // With no audit record, "audit" is null. Otherwise it tells which board and station wrote the
  // unit and whether its image was kept.
  if (u.auditRecord)
    audit = JsonObject(true)
                .str("record_time", u.auditRecord->time)
                .str("board", u.auditRecord->board)
                .str("station", u.auditRecord->host)
                .str("base_sha256", u.auditRecord->baseSha256)
                .str("image_sha256", u.auditRecord->imageSha256)
                .boolean("image_kept", u.imageKept)
                .text();
  return JsonObject(true)
      .str("lot", u.lot.name)
      .str("chip", u.lot.chip)
      .num("number", static_cast<long long>(u.row.number))
      .num("index", u.row.index)
      .str("state", SerialStateName(u.row.state))
      .str("units", UnitsText(u.row.units))
      .raw("audit", audit)
      .raw("records", records.text())
      .text();
}

// The lot report as JSON, with the same lot object the dashboard uses and the number ranges as
// first/last pairs.
std::string LotReportJson(const LotReport& r) {
  JsonArray boards(true), failures(true);
  for (const auto& b : r.boards) boards.raw(BoardJson(b));
  for (const auto& f : r.failures) failures.raw(RecordJson(f));
  return JsonObject(true)
      .raw("lot", LotJson(r.lot))
      .str("image_sha256", r.imageSha256)
      .raw("used_ranges", RangesJson(r.used))
      .raw("void_ranges", RangesJson(r.voided))
      .raw("stations", JsonStringArray(r.stations))
      .raw("boards", boards.text())
      .raw("failure_kinds", KindsJson(r.failureKinds))
      .raw("failures", failures.text())
      .raw("hourly", HoursJson(r.hourly))
      .text();
}

// A stacked bar chart, one bar per hour: passed in green at the bottom, failed in red above it.
std::string HourlyChartSvg(const std::vector<HourCount>& hours) {
  const int w = 720, h = 220, left = 44, right = 10, top = 24, bottom = 34;
  // Starting at 1 keeps the scale at least 1, so an empty chart never divides by zero.
  int64_t most = 1;
  for (const auto& x : hours) most = std::max(most, x.passed + x.failed);
  // A round top for the scale: 1, 2 or 5 times a power of ten.
  int64_t scale = 1;
  // For most = 37: 1 becomes 10, then 20 is short and 50 covers it, so the scale is 50. A most of
  // 100 stays at 100 because 50 falls short and 10 * 10 reaches it exactly.
  while (scale < most) {
    if (scale * 2 >= most) { scale *= 2; break; }
    if (scale * 5 >= most) { scale *= 5; break; }
    scale *= 10;
  }
  // Plot area: 720 - 44 - 10 = 666 wide and 220 - 24 - 34 = 162 tall.
  const int plotW = w - left - right, plotH = h - top - bottom;
  std::string svg = SvgOpen(w, h, "Chips per hour, last 24 hours");
  svg += "<text x=\"" + std::to_string(left) + "\" y=\"15\" font-size=\"12\" font-weight=\"bold\">Chips per hour</text>";
  svg += "<text x=\"" + std::to_string(w - right) +
         "\" y=\"15\" text-anchor=\"end\"><tspan fill=\"#2e7d32\">&#9632; passed</tspan> "
         "<tspan fill=\"#c62828\">&#9632; failed</tspan></text>";
  // Grid lines at whole numbers: 1, 2, 4 or 5 steps.
  const int64_t steps = scale <= 4 ? scale : (scale % 4 == 0 ? 4 : 5);
  // A scale of 50 is not divisible by 4, so it gets 5 steps labelled 0, 10, ... 50. A scale of 20
  // gets 4 steps of 5. Integer division stays exact in every case.
  for (int64_t k = 0; k <= steps; ++k) {
    const double y = top + plotH - plotH * static_cast<double>(k) / static_cast<double>(steps);
    svg += "<line x1=\"" + std::to_string(left) + "\" x2=\"" + std::to_string(w - right) + "\" y1=\"" + Fixed(y) +
           "\" y2=\"" + Fixed(y) + "\" stroke=\"#dddddd\"/>";
    svg += "<text x=\"" + std::to_string(left - 4) + "\" y=\"" + Fixed(y + 4) + "\" text-anchor=\"end\">" +
           std::to_string(scale * k / steps) + "</text>";
  }
  // With 24 hours each slot is 666 / 24 = 27.75 px. The bar takes the middle 70 % of it, leaving
  // 15 % on each side.
  const size_t n = std::max<size_t>(hours.size(), 1);
  const double slot = static_cast<double>(plotW) / static_cast<double>(n);
  for (size_t i = 0; i < hours.size(); ++i) {
    const auto& x = hours[i];
    const double bx = left + slot * static_cast<double>(i) + slot * 0.15, bw = slot * 0.7;
    // Heights are measured against the scale, not the tallest bar. Since the scale is at least the
    // largest hour, a stacked bar never leaves the plot.
    const double ph = plotH * static_cast<double>(x.passed) / static_cast<double>(scale);
    const double fh = plotH * static_cast<double>(x.failed) / static_cast<double>(scale);
    const double base = top + plotH;
    const std::string tip = HtmlEscaped(x.hour + ":00 UTC: " + std::to_string(x.passed) + " passed, " +
                                        std::to_string(x.failed) + " failed");
    // Each bar is grouped with its own title, so hovering shows that hour's counts.
    svg += "<g><title>" + tip + "</title>";
    if (x.passed > 0)
      svg += "<rect x=\"" + Fixed(bx) + "\" y=\"" + Fixed(base - ph) + "\" width=\"" + Fixed(bw) + "\" height=\"" +
             Fixed(ph) + "\" fill=\"#2e7d32\"/>";
    if (x.failed > 0)
      svg += "<rect x=\"" + Fixed(bx) + "\" y=\"" + Fixed(base - ph - fh) + "\" width=\"" + Fixed(bw) +
             "\" height=\"" + Fixed(fh) + "\" fill=\"#c62828\"/>";
    svg += "</g>";
    // Only every third bar gets an hour label, taken from characters 11 to 12 of the hour key, so
    // the labels do not crowd.
    if (i % 3 == 0 && x.hour.size() >= 13)
      svg += "<text x=\"" + Fixed(bx + bw / 2) + "\" y=\"" + std::to_string(h - bottom + 14) +
             "\" text-anchor=\"middle\">" + HtmlEscaped(x.hour.substr(11, 2)) + ":00</text>";
  }
  // A caption gives the dates of the first and last hour, which differ when the 24 hours cross
  // midnight.
  if (!hours.empty() && hours.front().hour.size() >= 10)
    svg += "<text x=\"" + std::to_string(left) + "\" y=\"" + std::to_string(h - 4) + "\">" +
           HtmlEscaped(hours.front().hour.substr(0, 10)) + " to " + HtmlEscaped(hours.back().hour.substr(0, 10)) +
           " (UTC)</text>";
  return svg + "</svg>";
}

std::string FailuresChartSvg(const std::vector<KindCount>& kinds) {
  // At most eight kinds are drawn, in the order given. The height grows with them: 3 kinds give 26
  // + 72 + 10 = 108 px.
  const size_t shown = std::min<size_t>(kinds.size(), 8);
  const int w = 720, row = 24, top = 26, left = 170, right = 60;
  const int h = top + static_cast<int>(std::max<size_t>(shown, 1)) * row + 10;
  std::string svg = SvgOpen(w, h, "Failures by kind");
  svg += "<text x=\"10\" y=\"15\" font-size=\"12\" font-weight=\"bold\">Failures by kind</text>";
  // With no kinds the chart keeps one row's height and shows a message instead of bars.
  if (shown == 0) return svg + "<text x=\"10\" y=\"" + std::to_string(top + 16) + "\">no failures</text></svg>";
  int64_t most = 1;
  // Bars are scaled to the largest of the kinds drawn, so the longest fills the 490 px between the
  // labels and the right margin.
  for (size_t i = 0; i < shown; ++i) most = std::max(most, kinds[i].count);
  for (size_t i = 0; i < shown; ++i) {
    const int y = top + static_cast<int>(i) * row;
    std::string kind = kinds[i].kind.empty() ? std::string("(none)") : kinds[i].kind;
    // Names longer than 26 bytes keep their first 25 bytes plus a three-byte marker, so they fit
    // the 170 px label column.
    if (kind.size() > 26) kind = kind.substr(0, 25) + "\xE2\x80\xA6";
    const double bw = (w - left - right) * static_cast<double>(kinds[i].count) / static_cast<double>(most);
    svg += "<text x=\"" + std::to_string(left - 6) + "\" y=\"" + std::to_string(y + 15) + "\" text-anchor=\"end\">" +
           HtmlEscaped(kind) + "</text>";
    // Every drawn bar is at least 1 px wide.
    svg += "<rect x=\"" + std::to_string(left) + "\" y=\"" + std::to_string(y + 4) + "\" width=\"" + Fixed(std::max(bw, 1.0)) +
           "\" height=\"" + std::to_string(row - 8) + "\" fill=\"#c62828\"/>";
    svg += "<text x=\"" + Fixed(left + bw + 6) + "\" y=\"" + std::to_string(y + 15) + "\">" +
           std::to_string(kinds[i].count) + "</text>";
  }
  // The hidden kinds are counted in the top right corner.
  if (kinds.size() > shown)
    svg += "<text x=\"" + std::to_string(w - 10) + "\" y=\"15\" text-anchor=\"end\">and " +
           std::to_string(kinds.size() - shown) + " more kinds</text>";
  return svg + "</svg>";
}

// A self-contained HTML page. Its meta policy allows only inline styles and data: images, which is
// why both charts are embedded as Base64 SVG.
std::string LotReportHtml(const LotReport& r, const std::string& storeAddress, const std::string& generated) {
  const LotSummary& l = r.lot;
  auto e = HtmlEscaped;
  auto row = [&](const std::string& name, const std::string& value) {
    return "<tr><th>" + e(name) + "</th><td>" + e(value) + "</td></tr>\n";
  };
  auto image = [&](const std::string& svg, const std::string& alt) {
    return "<img class=\"chart\" alt=\"" + e(alt) + "\" src=\"data:image/svg+xml;base64," + Base64(svg) + "\">\n";
  };
  const std::string yield = YieldText(l.passed, l.failed);
  std::string h =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
      "img-src data:\">\n"
      "<title>Lot " + e(l.info.name) + " \xE2\x80\x94 Burnwell lot report</title>\n<style>\n"
      "body{font-family:'DejaVu Sans',Arial,sans-serif;font-size:10.5pt;color:#111;margin:2em auto;max-width:190mm}\n"
      "h1{font-size:17pt;margin:0 0 .2em}h2{font-size:12.5pt;margin:1.4em 0 .4em;border-bottom:1px solid #999}\n"
      ".sub{color:#555;margin-bottom:1em}table{border-collapse:collapse;width:100%}\n"
      "th,td{text-align:left;padding:.2em .5em;border-bottom:1px solid #ddd;vertical-align:top}\n"
      "table.facts th{width:30%;font-weight:600}td.num,th.num{text-align:right;white-space:nowrap}\n"
      "td.time{white-space:nowrap}td.board{word-break:break-all}\n"
      ".hash{font-family:'DejaVu Sans Mono',monospace;font-size:9pt;word-break:break-all}\n"
      ".bar{display:flex;height:14px;border:1px solid #888;margin:.4em 0}.bar span{display:block}\n"
      ".u{background:#2e7d32}.v{background:#c62828}.r{background:#f9a825}.f{background:#e0e0e0}\n"
      ".chart{width:100%;height:auto;margin:.5em 0;border:1px solid #ddd}\n"
      "@page{size:A4;margin:15mm}@media print{body{margin:0;max-width:none}h2{break-after:avoid}"
      "tr,img{break-inside:avoid}}\n"
      "</style></head><body>\n"
      "<h1>Lot " + e(l.info.name) + "</h1>\n<div class=\"sub\">Burnwell lot report, made " + e(generated) +
      " from " + e(storeAddress) + "</div>\n";
  // The lot's size, at least 1, so an empty lot gives zero widths instead of dividing by zero.
  const double total = static_cast<double>(std::max<int64_t>(l.counts.total(), 1));
  // For a lot of 200 with 150 used, the used part is "75.0%" of the bar. The four parts add up to
  // the lot's size.
  auto part = [&](const char* cls, int64_t n) {
    return "<span class=\"" + std::string(cls) + "\" style=\"width:" + Fixed(100.0 * static_cast<double>(n) / total) +
           "%\"></span>";
  };
  h += "<div class=\"bar\">" + part("u", l.counts.used) + part("v", l.counts.voided) + part("r", l.counts.reserved) +
       part("f", l.counts.free) + "</div>\n";
  h += "<h2>Lot</h2>\n<table class=\"facts\">\n";
  h += row("Chip", l.info.chip);
  h += row("Job", l.job.empty() ? "none" : l.job);
  h += "<tr><th>Job SHA-256</th><td class=\"hash\">" + e(l.jobHash.empty() ? "none" : l.jobHash) + "</td></tr>\n";
  h += row("Checksum", l.checksum.empty() ? "none" : l.checksum);
  // There are three cases: no checksum at all, a checksum with a named source, or a checksum whose
  // source was not recorded.
  h += row("Checksum source", l.checksum.empty()         ? "no chip recorded one"
                             : !l.checksumSource.empty() ? l.checksumSource +
                                                               " (the last good chip's record: the checksum of the "
                                                               "image it got, its serial number included)"
                                                         : "the last good chip's record: the checksum of the image it got, "
                                                           "its serial number included, as the checksum command gives it "
                                                           "for the chip (checksum-rules.csv names the table or rule)");
  h += "<tr><th>Image SHA-256 (last chip)</th><td class=\"hash\">" + e(r.imageSha256.empty() ? "none" : r.imageSha256) +
       "</td></tr>\n";
  // The serial number's place in the chip: its area name, address and unit count.
  h += row("Serial number place", std::string(SerialAreaName(l.info.place.area)) + " at " +
                                      std::to_string(l.info.place.address) + ", " + std::to_string(l.info.place.units) +
                                      " units");
  h += row("Numbers loaded from", l.info.source.empty() ? "(not recorded)" : l.info.source);
  h += row("Size", std::to_string(l.counts.total()));
  h += row("Used / void / reserved / free", std::to_string(l.counts.used) + " / " + std::to_string(l.counts.voided) +
                                                " / " + std::to_string(l.counts.reserved) + " / " +
                                                std::to_string(l.counts.free));
  h += row("Numbers used", RangesText(r.used));
  h += row("Numbers void", RangesText(r.voided));
  h += row("Chips passed / failed", std::to_string(l.passed) + " / " + std::to_string(l.failed));
  h += row("Yield", yield.empty() ? "no chips yet" : yield + " %");
  h += row("First chip", l.firstTime.empty() ? "none" : l.firstTime);
  h += row("Last chip", l.lastTime.empty() ? "none" : l.lastTime);
  std::string stations;
  // Stations are joined with ", " in the order the report gives them.
  for (const auto& s : r.stations) stations += (stations.empty() ? "" : ", ") + s;
  h += row("Stations", stations.empty() ? "none" : stations);
  h += "</table>\n<h2>Boards</h2>\n<table><tr><th>Station</th><th>Board</th><th class=\"num\">Passed</th>"
       "<th class=\"num\">Failed</th><th class=\"num\">Yield</th><th>Last chip</th></tr>\n";
  for (const auto& b : r.boards) {
    const std::string y = YieldText(b.passed, b.failed);
    h += "<tr><td>" + e(b.host) + "</td><td class=\"board\">" + e(b.board) + "</td><td class=\"num\">" + std::to_string(b.passed) +
         "</td><td class=\"num\">" + std::to_string(b.failed) + "</td><td class=\"num\">" + e(y.empty() ? "" : y + " %") +
         "</td><td class=\"time\">" + e(b.lastTime) + "</td></tr>\n";
  }
  // An empty table keeps one row spanning all six columns.
  if (r.boards.empty()) h += "<tr><td colspan=\"6\">no chips yet</td></tr>\n";
  h += "</table>\n<h2>Charts</h2>\n";
  // The hourly chart covers the 24 hours the report's hourly counts give; per its alt text, these
  // run up to the lot's last chip.
  h += image(HourlyChartSvg(r.hourly), "Chips per hour in the 24 hours up to the lot's last chip");
  h += image(FailuresChartSvg(r.failureKinds), "Failures by kind");
  h += "<h2>Failures</h2>\n<table><tr><th>Time</th><th class=\"num\">Number</th><th>Station</th><th>Board</th>"
       "<th>Outcome</th></tr>\n";
  for (const auto& f : r.failures)
    h += "<tr><td class=\"time\">" + e(f.time) + "</td><td class=\"num\">" + std::to_string(f.number) + "</td><td>" +
         e(f.host) + "</td><td class=\"board\">" + e(f.board) + "</td><td>" + e(f.outcome) + "</td></tr>\n";
  // With no failures, one row spanning the five columns reads "none".
  if (r.failures.empty()) h += "<tr><td colspan=\"5\">none</td></tr>\n";
  h += "</table>\n</body></html>\n";
  return h;
}

}  // namespace burnwell::lineview

#pragma once
// The line view's texts, plain C++: the JSON of the API (field names are a
// public interface, doc/line-view.md), the charts as SVG drawn here, and the
// lot report as one self-contained HTML file. Every text that comes from the
// store, a log or a job is escaped where it is written.
#include <string>
#include <vector>

#include "production/production_log.h"
#include "store/line_reader.h"

namespace burnwell::lineview {

// A production log given with --log and what it holds.
struct LogView {
  std::string path;
  bool read = false;
  std::string error;  // why it could not be read
  LogSummary summary;
};

// Whether the store answers, as the page shows it.
struct StoreStatus {
  std::string address;
  bool answering = false;
  std::string message;  // why not
  std::string since;    // when it stopped answering ("" while it answers)
  std::string checked;  // the last time it answered
};

// Text for HTML and XML content and attribute values: & < > " ' escaped.
std::string HtmlEscaped(const std::string& text);
std::string Base64(const std::string& bytes);
// "97.5" (passed of all, one decimal), or "" when there are none.
std::string YieldText(int64_t passed, int64_t failed);

std::string LotJson(const LotSummary& lot);
// /api/dashboard: `snapshot` nullptr while the store has never answered.
std::string DashboardJson(const LineSnapshot* snapshot, const StoreStatus& store, const std::vector<LogView>& logs,
                          const std::string& generated);
std::string UnitJson(const UnitHistory& unit);
std::string LotReportJson(const LotReport& report);
std::string StoreJson(const StoreStatus& store);

// Chips per hour as stacked bars (passed, failed), the hour under each
// bar; and failures by kind as horizontal bars, most frequent first.
std::string HourlyChartSvg(const std::vector<HourCount>& hours);
std::string FailuresChartSvg(const std::vector<KindCount>& kinds);

// The lot's paperwork: one HTML file, its charts as images inside it, no
// script, laid out to print on A4.
std::string LotReportHtml(const LotReport& report, const std::string& storeAddress, const std::string& generated);

}  // namespace burnwell::lineview

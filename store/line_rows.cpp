// The plain parts of the line view's reading: hours and number ranges.
#include <chrono>
#include <cstdio>

#include "store/line_reader.h"

namespace burnwell {

std::string HourBefore(const std::string& nowUtc, int back) {
  int y = 0, mo = 0, d = 0, h = 0;
  if (std::sscanf(nowUtc.c_str(), "%4d-%2d-%2dT%2d", &y, &mo, &d, &h) != 4) return {};
  using namespace std::chrono;
  const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  if (!ymd.ok() || h < 0 || h > 23) return {};
  const sys_time<hours> t = sys_days{ymd} + hours{h} - hours{back};
  const year_month_day out{floor<days>(t)};
  const long hour = (t - floor<days>(t)).count();
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld", static_cast<int>(out.year()),
                static_cast<unsigned>(out.month()), static_cast<unsigned>(out.day()), hour);
  return text;
}

std::string SecondsBefore(const std::string& timeUtc, int seconds) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
  if (std::sscanf(timeUtc.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &y, &mo, &d, &h, &mi, &se) != 6) return {};
  using namespace std::chrono;
  const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  if (!ymd.ok() || h < 0 || h > 23 || mi < 0 || mi > 59 || se < 0 || se > 60) return {};
  const sys_seconds t = sys_days{ymd} + hours{h} + minutes{mi} + std::chrono::seconds{se - seconds};
  const year_month_day out{floor<days>(t)};
  const long s = (t - floor<days>(t)).count();
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02ldZ", static_cast<int>(out.year()),
                static_cast<unsigned>(out.month()), static_cast<unsigned>(out.day()), s / 3600, s / 60 % 60, s % 60);
  return text;
}

std::vector<NumberRange> Ranges(const std::vector<uint64_t>& sorted) {
  std::vector<NumberRange> out;
  for (const uint64_t n : sorted) {
    if (!out.empty() && (out.back().last == n || out.back().last + 1 == n)) {
      out.back().last = n;
      continue;
    }
    out.push_back({n, n});
  }
  return out;
}

}  // namespace burnwell

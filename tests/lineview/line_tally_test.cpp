// The dashboard's tally: a record read twice counts once, a late record of
// a station whose clock is behind still counts, the last 50 stay in time
// order, and hours, boards, lots and failure kinds add up.
#include <gtest/gtest.h>

#include "lineview/line_tally.h"
#include "lineview/line_text.h"

namespace burnwell::lineview {
namespace {

ChipRecord Rec(const std::string& time, int64_t index, const std::string& outcome = "done",
               const std::string& board = "b1", const std::string& host = "st1") {
  ChipRecord r;
  r.lot = "L";
  r.index = index;
  r.number = 5000 + static_cast<uint64_t>(index);
  r.time = time;
  r.outcome = outcome;
  r.board = board;
  r.host = host;
  r.job = "J";
  r.checksum = "12AB";
  return r;
}

std::vector<ChipRecord> Since(const std::vector<ChipRecord>& all, const std::string& from) {
  std::vector<ChipRecord> out;
  for (const auto& r : all)
    if (from.empty() || r.time >= from) out.push_back(r);
  return out;
}

TEST(LineTally, ARecordReadAgainCountsOnce) {
  std::vector<ChipRecord> all;
  for (int i = 0; i < 120; ++i) {
    char t[32];
    std::snprintf(t, sizeof t, "2026-12-13T20:%02d:%02dZ", 30 + i / 60, i % 60);
    all.push_back(Rec(t, i, i % 10 == 3 ? "mismatch" : "done", i % 2 ? "b1" : "b2"));
  }
  LineTally tally;
  tally.fold(all);
  EXPECT_EQ(tally.records(), 120);
  EXPECT_EQ(tally.readFrom(), "2026-12-13T20:26:59Z");
  // Every later read overlaps the last minutes.
  for (int round = 0; round < 3; ++round) {
    tally.fold(Since(all, tally.readFrom()));
    EXPECT_EQ(tally.records(), 120);
  }
  all.push_back(Rec("2026-12-13T20:31:59Z", 200));  // in the same second as the newest
  all.push_back(Rec("2026-12-13T20:29:00Z", 201));  // a station whose clock is behind
  tally.fold(Since(all, tally.readFrom()));
  EXPECT_EQ(tally.records(), 122);
  tally.fold(Since(all, tally.readFrom()));
  EXPECT_EQ(tally.records(), 122);

  LotSummary lot;
  lot.info.name = "L";
  lot.counts.used = 110;
  const LineSnapshot s = tally.snapshot({lot}, {"st1", "st2"}, "2026-12-13T21:05:00Z");
  EXPECT_EQ(s.records, 122);
  ASSERT_EQ(s.lots.size(), 1u);
  EXPECT_EQ(s.lots[0].passed, 110);
  EXPECT_EQ(s.lots[0].failed, 12);
  EXPECT_EQ(s.lots[0].job, "J");
  EXPECT_EQ(s.lots[0].firstTime, "2026-12-13T20:29:00Z");
  EXPECT_EQ(s.lots[0].lastTime, "2026-12-13T20:31:59Z");
  ASSERT_EQ(s.failures.size(), 1u);
  EXPECT_EQ(s.failures[0].count, 12);
  ASSERT_EQ(s.hourly.size(), 24u);
  EXPECT_EQ(s.hourly[22].hour, "2026-12-13T20");
  EXPECT_EQ(s.hourly[22].passed + s.hourly[22].failed, 122);
  EXPECT_EQ(s.hourly[23].hour, "2026-12-13T21");
  ASSERT_EQ(s.recent.size(), LineTally::kRecent);
  EXPECT_EQ(s.recent[0].time, "2026-12-13T20:31:59Z");
  for (size_t i = 1; i < s.recent.size(); ++i) EXPECT_GE(s.recent[i - 1].time, s.recent[i].time) << i;
  ASSERT_EQ(s.stations.size(), 2u);
  EXPECT_EQ(s.stations[0].reserved, 1);
  EXPECT_EQ(s.stations[1].host, "st2");
  int64_t boards = 0;
  for (const auto& b : s.boards) boards += b.passed + b.failed;
  EXPECT_EQ(boards, 122);
}

TEST(LineTally, AResolvedReservationIsAFailureKindButNoBoard) {
  LineTally tally;
  ChipRecord abandoned = Rec("2026-12-13T20:00:00Z", 1, "abandoned", "", "st9");
  tally.fold({Rec("2026-12-13T19:59:00Z", 0), abandoned});
  const LineSnapshot s = tally.snapshot({}, {}, "2026-12-13T20:00:00Z");
  ASSERT_EQ(s.boards.size(), 1u);
  ASSERT_EQ(s.failures.size(), 1u);
  EXPECT_EQ(s.failures[0].kind, "abandoned");
}

TEST(LineText, TimesAndRanges) {
  EXPECT_EQ(HourBefore("2026-03-01T01:10:00Z", 2), "2026-02-28T23");
  EXPECT_EQ(SecondsBefore("2026-01-01T00:02:00Z", 300), "2025-12-31T23:57:00Z");
  EXPECT_EQ(SecondsBefore("garbage", 1), "");
  const auto r = Ranges({1, 2, 3, 5, 7, 8});
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].last, 3u);
  EXPECT_EQ(r[2].first, 7u);
  EXPECT_EQ(YieldText(9, 1), "90.0");
  EXPECT_EQ(YieldText(0, 0), "");
  EXPECT_EQ(Base64("ab"), "YWI=");
  EXPECT_EQ(HtmlEscaped("<a href='x'>\"&"), "&lt;a href=&#39;x&#39;&gt;&quot;&amp;");
}

TEST(LineText, ChartsEscapeTheirTexts) {
  const std::string svg = FailuresChartSvg({{"<script>alert(1)</script>\"'&", 3}});
  EXPECT_EQ(svg.find("<script"), std::string::npos);
  EXPECT_NE(svg.find("&lt;script&gt;"), std::string::npos);
  EXPECT_NE(FailuresChartSvg({}).find("no failures"), std::string::npos);
  const std::string hours = HourlyChartSvg({{"2026-12-13T20", 7, 2}});
  EXPECT_NE(hours.find("20:00"), std::string::npos);
}

}  // namespace
}  // namespace burnwell::lineview

namespace burnwell::lineview {
namespace {
TEST(LineTally, ManyRecordsReadAgain) {
  std::vector<ChipRecord> all;
  const long long now = 1797200000;
  for (int i = 0; i < 5000; ++i) all.push_back(Rec(IsoUtc(now - 8000 + i * 8000LL / 5000), i));
  LineTally tally;
  tally.fold(all);
  EXPECT_EQ(tally.records(), 5000);
  tally.fold(Since(all, tally.readFrom()));
  EXPECT_EQ(tally.records(), 5000);
}
}  // namespace
}  // namespace burnwell::lineview

namespace burnwell::lineview {
namespace {
// A new record moves the window on: the records between the old and the new
// start of the window were counted already.
TEST(LineTally, ANewRecordMovesTheWindowWithoutCountingTheOldOnesAgain) {
  std::vector<ChipRecord> all;
  const long long now = 1797200000;
  for (int i = 0; i < 1000; ++i) all.push_back(Rec(IsoUtc(now - 2000 + i * 2), i));
  LineTally tally;
  tally.fold(all);
  all.push_back(Rec(IsoUtc(now + 60), 5000));
  tally.fold(Since(all, tally.readFrom()));
  EXPECT_EQ(tally.records(), 1001);
  tally.fold(Since(all, tally.readFrom()));
  EXPECT_EQ(tally.records(), 1001);
}
}  // namespace
}  // namespace burnwell::lineview

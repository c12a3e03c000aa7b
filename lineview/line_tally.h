#pragma once
// The dashboard's figures, tallied here from the store's records as they
// come: all of them once, then at each change those of the last minutes
// (LineReader::recordsFrom(readFrom())). A record read twice counts once; a
// record written late by a station whose clock is behind is still counted
// when it is at most kLateSeconds behind the newest. Plain C++.
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "store/line_reader.h"

namespace burnwell::lineview {

class LineTally {
 public:
  static constexpr int kLateSeconds = 300;
  static constexpr size_t kRecent = 50;

  // Adds the records not added before (any order).
  void fold(const std::vector<ChipRecord>& records);
  // Where the next read of records starts ("" before any record: all).
  std::string readFrom() const;
  int64_t records() const { return m_records; }
  // The figures with the lots' counts and the live reservations' stations,
  // chips per hour for the 24 hours up to the hour of `nowUtc`.
  LineSnapshot snapshot(std::vector<LotSummary> lots, const std::vector<std::string>& reservedBy,
                        const std::string& nowUtc) const;

 private:
  struct LotTally {
    int64_t passed = 0, failed = 0;
    std::string first, last, lastDone, job, jobHash, checksum, checksumSource;
  };
  static std::string Key(const ChipRecord& r);
  std::map<std::string, LotTally> m_lots;
  std::map<std::pair<std::string, std::string>, BoardSummary> m_boards;
  std::map<std::string, HourCount> m_hours;
  std::map<std::string, int64_t> m_kinds;
  std::deque<ChipRecord> m_recent;  // oldest first
  std::set<std::string> m_seen;     // the records of the last kLateSeconds, by key
  std::multimap<std::string, std::string> m_seenByTime;
  std::string m_newest;
  int64_t m_records = 0;
};

}  // namespace burnwell::lineview

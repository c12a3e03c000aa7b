// Tallying the records for the dashboard.
#include "lineview/line_tally.h"

#include <algorithm>

namespace burnwell::lineview {

// Joins the fields that tell one record from another with the 0x1f separator. This keeps "ab"+"c"
// and "a"+"bc" apart as long as no field holds that byte. m_seen and m_seenByTime store these
// keys.
std::string LineTally::Key(const ChipRecord& r) {
  const char sep = '\x1f';
  return r.time + sep + r.lot + sep + std::to_string(r.index) + sep + r.outcome + sep + r.host + sep + r.board + sep +
         r.imageSha256;
}

// Empty until a record is folded, so the first read asks for everything. After that it starts
// kLateSeconds (300) before the newest time seen.
std::string LineTally::readFrom() const { return m_newest.empty() ? std::string() : SecondsBefore(m_newest, kLateSeconds); }

void LineTally::fold(const std::vector<ChipRecord>& records) {
  // The window as it stood before this batch. keyFrom is the window after it, since the batch can
  // move the newest time forward.
  const std::string floor = readFrom();
  // Only records that a later read can return again need their key kept.
  std::string newest = m_newest;
  for (const ChipRecord& r : records) newest = std::max(newest, r.time);
  // Times are compared as text, which orders them by time because they share one fixed-width UTC
  // form.
  const std::string keyFrom = newest.empty() ? std::string() : SecondsBefore(newest, kLateSeconds);
  for (const ChipRecord& r : records) {
    // Older than the window: counted already (a full read starts empty).
    if (!floor.empty() && r.time < floor) continue;
    // With nothing seen yet (a first, full read), a record older than keyFrom needs no lookup: it
    // cannot be a repeat, and its key would be pruned at once.
    if (!m_seen.empty() || r.time >= keyFrom || keyFrom.empty()) {
      const std::string key = Key(r);
      if (m_seen.count(key)) continue;
      // Only keys inside the new window are stored, because later reads start at readFrom() and
      // never return anything older.
      if (r.time >= keyFrom || keyFrom.empty()) {
        m_seen.insert(key);
        m_seenByTime.emplace(r.time, key);
      }
    }
    ++m_records;
    const bool done = r.outcome == "done";
    LotTally& lot = m_lots[r.lot];
    (done ? lot.passed : lot.failed) += 1;
    if (lot.first.empty() || r.time < lot.first) lot.first = r.time;
    lot.last = std::max(lot.last, r.time);
    // The >= lets a later record with the same time take over the lot's job and checksum, so a tie
    // goes to the last one in batch order.
    if (done && r.time >= lot.lastDone) {
      lot.lastDone = r.time;
      lot.job = r.job;
      lot.jobHash = r.jobHash;
      lot.checksum = r.checksum;
      lot.checksumSource = r.checksumSource;
    }
    // Every outcome but "done" counts as a failure kind under its own text, "abandoned" included.
    if (!done) m_kinds[r.outcome] += 1;
    // A reservation resolved by another run has no board: a failure kind only.
    if (r.outcome != "abandoned") {
      BoardSummary& b = m_boards[{r.host, r.board}];
      b.host = r.host;
      b.board = r.board;
      (done ? b.passed : b.failed) += 1;
      if (r.time >= b.lastTime) {
        b.lastTime = r.time;
        b.lastLot = r.lot;
        b.lastNumber = r.number;
        b.lastOutcome = r.outcome;
      }
    }
    // The first 13 characters give date and hour, e.g. "2026-12-12T20" from
    // "2026-12-12T20:51:03Z". Shorter times miss only the hourly counts.
    if (r.time.size() >= 13) {
      HourCount& h = m_hours[r.time.substr(0, 13)];
      h.hour = r.time.substr(0, 13);
      (done ? h.passed : h.failed) += 1;
    }
    // upper_bound puts the record after any of equal time, keeping m_recent sorted oldest first. A
    // record older than all 50 kept is inserted and popped again.
    const auto at = std::upper_bound(m_recent.begin(), m_recent.end(), r.time,
                                     [](const std::string& t, const ChipRecord& x) { return t < x.time; });
    m_recent.insert(at, r);
    if (m_recent.size() > kRecent) m_recent.pop_front();
    m_newest = std::max(m_newest, r.time);
  }
  // Keys older than the window are never asked for again.
  const std::string keep = readFrom();
  // m_seenByTime is ordered by time, so pruning takes from its front until the first key still
  // inside the window.
  while (!m_seenByTime.empty() && m_seenByTime.begin()->first < keep) {
    m_seen.erase(m_seenByTime.begin()->second);
    m_seenByTime.erase(m_seenByTime.begin());
  }
}

LineSnapshot LineTally::snapshot(std::vector<LotSummary> lots, const std::vector<std::string>& reservedBy,
                                 const std::string& nowUtc) const {
  LineSnapshot s;
  s.records = m_records;
  // A lot the tally has no records for keeps the counts it came in with.
  for (LotSummary& l : lots) {
    const auto it = m_lots.find(l.info.name);
    if (it != m_lots.end()) {
      l.passed = it->second.passed;
      l.failed = it->second.failed;
      l.firstTime = it->second.first;
      l.lastTime = it->second.last;
      l.job = it->second.job;
      l.jobHash = it->second.jobHash;
      l.checksum = it->second.checksum;
      l.checksumSource = it->second.checksumSource;
    }
  }
  s.lots = std::move(lots);
  std::map<std::string, StationSummary> stations;
  for (const auto& [key, b] : m_boards) {
    s.boards.push_back(b);
    StationSummary& st = stations[b.host];
    st.host = b.host;
    st.lastTime = std::max(st.lastTime, b.lastTime);
  }
  // A host listed n times gets reserved == n. A host with reservations but no records still
  // appears, with an empty lastTime.
  for (const std::string& host : reservedBy) {
    StationSummary& st = stations[host];
    st.host = host;
    ++st.reserved;
  }
  for (auto& [host, st] : stations) s.stations.push_back(st);
  // Twenty-four entries, from 23 hours before the hour of nowUtc up to that hour, oldest first.
  // Hours with no record get zero counts.
  for (int back = 23; back >= 0; --back) {
    const std::string hour = HourBefore(nowUtc, back);
    const auto it = m_hours.find(hour);
    s.hourly.push_back(it != m_hours.end() ? it->second : HourCount{hour, 0, 0});
  }
  for (const auto& [kind, n] : m_kinds) s.failures.push_back({kind, n});
  // Stable, so kinds with equal counts keep the map's alphabetical order.
  std::stable_sort(s.failures.begin(), s.failures.end(),
                   [](const KindCount& a, const KindCount& b) { return a.count > b.count; });
  // Reversed, so the newest chip comes first.
  s.recent.assign(m_recent.rbegin(), m_recent.rend());
  return s;
}

}  // namespace burnwell::lineview

#pragma once
// What the line view reads from a serial store: the lots with their counts,
// the records (all once, then those of the last minutes: the line view
// tallies them itself, lineview/line_tally.h), live reservations, one
// number's history and one lot's paperwork. Read only: nothing here changes
// the store. Every read of a poll uses index ranges only, so that a store of
// 100,000 records answers a poll in milliseconds.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/serial_store.h"

namespace burnwell {

// A lot with its counts and what its chips were programmed with (the last
// record's job and checksum).
struct LotSummary {
  LotInfo info;
  LotCounts counts;
  std::string job, jobHash, checksum;
  std::string checksumSource;  // where that checksum comes from ("" where the store keeps none)
  std::string firstTime, lastTime;  // of its records; empty without any
  int64_t passed = 0, failed = 0;   // records "done" and the others
};

// One board of one station: its records, the last of them and what runs on
// it now.
struct BoardSummary {
  std::string host, board;
  int64_t passed = 0, failed = 0;
  std::string lastTime, lastLot, lastOutcome;
  uint64_t lastNumber = 0;
};

// A station (host): its live reservations (a chip being programmed).
struct StationSummary {
  std::string host;
  int64_t reserved = 0;
  std::string lastTime;
};

struct HourCount {
  std::string hour;  // "2026-12-12T20" (UTC)
  int64_t passed = 0, failed = 0;
};

struct KindCount {
  std::string kind;
  int64_t count = 0;
};

struct LineSnapshot {
  std::vector<LotSummary> lots;
  std::vector<StationSummary> stations;
  std::vector<BoardSummary> boards;
  std::vector<HourCount> hourly;      // the 24 hours up to now, oldest first, every hour present
  std::vector<KindCount> failures;    // most frequent first
  std::vector<ChipRecord> recent;     // the last 50 chips, newest first
  int64_t records = 0;
};

// Every record of one number of a lot, oldest first.
struct UnitHistory {
  LotInfo lot;
  SerialRow row;
  std::vector<ChipRecord> records;  // "abandoned" ones too
  // What audit compares a chip against: the last record that is not
  // "abandoned", its image (without the number) and whether the store holds it.
  std::optional<ChipRecord> auditRecord;
  bool imageKept = false;
};

struct NumberRange {
  uint64_t first = 0, last = 0;
};

// A lot's paperwork.
struct LotReport {
  LotSummary lot;
  std::vector<NumberRange> used;    // the numbers in chips, as ranges
  std::vector<NumberRange> voided;
  std::vector<BoardSummary> boards; // of this lot's records
  std::vector<std::string> stations;
  std::vector<KindCount> failureKinds;
  std::vector<ChipRecord> failures; // every record but "done", oldest first
  std::vector<HourCount> hourly;    // the 24 hours up to the lot's last chip
  std::string imageSha256;          // the last chip's image (with its number)
};

// What changes when a chip is reserved, committed, failed or released, or a
// lot is loaded: cheap to read (index ends and short ranges only), compared
// between polls.
struct ChangeMark {
  std::string since;           // the records counted are those from this time on
  int64_t lots = 0, reserved = 0, recentRecords = 0;
  std::string lastTime;
  bool operator==(const ChangeMark&) const = default;
};

class LineReader {
 public:
  virtual ~LineReader() = default;
  virtual std::string address() const = 0;
  [[nodiscard]] virtual std::optional<ChangeMark> mark(const std::string& since, StoreError& e) = 0;
  // The records from `since` on (every record when it is empty), oldest
  // first, with what a tally needs: time, lot, index, number, job and its
  // SHA-256, image SHA-256, checksum, board, station and outcome.
  [[nodiscard]] virtual std::optional<std::vector<ChipRecord>> recordsFrom(const std::string& since,
                                                                           StoreError& e) = 0;
  // Every lot with its counts (info and counts only). `before` is what the
  // last call gave: a lot's size does not change, so its largest state is
  // its size less the others and only the smaller states are counted.
  [[nodiscard]] virtual std::optional<std::vector<LotSummary>> lots(const std::vector<LotSummary>& before,
                                                                    StoreError& e) = 0;
  // The station ("host") of every live reservation.
  [[nodiscard]] virtual std::optional<std::vector<std::string>> reservations(StoreError& e) = 0;
  // Nothing (e.kind None) when the lot has no such number; UnknownLot for a lot not there.
  [[nodiscard]] virtual std::optional<UnitHistory> unit(const std::string& lot, uint64_t number, StoreError& e) = 0;
  [[nodiscard]] virtual std::optional<LotReport> report(const std::string& lot, StoreError& e) = 0;
};

// Opens the store for reading (Qt SQL, a connection of the calling thread's);
// nothing with Unreachable when it cannot be reached. A SQLite file that does
// not exist is not created.
std::unique_ptr<LineReader> OpenLineReader(const StoreAddress& address, StoreError& e);

// "2026-12-12T20" for the hour `back` hours before the hour of `nowUtc`.
std::string HourBefore(const std::string& nowUtc, int back);
// "2026-12-12T20:46:03Z" for `seconds` before `timeUtc` ("" when it is not such a time).
std::string SecondsBefore(const std::string& timeUtc, int seconds);
// Consecutive numbers joined into ranges (the input sorted).
std::vector<NumberRange> Ranges(const std::vector<uint64_t>& sorted);

}  // namespace burnwell

// The line view's reading over Qt SQL. Every query here is a SELECT, and on
// PostgreSQL the session is read-only and its statements time out, so that a
// dashboard can neither change the store nor hold a query open for long.
// The queries lean on the records' indexes (lot/outcome/time,
// host/board/outcome/time, time/outcome): a dashboard at 100,000 records
// reads index entries only.
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <map>
#include <set>

#include "store/line_reader.h"
#include "store/sql_connection.h"

namespace burnwell {

namespace linesql {

QString Text(const std::string& s) { return QString::fromStdString(s); }
int64_t Int(const QVariant& v) {
  int64_t n = 0;
  return ParseSigned(SqlText(v), n) ? n : 0;
}

// The station of a reservation's holder ("host:pid").
std::string HostOfHolder(const std::string& holder) {
  const size_t colon = holder.rfind(':');
  return colon == std::string::npos ? holder : holder.substr(0, colon);
}

// RecordOf's columns; `%1` is the checksum's source (a column the first
// layout lacks).
const char* const kRecordColumns =
    "lot, idx, number, job, job_hash, image_sha256, base_sha256, checksum, chip_id, revision, cal_before, cal_after, "
    "board, host, time, duration_ms, outcome, %1";

// What the tally needs of a record (RecordOf's columns, the others null):
// a first reading of 100,000 records converts fewer values.
const char* const kTallyColumns =
    "lot, idx, number, job, job_hash, image_sha256, NULL, checksum, NULL, NULL, NULL, NULL, board, host, time, NULL, "
    "outcome, %1";

ChipRecord RecordOf(const QSqlQuery& q) {
  ChipRecord r;
  r.lot = SqlText(q.value(0));
  r.index = Int(q.value(1));
  if (!ParseUnsigned(SqlText(q.value(2)), r.number)) r.number = 0;
  r.job = SqlText(q.value(3));
  r.jobHash = SqlText(q.value(4));
  r.imageSha256 = SqlText(q.value(5));
  r.baseSha256 = SqlText(q.value(6));
  r.checksum = SqlText(q.value(7));
  r.chipId = q.value(8).isNull() ? -1 : static_cast<int>(Int(q.value(8)));
  r.revision = q.value(9).isNull() ? -1 : static_cast<int>(Int(q.value(9)));
  r.calibrationBefore = SqlText(q.value(10));
  r.calibrationAfter = SqlText(q.value(11));
  r.board = SqlText(q.value(12));
  r.host = SqlText(q.value(13));
  r.time = SqlText(q.value(14));
  r.durationMs = Int(q.value(15));
  r.outcome = SqlText(q.value(16));
  r.checksumSource = SqlText(q.value(17));
  return r;
}

class SqlLineReader final : public LineReader {
 public:
  explicit SqlLineReader(const StoreAddress& a) : m_connection("burnwell-lineview", a) {}

  bool open(StoreError& e) {
    // Quicker to give up than a station: the page says the store does not
    // answer, and the watcher tries again at its next poll.
    SqlConnectOptions options;
    options.connectTimeoutS = 3;
    options.keepAliveIdleS = 3;
    options.keepAliveIntervalS = 1;
    options.sqliteBusyMs = 2000;
    options.mustExist = true;
    if (!m_connection.open(options, e)) return false;
    QSqlQuery q(Db());
    if (m_connection.postgres() &&
        (!q.exec("SET default_transaction_read_only = on") || !q.exec("SET statement_timeout = 4000") ||
         !q.exec("SET client_min_messages TO warning")))
      return Lost(e, q);
    // A store of the first layout keeps no checksum source.
    m_checksumSource = q.exec("SELECT checksum_source FROM records WHERE 1 = 0") ? "checksum_source" : "NULL";
    return true;
  }

  std::string address() const override { return m_connection.address(); }

  std::optional<ChangeMark> mark(const std::string& since, StoreError& e) override {
    ChangeMark m;
    m.since = since;
    QSqlQuery q(Db());
    // MAX through the time index; the count over the last minutes only.
    if (!q.exec("SELECT MAX(time) FROM records") || !q.next()) return LostOpt<ChangeMark>(e, q);
    m.lastTime = SqlText(q.value(0));
    q.prepare("SELECT COUNT(*) FROM records WHERE time >= ?");
    q.addBindValue(Text(since));
    if (!q.exec() || !q.next()) return LostOpt<ChangeMark>(e, q);
    m.recentRecords = Int(q.value(0));
    if (!q.exec("SELECT name FROM lots")) return LostOpt<ChangeMark>(e, q);
    std::vector<std::string> lots;
    while (q.next()) lots.push_back(SqlText(q.value(0)));
    m.lots = static_cast<int64_t>(lots.size());
    for (const auto& lot : lots) {
      q.prepare("SELECT COUNT(*) FROM serials WHERE lot = ? AND state = 'reserved'");
      q.addBindValue(Text(lot));
      if (!q.exec() || !q.next()) return LostOpt<ChangeMark>(e, q);
      m.reserved += Int(q.value(0));
    }
    return m;
  }

  std::optional<std::vector<ChipRecord>> recordsFrom(const std::string& since, StoreError& e) override {
    QSqlQuery q(Db());
    q.setForwardOnly(true);
    if (since.empty()) {
      if (!q.exec(QString("SELECT %1 FROM records ORDER BY time").arg(Columns(kTallyColumns))))
        return LostOpt<std::vector<ChipRecord>>(e, q);
    } else {
      q.prepare(QString("SELECT %1 FROM records WHERE time >= ? ORDER BY time").arg(Columns(kTallyColumns)));
      q.addBindValue(Text(since));
      if (!q.exec()) return LostOpt<std::vector<ChipRecord>>(e, q);
    }
    std::vector<ChipRecord> out;
    while (q.next()) out.push_back(RecordOf(q));
    return out;
  }

  std::optional<std::vector<LotSummary>> lots(const std::vector<LotSummary>& before, StoreError& e) override {
    QSqlQuery q(Db());
    q.setForwardOnly(true);
    if (!q.exec("SELECT name, chip, area, address, units, source FROM lots ORDER BY name"))
      return LostOpt<std::vector<LotSummary>>(e, q);
    std::vector<LotSummary> lots;
    while (q.next()) {
      auto info = LotOfRow(q, address(), e);
      if (!info) return std::nullopt;
      lots.push_back({});
      lots.back().info = *info;
    }
    for (auto& l : lots) {
      const LotSummary* old = nullptr;
      for (const auto& b : before)
        if (b.info.name == l.info.name) old = &b;
      auto c = old ? SmallerCounts(q, l.info, old->counts, e) : Counts(q, l.info, e);
      if (!c) return std::nullopt;
      l.counts = *c;
    }
    return lots;
  }

  std::optional<std::vector<std::string>> reservations(StoreError& e) override {
    QSqlQuery q(Db());
    if (!q.exec("SELECT name FROM lots")) return LostOpt<std::vector<std::string>>(e, q);
    std::vector<std::string> lots, hosts;
    while (q.next()) lots.push_back(SqlText(q.value(0)));
    for (const auto& lot : lots) {
      q.prepare("SELECT holder_host FROM serials WHERE lot = ? AND state = 'reserved'");
      q.addBindValue(Text(lot));
      if (!q.exec()) return LostOpt<std::vector<std::string>>(e, q);
      while (q.next()) hosts.push_back(HostOfHolder(SqlText(q.value(0))));
    }
    return hosts;
  }

  std::optional<UnitHistory> unit(const std::string& lotName, uint64_t number, StoreError& e) override {
    QSqlQuery q(Db());
    UnitHistory h;
    auto info = Lot(q, lotName, e);
    if (!info) return std::nullopt;
    h.lot = *info;
    q.prepare("SELECT idx, number, units, state FROM serials WHERE lot = ? AND number = ?");
    q.addBindValue(Text(lotName));
    q.addBindValue(Text(std::to_string(number)));
    if (!q.exec()) return LostOpt<UnitHistory>(e, q);
    if (!q.next()) return std::nullopt;
    RawSerialRow raw{SqlText(q.value(0)), SqlText(q.value(1)), SqlText(q.value(2)), SqlText(q.value(3))};
    std::string why;
    if (!CheckSerialRow(raw, h.lot.place, h.row, why)) {
      StoreFail(e, StoreFailure::BadRow, "the store " + address() + " holds a bad row: " + why);
      return std::nullopt;
    }
    q.prepare(QString("SELECT %1 FROM records WHERE lot = ? AND idx = ? ORDER BY time").arg(Columns(kRecordColumns)));
    q.addBindValue(Text(lotName));
    q.addBindValue(static_cast<qlonglong>(h.row.index));
    if (!q.exec()) return LostOpt<UnitHistory>(e, q);
    while (q.next()) {
      h.records.push_back(RecordOf(q));
      if (h.records.back().outcome != "abandoned") h.auditRecord = h.records.back();
    }
    if (h.auditRecord && !h.auditRecord->baseSha256.empty()) {
      q.prepare("SELECT 1 FROM images WHERE sha256 = ?");
      q.addBindValue(Text(h.auditRecord->baseSha256));
      if (!q.exec()) return LostOpt<UnitHistory>(e, q);
      h.imageKept = q.next();
    }
    return h;
  }

  std::optional<LotReport> report(const std::string& lotName, StoreError& e) override {
    QSqlQuery q(Db());
    q.setForwardOnly(true);
    LotReport r;
    auto info = Lot(q, lotName, e);
    if (!info) return std::nullopt;
    r.lot.info = *info;
    auto counts = Counts(q, r.lot.info, e);
    if (!counts) return std::nullopt;
    r.lot.counts = *counts;
    for (const char* state : {"used", "void"}) {
      q.prepare("SELECT number FROM serials WHERE lot = ? AND state = ?");
      q.addBindValue(Text(lotName));
      q.addBindValue(state);
      if (!q.exec()) return LostOpt<LotReport>(e, q);
      std::vector<uint64_t> numbers;
      uint64_t n = 0;
      while (q.next())
        if (ParseUnsigned(SqlText(q.value(0)), n)) numbers.push_back(n);
      std::sort(numbers.begin(), numbers.end());
      (std::string(state) == "used" ? r.used : r.voided) = Ranges(numbers);
    }
    q.prepare("SELECT host, board, outcome, COUNT(*), MAX(time), MIN(time) FROM records WHERE lot = ? "
              "GROUP BY host, board, outcome");
    q.addBindValue(Text(lotName));
    if (!q.exec()) return LostOpt<LotReport>(e, q);
    std::map<std::pair<std::string, std::string>, BoardSummary> boards;
    std::map<std::string, int64_t> kinds;
    std::set<std::string> stations;
    while (q.next()) {
      const std::string outcome = SqlText(q.value(2));
      const int64_t n = Int(q.value(3));
      const std::string last = SqlText(q.value(4)), first = SqlText(q.value(5));
      (outcome == "done" ? r.lot.passed : r.lot.failed) += n;
      if (outcome != "done") kinds[outcome] += n;
      if (!first.empty() && (r.lot.firstTime.empty() || first < r.lot.firstTime)) r.lot.firstTime = first;
      r.lot.lastTime = std::max(r.lot.lastTime, last);
      if (!SqlText(q.value(0)).empty()) stations.insert(SqlText(q.value(0)));
      if (outcome == "abandoned") continue;
      BoardSummary& b = boards[{SqlText(q.value(0)), SqlText(q.value(1))}];
      b.host = SqlText(q.value(0));
      b.board = SqlText(q.value(1));
      (outcome == "done" ? b.passed : b.failed) += n;
      b.lastTime = std::max(b.lastTime, last);
    }
    for (const auto& [key, b] : boards) r.boards.push_back(b);
    r.stations.assign(stations.begin(), stations.end());
    r.failureKinds = SortedKinds(kinds);
    if (!LastJob(q, r.lot, e)) return std::nullopt;
    q.prepare(QString("SELECT %1 FROM records WHERE lot = ? AND outcome = 'done' ORDER BY time DESC LIMIT 1")
                  .arg(Columns(kRecordColumns)));
    q.addBindValue(Text(lotName));
    if (!q.exec()) return LostOpt<LotReport>(e, q);
    if (q.next()) r.imageSha256 = RecordOf(q).imageSha256;
    q.prepare(QString("SELECT %1 FROM records WHERE lot = ? AND outcome <> 'done' ORDER BY time").arg(Columns(kRecordColumns)));
    q.addBindValue(Text(lotName));
    if (!q.exec()) return LostOpt<LotReport>(e, q);
    while (q.next()) r.failures.push_back(RecordOf(q));
    if (!r.lot.lastTime.empty() && !Hourly(q, lotName, r.lot.lastTime, r.hourly, e)) return std::nullopt;
    return r;
  }

 private:
  QSqlDatabase Db() const { return m_connection.db(); }
  QString Columns(const char* list) const { return QString(list).arg(m_checksumSource); }

  std::optional<LotInfo> Lot(QSqlQuery& q, const std::string& name, StoreError& e) {
    q.prepare("SELECT name, chip, area, address, units, source FROM lots WHERE name = ?");
    q.addBindValue(Text(name));
    if (!q.exec()) return LostOpt<LotInfo>(e, q);
    if (!q.next()) {
      StoreFail(e, StoreFailure::UnknownLot, "unknown lot " + name + " in " + address());
      return std::nullopt;
    }
    return LotOfRow(q, address(), e);
  }


  std::optional<LotCounts> Counts(QSqlQuery& q, const LotInfo& lot, StoreError& e) {
    q.prepare("SELECT state, COUNT(*) FROM serials WHERE lot = ? GROUP BY state");
    q.addBindValue(Text(lot.name));
    if (!q.exec()) return LostOpt<LotCounts>(e, q);
    LotCounts c;
    while (q.next()) {
      const auto state = SerialStateFromName(SqlText(q.value(0)));
      if (!state) {
        StoreFail(e, StoreFailure::BadRow, "the store " + address() + " holds a bad state \"" + SqlText(q.value(0)) +
            "\"");
        return std::nullopt;
      }
      const int64_t n = Int(q.value(1));
      c.of(*state) = n;
    }
    if (!NextFree(q, lot, c, e)) return std::nullopt;
    return c;
  }

  // The counts when the lot's size is known from `before`: the largest
  // state is the size less the others, so only the smaller ones are
  // counted (a count reads every index entry it counts).
  std::optional<LotCounts> SmallerCounts(QSqlQuery& q, const LotInfo& lot, const LotCounts& before, StoreError& e) {
    struct State {
      const char* name;
      int64_t LotCounts::*field;
    };
    const State states[] = {{"free", &LotCounts::free}, {"reserved", &LotCounts::reserved},
                            {"used", &LotCounts::used}, {"void", &LotCounts::voided}};
    const State* largest = &states[0];
    for (const State& s : states)
      if (before.*(s.field) > before.*(largest->field)) largest = &s;
    LotCounts c;
    int64_t counted = 0;
    for (const State& s : states) {
      if (&s == largest) continue;
      q.prepare("SELECT COUNT(*) FROM serials WHERE lot = ? AND state = ?");
      q.addBindValue(Text(lot.name));
      q.addBindValue(s.name);
      if (!q.exec() || !q.next()) return LostOpt<LotCounts>(e, q);
      c.*(s.field) = Int(q.value(0));
      counted += c.*(s.field);
    }
    c.*(largest->field) = before.total() - counted;
    if (c.*(largest->field) < 0) return Counts(q, lot, e);  // not the lot it was: count it all
    if (!NextFree(q, lot, c, e)) return std::nullopt;
    return c;
  }

  // The number the lot's next reservation gets, if any is free.
  bool NextFree(QSqlQuery& q, const LotInfo& lot, LotCounts& c, StoreError& e) {
    q.prepare("SELECT number FROM serials WHERE lot = ? AND state = 'free' ORDER BY idx LIMIT 1");
    q.addBindValue(Text(lot.name));
    if (!q.exec()) return Lost(e, q);
    uint64_t next = 0;
    if (q.next() && ParseUnsigned(SqlText(q.value(0)), next)) c.next = next;
    return true;
  }

  // The job and checksum of the lot's last good chip.
  bool LastJob(QSqlQuery& q, LotSummary& l, StoreError& e) {
    q.prepare(QString("SELECT job, job_hash, checksum, %1 FROM records WHERE lot = ? AND outcome = 'done' "
                      "ORDER BY time DESC LIMIT 1")
                  .arg(m_checksumSource));
    q.addBindValue(Text(l.info.name));
    if (!q.exec()) return Lost(e, q);
    if (q.next()) {
      l.job = SqlText(q.value(0));
      l.jobHash = SqlText(q.value(1));
      l.checksum = SqlText(q.value(2));
      l.checksumSource = SqlText(q.value(3));
    }
    return true;
  }

  // Chips per hour, passed and failed, for the 24 hours ending with the
  // hour of `until` (of one lot, or of every lot when `lot` is empty).
  bool Hourly(QSqlQuery& q, const std::string& lot, const std::string& until, std::vector<HourCount>& out,
              StoreError& e) {
    const std::string from = HourBefore(until, 23);
    out.clear();
    for (int back = 23; back >= 0; --back) out.push_back({HourBefore(until, back), 0, 0});
    if (from.empty()) return true;
    q.prepare(QString("SELECT substr(time, 1, 13), CASE WHEN outcome = 'done' THEN 1 ELSE 0 END, COUNT(*) "
                      "FROM records WHERE time >= ?%1 GROUP BY 1, 2")
                  .arg(lot.empty() ? "" : " AND lot = ?"));
    q.addBindValue(Text(from));
    if (!lot.empty()) q.addBindValue(Text(lot));
    if (!q.exec()) return Lost(e, q);
    while (q.next()) {
      const std::string hour = SqlText(q.value(0));
      for (auto& h : out) {
        if (h.hour != hour) continue;
        (Int(q.value(1)) ? h.passed : h.failed) += Int(q.value(2));
      }
    }
    return true;
  }

  static std::vector<KindCount> SortedKinds(const std::map<std::string, int64_t>& kinds) {
    std::vector<KindCount> out;
    for (const auto& [kind, n] : kinds) out.push_back({kind, n});
    std::stable_sort(out.begin(), out.end(), [](const KindCount& a, const KindCount& b) { return a.count > b.count; });
    return out;
  }

  bool Lost(StoreError& e, const QSqlQuery& q) { return m_connection.lost(e, q); }
  template <typename T>
  std::optional<T> LostOpt(StoreError& e, const QSqlQuery& q) {
    Lost(e, q);
    return std::nullopt;
  }

  SqlConnection m_connection;
  QString m_checksumSource;  // the column, or NULL where the store has none
};

}  // namespace linesql

std::unique_ptr<LineReader> OpenLineReader(const StoreAddress& address, StoreError& e) {
  if (address.kind == StoreAddress::Kind::NumFile) {
    e.kind = StoreFailure::Unreachable;
    e.message = "a .num file has no records: name its store (sqlite:PATH or postgresql://...)";
    return nullptr;
  }
  auto reader = std::make_unique<linesql::SqlLineReader>(address);
  if (!reader->open(e)) return nullptr;
  return reader;
}

}  // namespace burnwell

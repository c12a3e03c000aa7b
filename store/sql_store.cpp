// The serial store over Qt SQL: SQLite (one file, one station) or PostgreSQL
// (a lot shared by several stations). Every change of a number's state is one
// transaction; a reservation names the run that holds it, so that the next
// run can tell a reservation of a run that is gone from one still in use.
#include <signal.h>
#include <unistd.h>

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cctype>
#include <cerrno>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "store/serial_store.h"
#include "store/sql_connection.h"
#include "base/host_name.h"

namespace burnwell {

namespace {

// The tables of the current layout. `%1` is the suffix of a table being
// built for an upgrade (it takes the table's name once the rows are in);
// `%2` the records' key column.
const char* const kTables[] = {
    "CREATE TABLE lots%1 (name TEXT PRIMARY KEY, chip TEXT NOT NULL, "
    "area TEXT NOT NULL CHECK (area IN ('rom', 'eeprom', 'id')), address BIGINT NOT NULL, "
    "units INTEGER NOT NULL CHECK (units BETWEEN 1 AND 255), source TEXT NOT NULL)",
    // A number is in a lot once; a reservation always names its holder.
    "CREATE TABLE serials%1 (lot TEXT NOT NULL, idx BIGINT NOT NULL CHECK (idx >= 0), number TEXT NOT NULL, "
    "units TEXT NOT NULL, state TEXT NOT NULL CHECK (state IN ('free', 'reserved', 'used', 'void')), "
    "holder_host TEXT, holder_pid BIGINT, holder_session TEXT, reserved_at TEXT, PRIMARY KEY (lot, idx), "
    "UNIQUE (lot, number), CHECK (state <> 'reserved' OR holder_session IS NOT NULL))",
    "CREATE TABLE records%1 (id %2, lot TEXT NOT NULL, idx BIGINT NOT NULL, number TEXT NOT NULL, "
    "job TEXT, job_hash TEXT, image_sha256 TEXT, base_sha256 TEXT, checksum TEXT, checksum_source TEXT, "
    "chip_id INTEGER, revision INTEGER, cal_before TEXT, cal_after TEXT, board TEXT, host TEXT, time TEXT, "
    "duration_ms BIGINT, outcome TEXT NOT NULL)",
    "CREATE TABLE images%1 (sha256 TEXT PRIMARY KEY, hex TEXT NOT NULL)",
};

// The indexes: the reservation's pick, a number across lots (import), and
// what a dashboard asks of the records (by time, by lot and number, by host
// and board).
const char* const kIndexes[] = {
    "CREATE INDEX serials_state ON serials (lot, state, idx)",
    "CREATE INDEX serials_number ON serials (number)",
    "CREATE INDEX records_serial ON records (lot, idx, id)",
    "CREATE INDEX records_time ON records (time)",
    "CREATE INDEX records_number ON records (lot, number)",
    "CREATE INDEX records_board ON records (host, board, time)",
};

const char* const kRecordColumns =
    "lot, idx, number, job, job_hash, image_sha256, base_sha256, checksum, chip_id, revision, cal_before, cal_after, "
    "board, host, time, duration_ms, outcome";

// The schema that shipped first has no version table: its tables are
// recognised by `serials`.
constexpr int kFirstSchemaVersion = 1;

// Session-level advisory locks of PostgreSQL live in two spaces: one 64-bit
// key (objsubid 1 in pg_locks) or two 32-bit keys (objsubid 2). A run's
// liveness lock is a 64-bit key, its run id; the schema's upgrade lock a pair.
constexpr int kSchemaLockClass = 0x42570000;  // "BW"
constexpr int kSchemaLockId = 1;

// A reservation of `serials s` whose holder holds no lock in this database:
// the connection that reserved it has ended.
const char* const kHolderGone =
    "NOT EXISTS (SELECT 1 FROM pg_locks l WHERE l.locktype = 'advisory' AND l.granted AND l.objsubid = 1 "
    "AND l.database = (SELECT oid FROM pg_database WHERE datname = current_database()) "
    "AND ((l.classid::bigint << 32) | l.objid::bigint)::text = s.holder_session)";

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The fields of /proc/PID/stat after the command name: [0] is the state,
// [19] the start time (in clock ticks since boot); empty when unreadable.
std::vector<std::string> ProcessStat(int64_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  const size_t close = text.rfind(')');
  std::vector<std::string> fields;
  if (close == std::string::npos) return fields;
  std::string field;
  for (size_t i = close + 2; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ' ') {
      fields.push_back(field);
      field.clear();
    } else {
      field += text[i];
    }
  }
  return fields;
}

std::string ProcessStartTime(int64_t pid) {
  const auto f = ProcessStat(pid);
  return f.size() > 19 ? f[19] : std::string();
}

// A process that has ended: none of that number, one that has exited and
// waits to be reaped (a run killed under a parent that never reaps), or
// another process that has since been given the number (another start time).
bool ProcessGone(int64_t pid, const std::string& startTime) {
  if (pid <= 0 || pid > 0x7FFFFFFF) return true;
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return true;
  const auto f = ProcessStat(pid);
  if (f.empty()) return false;
  if (f[0] == "Z") return true;
  return !startTime.empty() && f.size() > 19 && f[19] != startTime;
}

// The start time a SQLite session names ("host:pid:start:ms").
std::string SessionStartTime(const std::string& session) {
  const size_t last = session.rfind(':');
  if (last == std::string::npos || last == 0) return {};
  const size_t before = session.rfind(':', last - 1);
  if (before == std::string::npos) return {};
  return session.substr(before + 1, last - before - 1);
}

class SqlSerialStore final : public SerialStore {
 public:
  SqlSerialStore(const StoreAddress& a) : m_address(a), m_connection("burnwell-serials", a) {}

  bool open(StoreError& e) {
    const bool pg = m_address.kind == StoreAddress::Kind::Postgres;
    // A server or network that goes silent is noticed within seconds
    // instead of hanging a query for good.
    if (!m_connection.open(SqlConnectOptions{}, e)) return false;
    QSqlDatabase db = Db();
    m_host = HostName();
    m_pid = static_cast<int64_t>(::getpid());
    if (pg) {
      QSqlQuery q(db);
      q.exec("SET client_min_messages TO warning");
      if (!q.exec("SELECT pg_backend_pid()") || !q.next())
        return StoreFail(e, StoreFailure::Unreachable, "the serial store " + address() + " does not answer");
      m_sessionPid = q.value(0).toLongLong();
      // This connection's run id: the key of a session-level advisory lock it
      // holds until it closes (or the server notices it is gone). pg_locks
      // shows every session's locks to every role, so any station can tell a
      // reservation of a live run from one of a run that died.
      std::random_device random;
      for (int attempt = 0; attempt < 16 && m_session.empty(); ++attempt) {
        const uint64_t id = ((static_cast<uint64_t>(random()) << 32) | random()) & 0x3FFFFFFFFFFFFFFFull;
        if (id == 0) continue;
        if (!q.exec(QString("SELECT pg_try_advisory_lock(%1)").arg(static_cast<qulonglong>(id))) || !q.next())
          return StoreFail(e, StoreFailure::Unreachable,
                      "the serial store " + address() + " failed: " + q.lastError().text().toStdString());
        if (q.value(0).toBool()) m_session = std::to_string(id);
      }
      if (m_session.empty()) return StoreFail(e, StoreFailure::Failed, "the serial store " + address() + " gave no run id");
    } else {
      QSqlQuery q(db);
      q.exec("PRAGMA journal_mode=WAL");
      m_sessionPid = m_pid;
      m_session = m_host + ":" + std::to_string(m_pid) + ":" + ProcessStartTime(m_pid) + ":" +
                  std::to_string(QDateTime::currentMSecsSinceEpoch());
    }
    return ensureSchema(e);
  }

  std::string address() const override { return m_connection.address(); }

  bool createLot(const LotInfo& lot, const std::vector<SerialRow>& rows, StoreError& e) override {
    QSqlDatabase db = Db();
    if (!db.transaction()) return Lost(e, db.lastError().text());
    QSqlQuery q(db);
    q.prepare("SELECT name FROM lots WHERE name = ?");
    q.addBindValue(Q(lot.name));
    if (!q.exec()) return Rollback(db, e, q);
    if (q.next()) {
      db.rollback();
      return StoreFail(e, StoreFailure::LotExists, "the lot " + lot.name + " is already in " + address());
    }
    q.prepare("INSERT INTO lots (name, chip, area, address, units, source) VALUES (?, ?, ?, ?, ?, ?)");
    q.addBindValue(Q(lot.name));
    q.addBindValue(Q(lot.chip));
    q.addBindValue(SerialAreaName(lot.place.area));
    q.addBindValue(static_cast<qlonglong>(lot.place.address));
    q.addBindValue(lot.place.units);
    q.addBindValue(Q(lot.source));
    if (!q.exec()) return Rollback(db, e, q);
    {
      std::map<uint64_t, int64_t> seen;
      for (const SerialRow& r : rows) {
        const auto [at, fresh] = seen.emplace(r.number, r.index);
        if (fresh) continue;
        db.rollback();
        e = {StoreFailure::Duplicate,
             "the number " + std::to_string(r.number) + " is in the lot twice (rows " + std::to_string(at->second) +
                 " and " + std::to_string(r.index) + ")",
             r.index};
        return false;
      }
    }
    q.prepare("INSERT INTO serials (lot, idx, number, units, state) VALUES (?, ?, ?, ?, ?)");
    for (const SerialRow& r : rows) {
      q.addBindValue(Q(lot.name));
      q.addBindValue(static_cast<qlonglong>(r.index));
      q.addBindValue(Q(std::to_string(r.number)));
      q.addBindValue(Q(UnitsText(r.units)));
      q.addBindValue(SerialStateName(r.state));
      if (!q.exec()) return Rollback(db, e, q);
    }
    // A number is one chip's, whatever lot it came in.
    q.prepare("SELECT s.idx, s.number, o.lot FROM serials s JOIN serials o ON o.number = s.number AND o.lot <> s.lot "
              "WHERE s.lot = ? ORDER BY s.idx LIMIT 1");
    q.addBindValue(Q(lot.name));
    if (!q.exec()) return Rollback(db, e, q);
    if (q.next()) {
      int64_t index = -1;
      ParseSigned(SqlText(q.value(0)), index);
      e = {StoreFailure::Duplicate,
           "the number " + SqlText(q.value(1)) + " is already in lot " + SqlText(q.value(2)) + " of " + address(),
           index};
      q.finish();
      db.rollback();
      return false;
    }
    if (!db.commit()) return Lost(e, db.lastError().text());
    return true;
  }

  std::optional<LotInfo> bindChip(const std::string& name, const std::string& chip, StoreError& e) override {
    QSqlQuery q(Db());
    q.prepare("UPDATE lots SET chip = ? WHERE name = ? AND chip IN (?, ?)");
    q.addBindValue(Q(chip));
    q.addBindValue(Q(name));
    q.addBindValue(kAnyChip14);
    q.addBindValue(kAnyChip16);
    if (!q.exec()) return LostOpt<LotInfo>(e, q);
    return lot(name, e);
  }

  bool grantStation(const std::string& role, StoreError& e) override {
    if (m_address.kind != StoreAddress::Kind::Postgres) return SerialStore::grantStation(role, e);
    bool plain = !role.empty() && role.size() <= 63;
    for (char c : role) plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
    if (!plain) return StoreFail(e, StoreFailure::Failed, "--grant " + role + ": a role name is letters, digits and _");
    QSqlDatabase db = Db();
    if (!db.transaction()) return Lost(e, db.lastError().text());
    QSqlQuery q(db);
    const QString who = "\"" + Q(role) + "\"";
    // Numbers and lots change state; records and images are only added to.
    // No role of a station deletes anything or changes the tables.
    const QString grants[] = {
        "GRANT SELECT ON burnwell_schema TO " + who,
        "GRANT SELECT, INSERT, UPDATE ON lots, serials TO " + who,
        "GRANT SELECT, INSERT ON records, images TO " + who,
    };
    for (const QString& g : grants)
      if (!q.exec(g)) return Rollback(db, e, q);
    if (!q.exec("SELECT pg_get_serial_sequence('records', 'id')") || !q.next()) return Rollback(db, e, q);
    const QString sequence = q.value(0).toString();
    q.finish();
    if (!sequence.isEmpty() && !q.exec("GRANT USAGE ON SEQUENCE " + sequence + " TO " + who)) return Rollback(db, e, q);
    if (!db.commit()) return Lost(e, db.lastError().text());
    return true;
  }

  std::optional<LotInfo> lot(const std::string& name, StoreError& e) override {
    QSqlQuery q(Db());
    q.prepare("SELECT name, chip, area, address, units, source FROM lots WHERE name = ?");
    q.addBindValue(Q(name));
    if (!q.exec()) return LostOpt<LotInfo>(e, q);
    if (!q.next()) {
      StoreFail(e, StoreFailure::UnknownLot, "unknown lot " + name + " in " + address());
      return std::nullopt;
    }
    return LotOfRow(q, address(), e);
  }

  std::vector<std::string> lotNames(StoreError& e) override {
    std::vector<std::string> names;
    QSqlQuery q(Db());
    if (!q.exec("SELECT name FROM lots ORDER BY name")) {
      Lost(e, q.lastError().text());
      return names;
    }
    while (q.next()) names.push_back(SqlText(q.value(0)));
    return names;
  }

  std::optional<LotCounts> counts(const std::string& lotName, StoreError& e) override {
    const auto info = lot(lotName, e);
    if (!info) return std::nullopt;
    QSqlQuery q(Db());
    q.prepare("SELECT state, COUNT(*) FROM serials WHERE lot = ? GROUP BY state");
    q.addBindValue(Q(lotName));
    if (!q.exec()) return LostOpt<LotCounts>(e, q);
    LotCounts c;
    while (q.next()) {
      const auto state = SerialStateFromName(SqlText(q.value(0)));
      int64_t n = 0;
      if (!state || !ParseSigned(SqlText(q.value(1)), n) || n < 0) {
        StoreFail(e, StoreFailure::BadRow, "the store " + address() + " holds a bad state \"" + SqlText(q.value(0)) +
            "\"");
        return std::nullopt;
      }
      c.of(*state) = n;
    }
    q.prepare("SELECT idx, number, units, state FROM serials WHERE lot = ? AND state = 'free' ORDER BY idx LIMIT 1");
    q.addBindValue(Q(lotName));
    if (!q.exec()) return LostOpt<LotCounts>(e, q);
    if (q.next()) {
      const auto row = Row(q, info->place, e);
      if (!row) return std::nullopt;
      c.next = row->number;
    }
    return c;
  }

  std::optional<SerialRow> reserve(const std::string& lotName, StoreError& e) override {
    const auto info = lot(lotName, e);
    if (!info) return std::nullopt;
    QSqlDatabase db = Db();
    if (!db.transaction()) return LostOpt<SerialRow>(e, db.lastError().text());
    QSqlQuery q(db);
    const bool pg = m_address.kind == StoreAddress::Kind::Postgres;
    // One statement picks and takes the lowest free number: on PostgreSQL rows
    // another station has locked are passed over instead of waited for, and
    // a row two stations pick is updated by only one of them.
    q.prepare(QString("UPDATE serials SET state = 'reserved', holder_host = ?, holder_pid = ?, holder_session = ?, "
                      "reserved_at = ? WHERE lot = ? AND state = 'free' AND idx = (SELECT idx FROM serials WHERE "
                      "lot = ? AND state = 'free' ORDER BY idx LIMIT 1%1) RETURNING idx, number, units, state")
                  .arg(pg ? " FOR UPDATE SKIP LOCKED" : ""));
    q.addBindValue(Q(m_host + ":" + std::to_string(m_pid)));
    q.addBindValue(static_cast<qlonglong>(m_sessionPid));
    q.addBindValue(Q(m_session));
    q.addBindValue(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    q.addBindValue(Q(lotName));
    q.addBindValue(Q(lotName));
    if (!q.exec()) {
      const QString text = q.lastError().text();
      db.rollback();
      return LostOpt<SerialRow>(e, text);
    }
    if (!q.next()) {
      q.finish();
      db.rollback();
      StoreFail(e, StoreFailure::Exhausted, "the lot " + lotName + " has no free number left");
      return std::nullopt;
    }
    auto row = Row(q, info->place, e);
    q.finish();
    if (!row) {
      db.rollback();
      return std::nullopt;
    }
    if (!db.commit()) return LostOpt<SerialRow>(e, db.lastError().text());
    return row;
  }

  bool commit(const ChipRecord& r, StoreError& e) override { return settle(r, "used", e); }

  bool fail(const ChipRecord& r, FailPolicy policy, StoreError& e) override {
    return settle(r, policy == FailPolicy::Reuse ? "free" : "void", e);
  }

  bool release(const std::string& lotName, int64_t index, StoreError& e) override {
    QSqlQuery q(Db());
    q.prepare("UPDATE serials SET state = 'free', holder_host = NULL, holder_pid = NULL, holder_session = NULL "
              "WHERE lot = ? AND idx = ? AND state = 'reserved' AND holder_session = ?");
    q.addBindValue(Q(lotName));
    q.addBindValue(static_cast<qlonglong>(index));
    q.addBindValue(Q(m_session));
    if (!q.exec()) return Lost(e, q.lastError().text());
    return true;
  }

  std::optional<std::vector<StaleReservation>> stale(const std::string& lotName, StoreError& e) override {
    const auto info = lot(lotName, e);
    if (!info) return std::nullopt;
    const bool pg = m_address.kind == StoreAddress::Kind::Postgres;
    QSqlQuery q(Db());
    if (pg) {
      // A reservation whose database session has ended belongs to a run that
      // is gone, wherever it ran.
      q.prepare(QString("SELECT idx, number, units, state, holder_host, holder_pid, holder_session FROM serials s "
                        "WHERE lot = ? AND state = 'reserved' AND %1 ORDER BY idx").arg(kHolderGone));
    } else {
      q.prepare("SELECT idx, number, units, state, holder_host, holder_pid, holder_session FROM serials "
                "WHERE lot = ? AND state = 'reserved' ORDER BY idx");
    }
    q.addBindValue(Q(lotName));
    if (!q.exec()) return LostOpt<std::vector<StaleReservation>>(e, q);
    std::vector<StaleReservation> out;
    while (q.next()) {
      const auto row = Row(q, info->place, e);
      if (!row) return std::nullopt;
      const std::string holder = SqlText(q.value(4));
      const std::string session = SqlText(q.value(6));
      if (!pg) {
        // SQLite is one station's: a run of this host whose process has ended.
        int64_t pid = 0;
        const bool sameHost = holder.rfind(m_host + ":", 0) == 0;
        if (session == m_session) continue;
        if (!ParseSigned(SqlText(q.value(5)), pid) || !sameHost ||
            !ProcessGone(pid, SessionStartTime(session))) continue;
      }
      out.push_back({*row, holder});
    }
    return out;
  }

  bool resolveStale(const std::string& lotName, int64_t index, StoreError& e) override {
    QSqlDatabase db = Db();
    if (!db.transaction()) return Lost(e, db.lastError().text());
    QSqlQuery q(db);
    // Still stale now: on PostgreSQL its holder's lock is still gone.
    q.prepare(QString("UPDATE serials%1 SET state = 'void', holder_host = NULL, holder_pid = NULL, "
                      "holder_session = NULL WHERE lot = ? AND idx = ? AND state = 'reserved'%2 RETURNING number")
                  .arg(pg() ? " s" : "", pg() ? QString(" AND ") + kHolderGone : QString()));
    q.addBindValue(Q(lotName));
    q.addBindValue(static_cast<qlonglong>(index));
    if (!q.exec()) return Rollback(db, e, q);
    if (!q.next()) {
      q.finish();
      db.rollback();
      return true;  // another run resolved it first
    }
    const std::string number = SqlText(q.value(0));
    q.finish();
    q.prepare("INSERT INTO records (lot, idx, number, host, time, outcome) VALUES (?, ?, ?, ?, ?, 'abandoned')");
    q.addBindValue(Q(lotName));
    q.addBindValue(static_cast<qlonglong>(index));
    q.addBindValue(Q(number));
    q.addBindValue(Q(m_host));
    q.addBindValue(QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    if (!q.exec()) return Rollback(db, e, q);
    if (!db.commit()) return Lost(e, db.lastError().text());
    return true;
  }

  std::optional<SerialRow> findUnits(const std::string& lotName, const SerialUnits& units, StoreError& e) override {
    const auto info = lot(lotName, e);
    if (!info) return std::nullopt;
    QSqlQuery q(Db());
    q.prepare("SELECT idx, number, units, state FROM serials WHERE lot = ? AND units = ?");
    q.addBindValue(Q(lotName));
    q.addBindValue(Q(UnitsText(units)));
    if (!q.exec()) return LostOpt<SerialRow>(e, q);
    if (!q.next()) return std::nullopt;
    return Row(q, info->place, e);
  }

  std::optional<ChipRecord> record(const std::string& lotName, int64_t index, StoreError& e) override {
    const auto all = readRecords(lotName, index, " AND outcome <> 'abandoned' ORDER BY id DESC LIMIT 1", e);
    if (!all || all->empty()) return std::nullopt;
    return all->front();
  }

  std::optional<std::vector<ChipRecord>> records(const std::string& lotName, int64_t index, StoreError& e) override {
    return readRecords(lotName, index, " ORDER BY id", e);
  }

  bool keepImage(const std::string& sha256, const std::string& hexText, StoreError& e) override {
    QSqlQuery q(Db());
    q.prepare("INSERT INTO images (sha256, hex) VALUES (?, ?) ON CONFLICT (sha256) DO NOTHING");
    q.addBindValue(Q(sha256));
    q.addBindValue(Q(hexText));
    if (!q.exec()) return Lost(e, q.lastError().text());
    return true;
  }

  std::optional<std::string> image(const std::string& sha256, StoreError& e) override {
    QSqlQuery q(Db());
    q.prepare("SELECT hex FROM images WHERE sha256 = ?");
    q.addBindValue(Q(sha256));
    if (!q.exec()) return LostOpt<std::string>(e, q);
    if (!q.next()) return std::nullopt;
    return SqlText(q.value(0));
  }

  std::optional<std::vector<SerialRow>> rows(const std::string& lotName, StoreError& e) override {
    const auto info = lot(lotName, e);
    if (!info) return std::nullopt;
    QSqlQuery q(Db());
    q.prepare("SELECT idx, number, units, state FROM serials WHERE lot = ? ORDER BY idx");
    q.addBindValue(Q(lotName));
    if (!q.exec()) return LostOpt<std::vector<SerialRow>>(e, q);
    std::vector<SerialRow> out;
    while (q.next()) {
      auto row = Row(q, info->place, e);
      if (!row) return std::nullopt;
      out.push_back(*row);
    }
    return out;
  }

 private:
  QSqlDatabase Db() const { return m_connection.db(); }

  bool pg() const { return m_address.kind == StoreAddress::Kind::Postgres; }

  // Whether a table is there (without touching it: a role may see a table it
  // has no rights on).
  std::optional<bool> hasTable(const char* name, StoreError& e) {
    QSqlQuery q(Db());
    q.prepare(pg() ? "SELECT to_regclass(?) IS NOT NULL"
                   : "SELECT COUNT(*) > 0 FROM sqlite_master WHERE type = 'table' AND name = ?");
    q.addBindValue(name);
    if (!q.exec() || !q.next()) return LostOpt<bool>(e, q);
    return q.value(0).toBool();
  }

  // 0: no tables; 1: the first layout (no version table); else the version kept.
  std::optional<int> schemaVersion(StoreError& e) {
    const auto versioned = hasTable("burnwell_schema", e);
    if (!versioned) return std::nullopt;
    if (*versioned) {
      QSqlQuery q(Db());
      if (!q.exec("SELECT MAX(version) FROM burnwell_schema") || !q.next()) return LostOpt<int>(e, q);
      return q.value(0).toInt();
    }
    const auto first = hasTable("serials", e);
    if (!first) return std::nullopt;
    return *first ? kFirstSchemaVersion : 0;
  }

  // A store of this layout is used as it is: a station's role needs no
  // right to change tables. Else the tables are made, or upgraded in one
  // transaction, by whoever opens it first with the rights to.
  bool ensureSchema(StoreError& e) {
    auto version = schemaVersion(e);
    if (!version) return false;
    if (*version == kSerialSchemaVersion) return true;
    if (*version > kSerialSchemaVersion)
      return StoreFail(e, StoreFailure::Schema,
                  "the serial store " + address() + " has schema version " + std::to_string(*version) +
                      "; this burnwell knows up to " + std::to_string(kSerialSchemaVersion) + ": update it");
    QSqlDatabase db = Db();
    if (!db.transaction()) return Lost(e, db.lastError().text());
    QSqlQuery q(db);
    // Stations that start together would race to make or upgrade the tables.
    if (pg() && !q.exec(QString("SELECT pg_advisory_xact_lock(%1, %2)").arg(kSchemaLockClass).arg(kSchemaLockId)))
      return SchemaRollback(db, e, q, *version);
    q.finish();
    version = schemaVersion(e);
    if (!version) {
      db.rollback();
      return false;
    }
    if (*version == kSerialSchemaVersion) return db.commit() || Lost(e, db.lastError().text());
    if (*version == kFirstSchemaVersion) {
      if (!upgradeFromFirst(q, e)) {
        db.rollback();
        return false;
      }
    } else if (!makeTables(q, "", e)) {
      db.rollback();
      return false;
    }
    for (const char* index : kIndexes)
      if (!q.exec(index)) return SchemaRollback(db, e, q, *version);
    if (!q.exec("CREATE TABLE burnwell_schema (version INTEGER NOT NULL)") ||
        !q.exec(QString("INSERT INTO burnwell_schema (version) VALUES (%1)").arg(kSerialSchemaVersion)))
      return SchemaRollback(db, e, q, *version);
    if (!db.commit()) return Lost(e, db.lastError().text());
    return true;
  }

  bool makeTables(QSqlQuery& q, const QString& suffix, StoreError& e) {
    const QString key = pg() ? "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY" : "INTEGER PRIMARY KEY AUTOINCREMENT";
    for (const char* table : kTables)
      if (!q.exec(QString(table).replace("%1", suffix).replace("%2", key)))
        return SchemaFail(e, q, suffix.isEmpty() ? 0 : kFirstSchemaVersion);
    return true;
  }

  // The first layout had no key on records, no guard on states or doubled
  // numbers and no version: its rows move into tables that have them. A lot
  // that holds a number twice stops the upgrade (its chips may hold it twice
  // already: a person must look at it).
  bool upgradeFromFirst(QSqlQuery& q, StoreError& e) {
    if (!q.exec("SELECT lot, number, MIN(idx), MAX(idx) FROM serials GROUP BY lot, number HAVING COUNT(*) > 1 "
                "ORDER BY lot, MIN(idx) LIMIT 1"))
      return SchemaFail(e, q, kFirstSchemaVersion);
    if (q.next())
      return StoreFail(e, StoreFailure::Schema,
                       "the serial store " + address() + " cannot be upgraded: lot " + SqlText(q.value(0)) +
                           " holds the number " + SqlText(q.value(1)) + " twice (rows " + SqlText(q.value(2)) +
                           " and " + SqlText(q.value(3)) +
                           "); remove one of them by hand, after checking which chips hold it");
    q.finish();
    if (!makeTables(q, "_new", e)) return false;
    const QString order = pg() ? "time, ctid" : "time, rowid";
    const QString moves[] = {
        "INSERT INTO lots_new (name, chip, area, address, units, source) "
        "SELECT name, chip, area, address, units, source FROM lots",
        "INSERT INTO serials_new (lot, idx, number, units, state, holder_host, holder_pid, holder_session, "
        "reserved_at) SELECT lot, idx, number, units, state, holder_host, holder_pid, holder_session, reserved_at "
        "FROM serials",
        QString("INSERT INTO records_new (%1) SELECT %1 FROM records ORDER BY %2").arg(kRecordColumns, order),
        "INSERT INTO images_new (sha256, hex) SELECT sha256, hex FROM images",
        "DROP TABLE lots", "DROP TABLE serials", "DROP TABLE records", "DROP TABLE images",
        "ALTER TABLE lots_new RENAME TO lots", "ALTER TABLE serials_new RENAME TO serials",
        "ALTER TABLE records_new RENAME TO records", "ALTER TABLE images_new RENAME TO images",
    };
    for (const QString& m : moves)
      if (!q.exec(m)) return SchemaFail(e, q, kFirstSchemaVersion);
    return true;
  }

  bool SchemaFail(StoreError& e, QSqlQuery& q, int from) {
    const std::string what = from == 0 ? "its tables cannot be made"
                                       : "its tables (schema version " + std::to_string(from) + ") cannot be upgraded to version " +
                                             std::to_string(kSerialSchemaVersion);
    return StoreFail(e, StoreFailure::Schema,
                "the serial store " + address() + ": " + what + " by this login (" +
                    q.lastError().text().toStdString() +
                    "); the store's administrator runs burnwell-cli serial init --serials STORE once");
  }
  bool SchemaRollback(QSqlDatabase& db, StoreError& e, QSqlQuery& q, int from) {
    SchemaFail(e, q, from);
    q.finish();
    db.rollback();
    return false;
  }

  std::optional<std::vector<ChipRecord>> readRecords(const std::string& lotName, int64_t index, const char* tail,
                                                     StoreError& e) {
    QSqlQuery q(Db());
    q.prepare(QString("SELECT id, idx, number, job, job_hash, image_sha256, base_sha256, checksum, checksum_source, "
                      "chip_id, revision, cal_before, cal_after, board, host, time, duration_ms, outcome FROM records "
                      "WHERE lot = ? AND idx = ?") + tail);
    q.addBindValue(Q(lotName));
    q.addBindValue(static_cast<qlonglong>(index));
    if (!q.exec()) return LostOpt<std::vector<ChipRecord>>(e, q);
    std::vector<ChipRecord> out;
    while (q.next()) {
      RawRecordRow raw;
      std::string* fields[] = {&raw.id, &raw.index, &raw.number, &raw.job, &raw.jobHash, &raw.imageSha256,
                               &raw.baseSha256, &raw.checksum, &raw.checksumSource, &raw.chipId, &raw.revision,
                               &raw.calibrationBefore, &raw.calibrationAfter, &raw.board, &raw.host, &raw.time,
                               &raw.durationMs, &raw.outcome};
      for (int k = 0; k < 18; ++k) *fields[k] = SqlText(q.value(k));
      ChipRecord r;
      std::string why;
      if (!CheckRecordRow(raw, r, why)) {
        StoreFail(e, StoreFailure::BadRow, "the store " + address() + " holds a bad record: " + why);
        return std::nullopt;
      }
      r.lot = lotName;
      out.push_back(std::move(r));
    }
    return out;
  }

  bool settle(const ChipRecord& r, const char* state, StoreError& e) {
    QSqlDatabase db = Db();
    if (!db.transaction()) return Lost(e, db.lastError().text());
    QSqlQuery q(db);
    // Only this run's own reservation is settled: one that another run
    // resolved meanwhile stays as that run left it.
    q.prepare("UPDATE serials SET state = ?, holder_host = NULL, holder_pid = NULL, holder_session = NULL "
              "WHERE lot = ? AND idx = ? AND state = 'reserved' AND holder_session = ? RETURNING idx");
    q.addBindValue(state);
    q.addBindValue(Q(r.lot));
    q.addBindValue(static_cast<qlonglong>(r.index));
    q.addBindValue(Q(m_session));
    if (!q.exec()) return Rollback(db, e, q);
    if (!q.next()) {
      q.finish();
      db.rollback();
      return StoreFail(e, StoreFailure::Failed,
                  "the number " + std::to_string(r.number) + " of lot " + r.lot + " is no longer reserved by this run");
    }
    q.finish();
    q.prepare("INSERT INTO records (lot, idx, number, job, job_hash, image_sha256, base_sha256, checksum, "
              "checksum_source, chip_id, revision, cal_before, cal_after, board, host, time, duration_ms, outcome) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    q.addBindValue(Q(r.lot));
    q.addBindValue(static_cast<qlonglong>(r.index));
    q.addBindValue(Q(std::to_string(r.number)));
    q.addBindValue(Q(r.job));
    q.addBindValue(Q(r.jobHash));
    q.addBindValue(Q(r.imageSha256));
    q.addBindValue(Q(r.baseSha256));
    q.addBindValue(Q(r.checksum));
    q.addBindValue(Q(r.checksumSource));
    q.addBindValue(r.chipId);
    q.addBindValue(r.revision);
    q.addBindValue(Q(r.calibrationBefore));
    q.addBindValue(Q(r.calibrationAfter));
    q.addBindValue(Q(r.board));
    q.addBindValue(Q(r.host.empty() ? m_host : r.host));
    q.addBindValue(Q(r.time));
    q.addBindValue(static_cast<qlonglong>(r.durationMs));
    q.addBindValue(Q(r.outcome));
    if (!q.exec()) return Rollback(db, e, q);
    if (!db.commit()) return Lost(e, db.lastError().text());
    return true;
  }

  std::optional<SerialRow> Row(QSqlQuery& q, const SerialPlace& place, StoreError& e) {
    RawSerialRow raw{SqlText(q.value(0)), SqlText(q.value(1)), SqlText(q.value(2)), SqlText(q.value(3))};
    SerialRow row;
    std::string why;
    if (!CheckSerialRow(raw, place, row, why)) {
      StoreFail(e, StoreFailure::BadRow, "the store " + address() + " holds a bad row: " + why);
      return std::nullopt;
    }
    return row;
  }

  bool Lost(StoreError& e, const QString& text) { return m_connection.lost(e, text); }
  bool Rollback(QSqlDatabase& db, StoreError& e, QSqlQuery& q) {
    const QString text = q.lastError().text();
    q.finish();
    db.rollback();
    return Lost(e, text);
  }
  template <typename T>
  std::optional<T> LostOpt(StoreError& e, const QString& text) {
    Lost(e, text);
    return std::nullopt;
  }
  template <typename T>
  std::optional<T> LostOpt(StoreError& e, QSqlQuery& q) {
    return LostOpt<T>(e, q.lastError().text());
  }

  StoreAddress m_address;
  SqlConnection m_connection;
  std::string m_host;
  int64_t m_pid = 0;
  int64_t m_sessionPid = 0;
  std::string m_session;
};

}  // namespace

std::unique_ptr<SerialStore> OpenSerialStore(const StoreAddress& address, StoreError& e) {
  auto store = std::make_unique<SqlSerialStore>(address);
  if (!store->open(e)) return nullptr;
  return store;
}

}  // namespace burnwell

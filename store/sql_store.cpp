// The serial store over Qt SQL: SQLite (one file, one station) or PostgreSQL
// (a lot shared by several stations). Every change of a number's state is one
// transaction; a reservation names the run that holds it, so that the next
// run can tell a reservation of a run that is gone from one still in use.
#include <signal.h>
#include <unistd.h>

#include <QAtomicInt>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "store/serial_store.h"

namespace burnwell {

namespace {

const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS lots (name TEXT PRIMARY KEY, chip TEXT NOT NULL, area TEXT NOT NULL, "
    "address BIGINT NOT NULL, units INTEGER NOT NULL, source TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS serials (lot TEXT NOT NULL, idx BIGINT NOT NULL, number TEXT NOT NULL, "
    "units TEXT NOT NULL, state TEXT NOT NULL, holder_host TEXT, holder_pid BIGINT, holder_session TEXT, "
    "reserved_at TEXT, PRIMARY KEY (lot, idx))",
    "CREATE INDEX IF NOT EXISTS serials_state ON serials (lot, state, idx)",
    "CREATE TABLE IF NOT EXISTS records (lot TEXT NOT NULL, idx BIGINT NOT NULL, number TEXT NOT NULL, "
    "job TEXT, job_hash TEXT, image_sha256 TEXT, base_sha256 TEXT, checksum TEXT, chip_id INTEGER, "
    "revision INTEGER, cal_before TEXT, cal_after TEXT, board TEXT, host TEXT, time TEXT, duration_ms BIGINT, "
    "outcome TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS records_serial ON records (lot, idx)",
    // The line view's queries: a lot's records by outcome, a board's, the
    // last hours' and a number's row read index entries only.
    "CREATE INDEX IF NOT EXISTS records_lot_outcome ON records (lot, outcome, time)",
    "CREATE INDEX IF NOT EXISTS records_board ON records (host, board, outcome, time)",
    "CREATE INDEX IF NOT EXISTS records_time ON records (time, outcome)",
    "CREATE INDEX IF NOT EXISTS serials_number ON serials (lot, number)",
    "CREATE TABLE IF NOT EXISTS images (sha256 TEXT PRIMARY KEY, hex TEXT NOT NULL)",
};

std::string HostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "localhost";
  return name;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QVariant& v) { return v.isNull() ? std::string() : v.toString().toStdString(); }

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
  SqlSerialStore(const StoreAddress& a) : m_address(a) {
    static QAtomicInt counter;
    m_connection = QStringLiteral("burnwell-serials-%1").arg(counter.fetchAndAddRelaxed(1));
  }
  ~SqlSerialStore() override {
    {
      QSqlDatabase db = QSqlDatabase::database(m_connection, false);
      if (db.isValid()) db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
  }

  bool open(StoreError& e) {
    const bool pg = m_address.kind == StoreAddress::Kind::Postgres;
    if (!QSqlDatabase::isDriverAvailable(pg ? "QPSQL" : "QSQLITE"))
      return Fail(e, StoreFailure::Unreachable,
                  std::string("the Qt SQL driver for ") + (pg ? "PostgreSQL" : "SQLite") + " is not installed");
    QSqlDatabase db = QSqlDatabase::addDatabase(pg ? "QPSQL" : "QSQLITE", m_connection);
    if (pg) {
      db.setHostName(Q(m_address.host));
      db.setPort(m_address.port);
      db.setUserName(Q(m_address.user));
      db.setDatabaseName(Q(m_address.database));
      // A server or network that goes silent is noticed within seconds
      // instead of hanging a query for good.
      db.setConnectOptions("connect_timeout=5;keepalives=1;keepalives_idle=5;keepalives_interval=2;keepalives_count=2");
    } else {
      db.setDatabaseName(Q(m_address.path));
      db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=10000");
    }
    if (!db.open())
      return Fail(e, StoreFailure::Unreachable,
                  "the serial store " + address() + " cannot be reached: " + db.lastError().text().toStdString());
    m_host = HostName();
    m_pid = static_cast<int64_t>(::getpid());
    if (pg) {
      QSqlQuery q(db);
      q.exec("SET client_min_messages TO warning");
      if (!q.exec("SELECT pg_backend_pid(), backend_start::text FROM pg_stat_activity WHERE pid = pg_backend_pid()") ||
          !q.next())
        return Fail(e, StoreFailure::Unreachable, "the serial store " + address() + " does not answer");
      m_sessionPid = q.value(0).toLongLong();
      m_session = S(q.value(1));
    } else {
      QSqlQuery q(db);
      q.exec("PRAGMA journal_mode=WAL");
      m_sessionPid = m_pid;
      m_session = m_host + ":" + std::to_string(m_pid) + ":" + ProcessStartTime(m_pid) + ":" +
                  std::to_string(QDateTime::currentMSecsSinceEpoch());
    }
    return createSchema(e);
  }

  std::string address() const override {
    if (m_address.kind == StoreAddress::Kind::Postgres)
      return "postgresql://" + m_address.user + "@" + m_address.host + ":" + std::to_string(m_address.port) + "/" +
             m_address.database;
    return "sqlite:" + m_address.path;
  }

  bool createLot(const LotInfo& lot, const std::vector<SerialRow>& rows, StoreError& e) override {
    QSqlDatabase db = Db();
    if (!db.transaction()) return Lost(e, db.lastError().text());
    QSqlQuery q(db);
    q.prepare("SELECT name FROM lots WHERE name = ?");
    q.addBindValue(Q(lot.name));
    if (!q.exec()) return Rollback(db, e, q);
    if (q.next()) {
      db.rollback();
      return Fail(e, StoreFailure::LotExists, "the lot " + lot.name + " is already in " + address());
    }
    q.prepare("INSERT INTO lots (name, chip, area, address, units, source) VALUES (?, ?, ?, ?, ?, ?)");
    q.addBindValue(Q(lot.name));
    q.addBindValue(Q(lot.chip));
    q.addBindValue(SerialAreaName(lot.place.area));
    q.addBindValue(static_cast<qlonglong>(lot.place.address));
    q.addBindValue(lot.place.units);
    q.addBindValue(Q(lot.source));
    if (!q.exec()) return Rollback(db, e, q);
    q.prepare("INSERT INTO serials (lot, idx, number, units, state) VALUES (?, ?, ?, ?, ?)");
    for (const SerialRow& r : rows) {
      q.addBindValue(Q(lot.name));
      q.addBindValue(static_cast<qlonglong>(r.index));
      q.addBindValue(Q(std::to_string(r.number)));
      q.addBindValue(Q(UnitsText(r.units)));
      q.addBindValue(SerialStateName(r.state));
      if (!q.exec()) return Rollback(db, e, q);
    }
    if (!db.commit()) return Lost(e, db.lastError().text());
    return true;
  }

  std::optional<LotInfo> lot(const std::string& name, StoreError& e) override {
    QSqlQuery q(Db());
    q.prepare("SELECT name, chip, area, address, units, source FROM lots WHERE name = ?");
    q.addBindValue(Q(name));
    if (!q.exec()) return LostOpt<LotInfo>(e, q);
    if (!q.next()) {
      Fail(e, StoreFailure::UnknownLot, "unknown lot " + name + " in " + address());
      return std::nullopt;
    }
    RawLotInfo raw{S(q.value(0)), S(q.value(1)), S(q.value(2)), S(q.value(3)), S(q.value(4)), S(q.value(5))};
    LotInfo info;
    std::string why;
    if (!CheckLotInfo(raw, info, why)) {
      Fail(e, StoreFailure::BadRow, "the store " + address() + " holds a bad row: " + why);
      return std::nullopt;
    }
    return info;
  }

  std::vector<std::string> lotNames(StoreError& e) override {
    std::vector<std::string> names;
    QSqlQuery q(Db());
    if (!q.exec("SELECT name FROM lots ORDER BY name")) {
      Lost(e, q.lastError().text());
      return names;
    }
    while (q.next()) names.push_back(S(q.value(0)));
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
      const auto state = SerialStateFromName(S(q.value(0)));
      int64_t n = 0;
      if (!state || !ParseSigned(S(q.value(1)), n) || n < 0) {
        Fail(e, StoreFailure::BadRow, "the store " + address() + " holds a bad state \"" + S(q.value(0)) + "\"");
        return std::nullopt;
      }
      switch (*state) {
        case SerialState::Free: c.free = n; break;
        case SerialState::Reserved: c.reserved = n; break;
        case SerialState::Used: c.used = n; break;
        case SerialState::Void: c.voided = n; break;
      }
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
      Fail(e, StoreFailure::Exhausted, "the lot " + lotName + " has no free number left");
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
      q.prepare("SELECT idx, number, units, state, holder_host, holder_pid, holder_session FROM serials s "
                "WHERE lot = ? AND state = 'reserved' AND NOT EXISTS (SELECT 1 FROM pg_stat_activity a "
                "WHERE a.pid = s.holder_pid AND a.backend_start::text = s.holder_session) ORDER BY idx");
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
      const std::string holder = S(q.value(4));
      const std::string session = S(q.value(6));
      if (!pg) {
        // SQLite is one station's: a run of this host whose process has ended.
        int64_t pid = 0;
        const bool sameHost = holder.rfind(m_host + ":", 0) == 0;
        if (session == m_session) continue;
        if (!ParseSigned(S(q.value(5)), pid) || !sameHost || !ProcessGone(pid, SessionStartTime(session))) continue;
      }
      out.push_back({*row, holder});
    }
    return out;
  }

  bool resolveStale(const std::string& lotName, int64_t index, StoreError& e) override {
    QSqlDatabase db = Db();
    if (!db.transaction()) return Lost(e, db.lastError().text());
    QSqlQuery q(db);
    q.prepare("UPDATE serials SET state = 'void', holder_host = NULL, holder_pid = NULL, holder_session = NULL "
              "WHERE lot = ? AND idx = ? AND state = 'reserved' RETURNING number");
    q.addBindValue(Q(lotName));
    q.addBindValue(static_cast<qlonglong>(index));
    if (!q.exec()) return Rollback(db, e, q);
    if (!q.next()) {
      q.finish();
      db.rollback();
      return true;  // another run resolved it first
    }
    const std::string number = S(q.value(0));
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
    QSqlQuery q(Db());
    q.prepare("SELECT number, job, job_hash, image_sha256, base_sha256, checksum, chip_id, revision, cal_before, "
              "cal_after, board, host, time, duration_ms, outcome FROM records WHERE lot = ? AND idx = ? "
              "AND outcome <> 'abandoned'");
    q.addBindValue(Q(lotName));
    q.addBindValue(static_cast<qlonglong>(index));
    if (!q.exec()) return LostOpt<ChipRecord>(e, q);
    std::optional<ChipRecord> last;
    while (q.next()) {
      ChipRecord r;
      r.lot = lotName;
      r.index = index;
      int64_t v = 0;
      if (!ParseUnsigned(S(q.value(0)), r.number)) {
        Fail(e, StoreFailure::BadRow, "the store holds a bad record number at index " + std::to_string(index));
        return std::nullopt;
      }
      r.job = S(q.value(1));
      r.jobHash = S(q.value(2));
      r.imageSha256 = S(q.value(3));
      r.baseSha256 = S(q.value(4));
      r.checksum = S(q.value(5));
      r.chipId = ParseSigned(S(q.value(6)), v) ? static_cast<int>(v) : -1;
      r.revision = ParseSigned(S(q.value(7)), v) ? static_cast<int>(v) : -1;
      r.calibrationBefore = S(q.value(8));
      r.calibrationAfter = S(q.value(9));
      r.board = S(q.value(10));
      r.host = S(q.value(11));
      r.time = S(q.value(12));
      r.durationMs = ParseSigned(S(q.value(13)), v) ? v : 0;
      r.outcome = S(q.value(14));
      last = r;
    }
    return last;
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
    return S(q.value(0));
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
  QSqlDatabase Db() const { return QSqlDatabase::database(m_connection, false); }

  bool createSchema(StoreError& e) {
    QSqlDatabase db = Db();
    if (!db.transaction()) return Lost(e, db.lastError().text());
    QSqlQuery q(db);
    // Stations that start together would race to create the tables.
    if (m_address.kind == StoreAddress::Kind::Postgres && !q.exec("SELECT pg_advisory_xact_lock(20210)"))
      return Rollback(db, e, q);
    for (const char* statement : kSchema)
      if (!q.exec(statement)) return Rollback(db, e, q);
    if (!db.commit()) return Lost(e, db.lastError().text());
    return true;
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
      return Fail(e, StoreFailure::Failed,
                  "the number " + std::to_string(r.number) + " of lot " + r.lot + " is no longer reserved by this run");
    }
    q.finish();
    q.prepare("INSERT INTO records (lot, idx, number, job, job_hash, image_sha256, base_sha256, checksum, chip_id, "
              "revision, cal_before, cal_after, board, host, time, duration_ms, outcome) VALUES "
              "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    q.addBindValue(Q(r.lot));
    q.addBindValue(static_cast<qlonglong>(r.index));
    q.addBindValue(Q(std::to_string(r.number)));
    q.addBindValue(Q(r.job));
    q.addBindValue(Q(r.jobHash));
    q.addBindValue(Q(r.imageSha256));
    q.addBindValue(Q(r.baseSha256));
    q.addBindValue(Q(r.checksum));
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
    RawSerialRow raw{S(q.value(0)), S(q.value(1)), S(q.value(2)), S(q.value(3))};
    SerialRow row;
    std::string why;
    if (!CheckSerialRow(raw, place, row, why)) {
      Fail(e, StoreFailure::BadRow, "the store " + address() + " holds a bad row: " + why);
      return std::nullopt;
    }
    return row;
  }

  static bool Fail(StoreError& e, StoreFailure kind, std::string message) {
    e.kind = kind;
    e.message = std::move(message);
    return false;
  }
  bool Lost(StoreError& e, const QString& text) {
    return Fail(e, StoreFailure::Unreachable, "the serial store " + address() + " failed: " + text.toStdString());
  }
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
  QString m_connection;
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

// The serial store's Qt SQL connection: its name, its options and its end.
#include "store/sql_connection.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QSqlError>

namespace burnwell {

bool StoreFail(StoreError& e, StoreFailure kind, std::string message) {
  e.kind = kind;
  e.message = std::move(message);
  return false;
}

// Only a NULL value becomes "", but an empty non-NULL string also gives "", so the result cannot
// tell the two apart.
std::string SqlText(const QVariant& v) { return v.isNull() ? std::string() : v.toString().toStdString(); }

std::optional<LotInfo> LotOfRow(const QSqlQuery& q, const std::string& address, StoreError& e) {
  // The columns are read by position 0 to 5, so every SELECT that feeds this function must list
  // them in that order.
  const RawLotInfo raw{SqlText(q.value(0)), SqlText(q.value(1)), SqlText(q.value(2)),
                       SqlText(q.value(3)), SqlText(q.value(4)), SqlText(q.value(5))};
  LotInfo info;
  std::string why;
  // CheckLotInfo fills `info` and `why`; when it fails, the partly filled `info` is discarded and
  // only the reason reaches `e`.
  if (!CheckLotInfo(raw, info, why)) {
    StoreFail(e, StoreFailure::BadRow, "the store " + address + " holds a bad row: " + why);
    return std::nullopt;
  }
  return info;
}

SqlConnection::SqlConnection(const char* prefix, StoreAddress address) : m_address(std::move(address)) {
  // One counter is shared by every SqlConnection in the process, and the atomic increment keeps
  // names unique across threads: prefix "burnwell-serials" gives "burnwell-serials-0", then
  // "burnwell-serials-1".
  static QAtomicInt counter;
  m_name = QStringLiteral("%1-%2").arg(QLatin1String(prefix)).arg(counter.fetchAndAddRelaxed(1));
}

SqlConnection::~SqlConnection() {
  {
    // The inner block destroys this handle before removeDatabase runs, because Qt expects no live
    // QSqlDatabase of that name at removal.
    QSqlDatabase d = db();
    if (d.isValid()) d.close();
  }
  // Only once no QSqlDatabase of this name is left (the one above is gone).
  QSqlDatabase::removeDatabase(m_name);
}

bool SqlConnection::open(const SqlConnectOptions& options, StoreError& e) {
  const bool pg = postgres();
  auto fail = [&e](std::string message) { return StoreFail(e, StoreFailure::Unreachable, std::move(message)); };
  // The driver is checked first, so a missing plugin is reported as not installed rather than as a
  // failed open.
  if (!QSqlDatabase::isDriverAvailable(pg ? "QPSQL" : "QSQLITE"))
    return fail(std::string("the Qt SQL driver for ") + (pg ? "PostgreSQL" : "SQLite") + " is not installed");
  // This check must come before the open, because opening SQLite on a missing file would create an
  // empty store.
  if (!pg && options.mustExist && !QFileInfo::exists(QString::fromStdString(m_address.path)))
    return fail("the serial store " + address() + " does not exist");
  QSqlDatabase d = QSqlDatabase::addDatabase(pg ? "QPSQL" : "QSQLITE", m_name);
  if (pg) {
    d.setHostName(QString::fromStdString(m_address.host));
    d.setPort(m_address.port);
    d.setUserName(QString::fromStdString(m_address.user));
    d.setDatabaseName(QString::fromStdString(m_address.database));
    // With the defaults (idle 5, interval 2, two probes), a silent peer is given up on after about
    // 5 + 2×2 = 9 seconds.
    d.setConnectOptions(QStringLiteral("connect_timeout=%1;keepalives=1;keepalives_idle=%2;keepalives_interval=%3;"
                                       "keepalives_count=2")
                            .arg(options.connectTimeoutS)
                            .arg(options.keepAliveIdleS)
                            .arg(options.keepAliveIntervalS));
  } else {
    d.setDatabaseName(QString::fromStdString(m_address.path));
    d.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(options.sqliteBusyMs));
  }
  // A failed open leaves the connection registered under m_name; the destructor still closes and
  // removes it.
  if (!d.open())
    return fail("the serial store " + address() + " cannot be reached: " + d.lastError().text().toStdString());
  return true;
}

bool SqlConnection::lost(StoreError& e, const QString& text) const {
  return StoreFail(e, StoreFailure::Unreachable, "the serial store " + address() + " failed: " + text.toStdString());
}

bool SqlConnection::lost(StoreError& e, const QSqlQuery& q) const { return lost(e, q.lastError().text()); }

}  // namespace burnwell

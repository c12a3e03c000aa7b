#pragma once
// One Qt SQL connection to a serial store, owned by the object that reads or
// writes through it: made under a name no other connection of the process
// has ("PREFIX-N"), closed and removed with this object. A Qt SQL connection
// belongs to the thread that made it; whoever finds it broken drops this
// object and opens a new one.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <optional>
#include <string>

#include "store/serial_store.h"

namespace burnwell {

// Sets `e`; false, for one-line returns.
bool StoreFail(StoreError& e, StoreFailure kind, std::string message);

// A column's text; "" for NULL.
std::string SqlText(const QVariant& v);

// The lot on the query's current row, whose columns are name, chip, area,
// address, units, source; a row that breaks the lot's rules is BadRow in
// `e`, naming the store at `address`.
std::optional<LotInfo> LotOfRow(const QSqlQuery& q, const std::string& address, StoreError& e);

struct SqlConnectOptions {
  // PostgreSQL: how long connecting may take, and after how many seconds of
  // silence (then a probe every `keepAliveIntervalS`, two of them) a server
  // or network that went away is noticed instead of hanging a query.
  int connectTimeoutS = 5;
  int keepAliveIdleS = 5;
  int keepAliveIntervalS = 2;
  // SQLite: how long a statement waits for another process's write.
  int sqliteBusyMs = 10000;
  // SQLite: a file that is not there is "does not exist", never a new store.
  bool mustExist = false;
};

class SqlConnection {
 public:
  SqlConnection(const char* prefix, StoreAddress address);
  ~SqlConnection();
  SqlConnection(const SqlConnection&) = delete;
  SqlConnection& operator=(const SqlConnection&) = delete;

  // Unreachable in `e` when the driver is missing or the store cannot be reached.
  bool open(const SqlConnectOptions& options, StoreError& e);
  QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }
  bool postgres() const { return m_address.kind == StoreAddress::Kind::Postgres; }
  std::string address() const { return StoreAddressText(m_address); }
  // "the serial store ADDRESS failed: TEXT" (the database's words) as
  // Unreachable in `e`; false. A failed statement means the connection is
  // to be dropped and opened anew.
  bool lost(StoreError& e, const QString& text) const;
  bool lost(StoreError& e, const QSqlQuery& q) const;

 private:
  StoreAddress m_address;
  QString m_name;
};

}  // namespace burnwell

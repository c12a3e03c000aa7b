#pragma once
// One Qt SQL connection to a serial store, owned by the object that reads or
// writes through it: made under a name no other connection of the process
// has ("PREFIX-N"), closed and removed with this object. A Qt SQL connection
// belongs to the thread that made it; whoever finds it broken drops this
// object and opens a new one.
#include <QSqlDatabase>
#include <QString>

#include <string>

#include "store/serial_store.h"

namespace burnwell {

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

 private:
  StoreAddress m_address;
  QString m_name;
};

}  // namespace burnwell

#pragma once
// burnwell-cli serve: the line view's web server (Qt HTTP Server). Read only;
// every answer carries a Content-Security-Policy; a request is at most
// kMaxRequestBytes; a request line that is not HTTP gets 400 and the server
// goes on. The store is read on a thread of its own (StoreWatcher): the
// dashboard is answered from its last reading, a unit or a report waits for
// the store at most a few seconds, so a store that hangs never hangs the
// server; the page says when the store stops answering, and the watcher
// reconnects when it answers again. Pages learn of a change by Server-Sent
// Events (/api/events) within the watcher's poll (a quarter of a second);
// the streams are few (ServeOptions::maxStreams, then 503) and each is
// closed when its client is gone or stops reading.
#include <QAbstractHttpServer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lineview/line_tally.h"
#include "lineview/line_text.h"
#include "store/line_reader.h"

class QTcpServer;
class QTcpSocket;
class QHttpServerResponder;

namespace burnwell::lineview {

constexpr qint64 kMaxRequestBytes = 16 * 1024;

struct ServeOptions {
  StoreAddress store;
  std::vector<std::string> logs;
  QHostAddress host = QHostAddress::LocalHost;
  quint16 port = 8090;
  std::string token;   // empty: none (loopback only)
  std::string wwwDir;  // the page's files ('/' at the end)
  int pollMs = 250;
  int requestTimeoutMs = 5000;
  int silentAfterMs = 3000;  // the store counts as not answering after this long without a reply
  // Live event streams (/api/events): at most this many at once (one per
  // open dashboard); a comment every `keepAliveMs` lets a client that went
  // away be noticed; a stream whose client has stopped reading is closed
  // once this much is waiting for it.
  int maxStreams = 64;
  int keepAliveMs = 15000;
  qint64 streamBacklogBytes = 64 * 1024;
};

// What the watcher read at its last poll.
struct Reading {
  std::shared_ptr<const LineSnapshot> snapshot;  // the last one read (kept while the store is away)
  std::vector<LogView> logs;
  bool answering = false;
  std::string message;
  std::string checked;  // when the store last answered
  long long version = 0;  // grows with every change seen
};

// Reads the store on a thread of its own: a cheap mark every poll; when it
// moved, the records of the last minutes (tallied), the lots' counts and the
// live reservations; every record again every half hour and after the
// store came back; unit and report requests between polls.
class StoreWatcher {
 public:
  using Job = std::function<void(LineReader* reader, const std::string& error)>;
  StoreWatcher(StoreAddress address, std::vector<std::string> logs, int pollMs,
               std::function<void(std::shared_ptr<const Reading>)> publish);
  ~StoreWatcher();
  // False when too many requests wait already (the store is slow or gone).
  bool post(Job job);
  // Ends the thread; false when it is still stuck in the store after `ms`.
  bool stop(int ms);

 private:
  void run();
  void poll();
  bool readLogs();
  StoreAddress m_address;
  std::vector<std::string> m_logPaths;
  int m_pollMs;
  std::function<void(std::shared_ptr<const Reading>)> m_publish;
  std::unique_ptr<LineReader> m_reader;
  std::optional<ChangeMark> m_mark;
  LineTally m_tally;
  bool m_tallied = false;
  std::chrono::steady_clock::time_point m_tallyTime;
  std::vector<LotSummary> m_lotsBefore;
  std::string m_lastHour;
  std::shared_ptr<const LineSnapshot> m_snapshot;
  std::vector<LogView> m_logs;
  std::vector<std::pair<long long, long long>> m_logStamps;  // size and modification time
  long long m_version = 0;
  bool m_answering = false;
  std::string m_message, m_checked;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<Job> m_jobs;
  bool m_stop = false;
  bool m_done = false;
  std::thread m_thread;
};

class LineServer : public QAbstractHttpServer {
  Q_OBJECT
 public:
  explicit LineServer(ServeOptions options, QObject* parent = nullptr);
  ~LineServer() override;
  // Starts listening; false with `error` set. The port is the one bound.
  bool start(std::string& error);
  quint16 port() const { return m_port; }
  // The address to open, with the token when one is needed.
  std::string url() const;
  // Stops reading the store; false when a query still hangs after `ms`
  // (the program then ends without waiting for it).
  bool stopWatching(int ms);

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

 private:
  struct Pending;
  struct Stream;
  void accepted(QTcpSocket* socket);
  void received(QTcpSocket* socket);
  void published(std::shared_ptr<const Reading> reading);
  void watch();
  StoreStatus storeStatus() const;
  void pushAll();
  // Writes `bytes` to every stream; closes those whose client stopped reading.
  void writeStreams(const QByteArray& bytes);
  bool authorised(const QHttpServerRequest& request) const;
  void answerLater(QHttpServerResponder&& responder, QTcpSocket* socket, bool head,
                   std::function<std::pair<int, std::string>(LineReader*)> query, QByteArray type);
  void finish(quint64 id, int status, const std::string& body);
  // Keeps a request's responder until finish(id, ...).
  quint64 park(QHttpServerResponder&& responder, QTcpSocket* socket, bool head, QByteArray type);
  QByteArray dashboardJson() const;
  QByteArray eventData() const;

  ServeOptions m_options;
  quint16 m_port = 0;
  QTcpServer* m_tcp = nullptr;
  std::map<std::string, QByteArray> m_files;  // the page's files by name
  std::unique_ptr<StoreWatcher> m_watcher;
  std::shared_ptr<const Reading> m_reading;
  QElapsedTimer m_heard;  // since the watcher last reported
  bool m_silent = false;
  std::string m_silentSince;
  QTimer m_watchdog;
  quint64 m_nextId = 1;
  std::map<quint64, std::unique_ptr<Pending>> m_pending;
  std::vector<quint64> m_firstWaiters;  // dashboard requests before the first reading
  std::vector<std::unique_ptr<Stream>> m_streams;
  QTimer m_keepAlive;
  std::string m_lastEvent;
};

// "2026-12-12T20:51:03Z" for now.
std::string NowUtc();

}  // namespace burnwell::lineview

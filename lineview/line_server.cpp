// The line view's web server and the store watcher behind it.
#include "lineview/line_server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <ctime>
#include <fstream>
#include <sstream>

#include "base/json_writer.h"

namespace burnwell::lineview {

namespace {

using Status = QHttpServerResponder::StatusCode;

const char* const kPageFiles[] = {"index.html", "unit.html", "app.js", "unit.js", "style.css"};

const QByteArray kCsp =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'; "
    "form-action 'self'; base-uri 'none'; frame-ancestors 'none'";
// The report is one file with its style and charts inside.
const QByteArray kReportCsp = "default-src 'none'; style-src 'unsafe-inline'; img-src data:; base-uri 'none'; "
                              "form-action 'none'; frame-ancestors 'none'";

std::string ErrorJson(const std::string& message) { return JsonObject(true).str("error", message).text(); }

QByteArray Bytes(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

// The path's segments, each percent-decoded ("/unit/a%2Fb/7" -> unit, a/b, 7).
std::vector<std::string> Segments(const QUrl& url) {
  std::vector<std::string> out;
  const QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();
  for (const QByteArray& part : path.split('/'))
    if (!part.isEmpty()) out.push_back(QUrl::fromPercentEncoding(part).toStdString());
  return out;
}

bool SameText(const std::string& a, const std::string& b) {
  // Constant time in the length of the token.
  unsigned diff = a.size() == b.size() ? 0u : 1u;
  for (size_t i = 0; i < b.size(); ++i) diff |= static_cast<unsigned>(a[i % std::max<size_t>(a.size(), 1)] ^ b[i]);
  return diff == 0 && !b.empty();
}

// A request's first line as HTTP knows it: METHOD SP TARGET SP HTTP/1.x.
bool LooksLikeRequestLine(const QByteArray& line) {
  const QList<QByteArray> parts = line.trimmed().split(' ');
  if (parts.size() != 3) return false;
  for (const char c : parts[0])
    if (c < 'A' || c > 'Z') return false;
  return !parts[0].isEmpty() && parts[1].startsWith('/') && (parts[2] == "HTTP/1.1" || parts[2] == "HTTP/1.0");
}

void WriteRaw(QTcpSocket* socket, int status, const char* reason) {
  const QByteArray body = QByteArray(reason) + "\n";
  socket->write("HTTP/1.1 " + QByteArray::number(status) + " " + reason +
                "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Security-Policy: " + kCsp +
                "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
  socket->disconnectFromHost();
}

}  // namespace

std::string NowUtc() { return IsoUtc(static_cast<long long>(std::time(nullptr))); }

// ---- StoreWatcher ---------------------------------------------------------------

StoreWatcher::StoreWatcher(StoreAddress address, std::vector<std::string> logs, int pollMs,
                           std::function<void(std::shared_ptr<const Reading>)> publish)
    : m_address(std::move(address)), m_logPaths(std::move(logs)), m_pollMs(pollMs), m_publish(std::move(publish)) {
  m_logs.resize(m_logPaths.size());
  m_logStamps.assign(m_logPaths.size(), {-1, -1});
  for (size_t i = 0; i < m_logPaths.size(); ++i) m_logs[i].path = m_logPaths[i];
  m_thread = std::thread([this] { run(); });
}

StoreWatcher::~StoreWatcher() {
  if (m_thread.joinable()) {
    {
      std::lock_guard lock(m_mutex);
      m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
  }
}

bool StoreWatcher::stop(int ms) {
  std::unique_lock lock(m_mutex);
  m_stop = true;
  m_wake.notify_all();
  if (!m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_done; })) return false;
  lock.unlock();
  m_thread.join();
  return true;
}

bool StoreWatcher::post(Job job) {
  {
    std::lock_guard lock(m_mutex);
    if (m_jobs.size() >= 16) return false;
    m_jobs.push_back(std::move(job));
  }
  m_wake.notify_all();
  return true;
}

void StoreWatcher::run() {
  auto next = std::chrono::steady_clock::now();
  for (;;) {
    Job job;
    {
      std::unique_lock lock(m_mutex);
      m_wake.wait_until(lock, next, [this] { return m_stop || !m_jobs.empty(); });
      if (m_stop) break;
      if (!m_jobs.empty()) {
        job = std::move(m_jobs.front());
        m_jobs.pop_front();
      }
    }
    if (job) {
      std::string error;
      if (!m_reader) {
        StoreError e;
        m_reader = OpenLineReader(m_address, e);
        error = e.message;
      }
      job(m_reader.get(), error);
      if (std::chrono::steady_clock::now() < next) continue;
    }
    poll();
    next = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_pollMs);
  }
  m_reader.reset();
  std::lock_guard lock(m_mutex);
  m_done = true;
  m_wake.notify_all();
}

bool StoreWatcher::readLogs() {
  bool changed = false;
  for (size_t i = 0; i < m_logPaths.size(); ++i) {
    struct stat st {};
    LogView& view = m_logs[i];
    if (::stat(m_logPaths[i].c_str(), &st) != 0) {
      if (view.read || view.error.empty()) changed = true;
      view = LogView{m_logPaths[i], false, "cannot read the log", {}};
      m_logStamps[i] = {-1, -1};
      continue;
    }
    const std::pair<long long, long long> stamp{static_cast<long long>(st.st_size),
                                                static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL +
                                                    st.st_mtim.tv_nsec};
    if (stamp == m_logStamps[i]) continue;
    std::ifstream in(m_logPaths[i], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) {
      view = LogView{m_logPaths[i], false, "cannot read the log", {}};
    } else {
      view = LogView{m_logPaths[i], true, "", SummariseLog(text.str())};
    }
    m_logStamps[i] = stamp;
    changed = true;
  }
  return changed;
}

void StoreWatcher::poll() {
  bool changed = readLogs();
  StoreError e;
  if (!m_reader) m_reader = OpenLineReader(m_address, e);
  const std::string now = NowUtc();
  const auto clock = std::chrono::steady_clock::now();
  bool ok = m_reader != nullptr;
  std::optional<ChangeMark> mark;
  if (ok) mark = m_reader->mark(m_tally.readFrom(), e);
  ok = mark.has_value();
  // Every record again now and then: one written by a station whose clock
  // was more than the tally's window behind is counted then.
  const bool full = !m_tallied || clock - m_tallyTime > std::chrono::minutes(30);
  if (ok && (full || !m_snapshot || !m_mark || !(*mark == *m_mark) || now.substr(0, 13) != m_lastHour)) {
    std::optional<std::vector<ChipRecord>> records;
    if (full) {
      records = m_reader->recordsFrom("", e);
      if (records) {
        m_tally = LineTally();
        m_tallied = true;
        m_tallyTime = clock;
      }
    } else {
      records = m_reader->recordsFrom(m_tally.readFrom(), e);
    }
    if (records) m_tally.fold(*records);
    auto lots = records ? m_reader->lots(m_lotsBefore, e) : std::nullopt;
    auto reserved = lots ? m_reader->reservations(e) : std::nullopt;
    ok = reserved.has_value();
    if (ok) {
      m_lotsBefore = *lots;
      auto snapshot = m_tally.snapshot(std::move(*lots), *reserved, now);
      m_snapshot = std::make_shared<const LineSnapshot>(std::move(snapshot));
      // The mark as it was before this read: a change during it shows at the next poll.
      m_mark = mark;
      m_mark->since = m_tally.readFrom() == mark->since ? mark->since : std::string("-");
      m_lastHour = now.substr(0, 13);
      changed = true;
    }
  }
  if (!ok) {
    // Reconnect at the next poll (a server that restarted, a file
    // replaced), and read every record again then.
    m_reader.reset();
    m_mark.reset();
    m_tallied = false;
    m_lotsBefore.clear();
    if (m_answering || m_message != e.message) changed = true;
    m_answering = false;
    m_message = e.message.empty() ? "the store does not answer" : e.message;
  } else {
    if (!m_answering) changed = true;
    m_answering = true;
    m_message.clear();
    m_checked = now;
  }
  if (changed) ++m_version;
  auto reading = std::make_shared<Reading>();
  reading->snapshot = m_snapshot;
  reading->logs = m_logs;
  reading->answering = m_answering;
  reading->message = m_message;
  reading->checked = m_checked;
  reading->version = m_version;
  m_publish(std::move(reading));
}

// ---- LineServer -------------------------------------------------------------------

struct LineServer::Pending {
  std::unique_ptr<QHttpServerResponder> responder;
  QTcpSocket* socket = nullptr;
  bool head = false;
  QByteArray type;
};

struct LineServer::Stream {
  std::unique_ptr<QHttpServerResponder> responder;
  QTcpSocket* socket = nullptr;
};

namespace {

// Counts each connection's request bytes before the server reads them, and
// answers a request line that is not HTTP, or a request over the limit,
// itself: the server never buffers more than the limit and never sees junk.
class BoundedTcpServer : public QTcpServer {
 public:
  std::function<void(QTcpSocket*)> onAccepted;

 protected:
  void incomingConnection(qintptr descriptor) override {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
      delete socket;
      return;
    }
    if (onAccepted) onAccepted(socket);
    addPendingConnection(socket);
  }
};

}  // namespace

LineServer::LineServer(ServeOptions options, QObject* parent) : QAbstractHttpServer(parent), m_options(std::move(options)) {
  connect(&m_watchdog, &QTimer::timeout, this, [this] { watch(); });
  // A comment line keeps proxies from closing an idle stream and makes the
  // system notice a client that went away (its connection fails on write).
  connect(&m_keepAlive, &QTimer::timeout, this, [this] { writeStreams(": still here\n\n"); });
}

LineServer::~LineServer() {
  m_watcher.reset();
  m_pending.clear();
  m_streams.clear();
}

bool LineServer::start(std::string& error) {
  for (const char* name : kPageFiles) {
    std::ifstream in(m_options.wwwDir + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) {
      error = "the page's files are missing: cannot read " + m_options.wwwDir + name;
      return false;
    }
    m_files[name] = Bytes(text.str());
  }
  auto* tcp = new BoundedTcpServer;
  tcp->setParent(this);
  tcp->onAccepted = [this](QTcpSocket* s) { accepted(s); };
  if (!tcp->listen(m_options.host, m_options.port)) {
    error = "cannot listen on " + m_options.host.toString().toStdString() + ":" + std::to_string(m_options.port) +
            ": " + tcp->errorString().toStdString();
    delete tcp;
    return false;
  }
  m_tcp = tcp;
  m_port = tcp->serverPort();
  bind(tcp);
  m_heard.start();
  m_watcher = std::make_unique<StoreWatcher>(m_options.store, m_options.logs, m_options.pollMs,
                                             [this](std::shared_ptr<const Reading> r) {
                                               QMetaObject::invokeMethod(
                                                   this, [this, r] { published(r); }, Qt::QueuedConnection);
                                             });
  m_watchdog.start(250);
  m_keepAlive.start(m_options.keepAliveMs);
  return true;
}

bool LineServer::stopWatching(int ms) {
  if (!m_watcher) return true;
  if (!m_watcher->stop(ms)) return false;
  m_watcher.reset();
  return true;
}

std::string LineServer::url() const {
  QString host = m_options.host.toString();
  if (m_options.host.protocol() == QAbstractSocket::IPv6Protocol) host = "[" + host + "]";
  std::string u = "http://" + host.toStdString() + ":" + std::to_string(m_port) + "/";
  if (!m_options.token.empty()) u += "?token=" + QUrl::toPercentEncoding(QString::fromStdString(m_options.token)).toStdString();
  return u;
}

void LineServer::accepted(QTcpSocket* socket) {
  socket->setProperty("bw_pending", 0);
  connect(socket, &QTcpSocket::readyRead, this, [this, socket] { received(socket); });
  connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
    for (auto it = m_pending.begin(); it != m_pending.end();) {
      if (it->second->socket == socket) it = m_pending.erase(it);
      else ++it;
    }
    std::erase_if(m_streams, [socket](const std::unique_ptr<Stream>& s) { return s->socket == socket; });
  });
}

void LineServer::received(QTcpSocket* socket) {
  // Runs before the HTTP server reads the socket (connected first).
  if (socket->property("bw_refused").toBool()) {
    socket->readAll();
    return;
  }
  const qint64 before = socket->property("bw_pending").toLongLong();
  const qint64 total = before + socket->bytesAvailable();
  socket->setProperty("bw_pending", total);
  auto refuse = [socket](int status, const char* reason) {
    socket->setProperty("bw_refused", true);
    socket->readAll();
    WriteRaw(socket, status, reason);
  };
  if (total > kMaxRequestBytes) return refuse(413, "Payload Too Large");
  if (before == 0 || !socket->property("bw_line_checked").toBool()) {
    const QByteArray head = socket->peek(std::min<qint64>(socket->bytesAvailable(), 8192));
    const qsizetype end = head.indexOf('\n');
    if (end < 0) {
      if (total >= 8192) return refuse(414, "URI Too Long");
      return;
    }
    if (!LooksLikeRequestLine(head.left(end))) return refuse(400, "Bad Request");
    socket->setProperty("bw_line_checked", true);
  }
}

void LineServer::published(std::shared_ptr<const Reading> reading) {
  m_heard.restart();
  const bool wasSilent = m_silent;
  m_silent = false;
  const bool changed = !m_reading || m_reading->version != reading->version || wasSilent;
  m_reading = std::move(reading);
  if (changed) pushAll();
  const std::vector<quint64> waiters = std::move(m_firstWaiters);
  m_firstWaiters.clear();
  for (const quint64 id : waiters) finish(id, 200, dashboardJson().toStdString());
}

void LineServer::watch() {
  if (!m_silent && m_heard.elapsed() > m_options.silentAfterMs) {
    m_silent = true;
    m_silentSince = NowUtc();
    pushAll();
  }
}

StoreStatus LineServer::storeStatus() const {
  StoreStatus s;
  s.address = StoreAddressText(m_options.store);
  if (m_silent) {
    s.answering = false;
    s.message = "the store has not answered for " + std::to_string(m_heard.elapsed() / 1000) + " s";
    s.since = m_silentSince;
  } else if (!m_reading) {
    s.answering = false;
    s.message = "connecting to the store";
  } else {
    s.answering = m_reading->answering;
    s.message = m_reading->message;
  }
  if (m_reading) s.checked = m_reading->checked;
  if (!s.answering && s.since.empty()) s.since = s.checked;
  return s;
}

QByteArray LineServer::dashboardJson() const {
  std::vector<LogView> none;
  return Bytes(DashboardJson(m_reading ? m_reading->snapshot.get() : nullptr, storeStatus(),
                             m_reading ? m_reading->logs : none, NowUtc()));
}

QByteArray LineServer::eventData() const {
  return Bytes(JsonObject(true)
                   .num("version", m_reading ? m_reading->version : 0)
                   .num("records", m_reading && m_reading->snapshot ? m_reading->snapshot->records : 0)
                   .raw("store", StoreJson(storeStatus()))
                   .text());
}

void LineServer::pushAll() { writeStreams("event: update\ndata: " + eventData() + "\n\n"); }

void LineServer::writeStreams(const QByteArray& bytes) {
  std::vector<std::unique_ptr<Stream>> stalled;
  for (auto& s : m_streams) {
    // What the system could not send yet waits in the socket: a client that
    // stopped reading (a hung tab, a dead link) would make it grow for good.
    if (s->socket->bytesToWrite() + bytes.size() > m_options.streamBacklogBytes) stalled.push_back(std::move(s));
    else s->responder->writeBody(bytes);
  }
  if (stalled.empty()) return;
  std::erase(m_streams, nullptr);
  for (auto& s : stalled) s->socket->abort();
}

bool LineServer::authorised(const QHttpServerRequest& request) const {
  if (m_options.token.empty()) return true;
  const std::string& token = m_options.token;
  QByteArray auth;
  QByteArray cookie;
  for (const auto& [k, v] : request.headers()) {
    if (k.compare("authorization", Qt::CaseInsensitive) == 0) auth = v;
    if (k.compare("cookie", Qt::CaseInsensitive) == 0) cookie += v + ";";
  }
  if (auth.startsWith("Bearer ") && SameText(auth.mid(7).trimmed().toStdString(), token)) return true;
  for (const QByteArray& part : cookie.split(';')) {
    const QByteArray p = part.trimmed();
    if (p.startsWith("burnwell_token=") && SameText(QUrl::fromPercentEncoding(p.mid(15)).toStdString(), token))
      return true;
  }
  const QString given = request.query().queryItemValue("token", QUrl::FullyDecoded);
  return SameText(given.toStdString(), token);
}

void LineServer::missingHandler(const QHttpServerRequest&, QTcpSocket* socket) { WriteRaw(socket, 404, "Not Found"); }

bool LineServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
  socket->setProperty("bw_pending", 0);
  socket->setProperty("bw_line_checked", false);
  QHttpServerResponder responder = makeResponder(request, socket);
  const bool head = request.method() == QHttpServerRequest::Method::Head;
  std::vector<std::pair<QByteArray, QByteArray>> extra;
  auto send = [&](int status, const QByteArray& type, const QByteArray& body, const QByteArray& csp = kCsp) {
    responder.writeStatusLine(static_cast<Status>(status));
    responder.writeHeader("Content-Type", type);
    responder.writeHeader("Content-Security-Policy", csp);
    responder.writeHeader("X-Content-Type-Options", "nosniff");
    responder.writeHeader("X-Frame-Options", "DENY");
    responder.writeHeader("Referrer-Policy", "no-referrer");
    responder.writeHeader("Cache-Control", "no-store");
    for (const auto& [k, v] : extra) responder.writeHeader(k, v);
    responder.writeHeader("Content-Length", QByteArray::number(body.size()));
    if (head) responder.writeBody("", 0);
    else responder.writeBody(body);
    return true;
  };
  const QByteArray json = "application/json; charset=utf-8";
  auto error = [&](int status, const std::string& message) { return send(status, json, Bytes(ErrorJson(message))); };

  if (request.method() != QHttpServerRequest::Method::Get && !head) {
    extra.push_back({"Allow", "GET, HEAD"});
    return error(405, "the line view is read only: GET and HEAD only");
  }
  if (!request.body().isEmpty()) return error(400, "a GET request has no body");
  // Without a token the server is loopback only: a page of another site
  // that names this port under its own host name gets nothing.
  if (m_options.token.empty()) {
    const QUrl host = QUrl("http://" + QString::fromUtf8(request.value("Host")));
    const QString name = host.host();
    if (!request.value("Host").isEmpty() && name != "127.0.0.1" && name != "localhost" && name != "::1" &&
        name != m_options.host.toString())
      return error(400, "unexpected Host");
  }
  if (!authorised(request)) {
    extra.push_back({"WWW-Authenticate", "Bearer realm=\"burnwell\""});
    return error(401, "this line view needs its token: open the address serve printed, or send "
                      "Authorization: Bearer TOKEN");
  }
  if (!m_options.token.empty() && request.query().hasQueryItem("token"))
    extra.push_back({"Set-Cookie", "burnwell_token=" + QUrl::toPercentEncoding(QString::fromStdString(m_options.token)) +
                                       "; Path=/; HttpOnly; SameSite=Strict"});

  const std::vector<std::string> seg = Segments(request.url());
  const QByteArray html = "text/html; charset=utf-8";
  if (seg.empty()) return send(200, html, m_files["index.html"]);
  if (seg[0] == "static" && seg.size() == 2) {
    const auto it = m_files.find(seg[1]);
    if (it == m_files.end() || seg[1].find(".html") != std::string::npos) return error(404, "no such file");
    const QByteArray type = seg[1].ends_with(".js") ? "text/javascript; charset=utf-8" : "text/css; charset=utf-8";
    return send(200, type, it->second);
  }
  if (seg[0] == "unit" && seg.size() == 1) {
    const QUrlQuery q = request.query();
    if (!q.hasQueryItem("lot") && !q.hasQueryItem("number")) return send(200, html, m_files["unit.html"]);
    const std::string lot = q.queryItemValue("lot", QUrl::FullyDecoded).toStdString();
    const std::string number = q.queryItemValue("number", QUrl::FullyDecoded).trimmed().toStdString();
    uint64_t n = 0;
    if (lot.empty() || !ParseUnsigned(number, n)) return error(400, "give a lot and a decimal number");
    extra.push_back({"Location", "/unit/" + QUrl::toPercentEncoding(QString::fromStdString(lot)) + "/" +
                                     QByteArray::number(static_cast<qulonglong>(n))});
    return send(303, "text/plain; charset=utf-8", "See Other\n");
  }
  uint64_t number = 0;
  if (seg[0] == "unit" && seg.size() == 3) {
    if (!ParseUnsigned(seg[2], number)) return error(400, "a serial number is decimal");
    return send(200, html, m_files["unit.html"]);
  }
  if (seg[0] == "chart" && seg.size() == 2 && (seg[1] == "hourly.svg" || seg[1] == "failures.svg")) {
    const LineSnapshot empty;
    const LineSnapshot& s = m_reading && m_reading->snapshot ? *m_reading->snapshot : empty;
    const std::string svg = seg[1] == "hourly.svg" ? HourlyChartSvg(s.hourly) : FailuresChartSvg(s.failures);
    return send(200, "image/svg+xml", Bytes(svg));
  }
  if (seg[0] == "report" && seg.size() == 2) {
    const std::string lot = seg[1];
    answerLater(std::move(responder), socket, head,
                [lot](LineReader* reader) -> std::pair<int, std::string> {
                  StoreError e;
                  const auto r = reader->report(lot, e);
                  if (!r)
                    return {e.kind == StoreFailure::UnknownLot ? 404 : 503,
                            "<!DOCTYPE html><title>Lot report</title><p>" + HtmlEscaped(e.message) + "</p>"};
                  return {200, LotReportHtml(*r, reader->address(), NowUtc())};
                },
                html);
    return true;
  }
  if (seg[0] != "api") return error(404, "no such page");
  if (seg.size() == 2 && seg[1] == "dashboard") {
    if (m_reading) return send(200, json, dashboardJson());
    // Right after the start: answered with the first reading (or, if the
    // store is slow to answer, with what is known then).
    const quint64 id = park(std::move(responder), socket, head, json);
    m_firstWaiters.push_back(id);
    QTimer::singleShot(m_options.requestTimeoutMs, this, [this, id] { finish(id, 200, dashboardJson().toStdString()); });
    return true;
  }
  if (seg.size() == 2 && seg[1] == "lots") {
    JsonArray lots(true);
    if (m_reading && m_reading->snapshot)
      for (const auto& l : m_reading->snapshot->lots) lots.raw(LotJson(l));
    return send(200, json, Bytes(JsonObject(true).raw("store", StoreJson(storeStatus())).raw("lots", lots.text()).text()));
  }
  if (seg.size() == 2 && seg[1] == "events") {
    if (head) return send(200, "text/event-stream", "");
    if (static_cast<int>(m_streams.size()) >= m_options.maxStreams) {
      extra.push_back({"Retry-After", "30"});
      return send(503, "text/plain; charset=utf-8",
                  "this line view already sends live updates to " + QByteArray::number(m_options.maxStreams) +
                      " pages, its most; close a page of it or try again later\n");
    }
    // A client that is gone, or has not taken what was sent for this long,
    // is dropped by the system; the keep-alive comments give it something
    // to take.
    const int fd = static_cast<int>(socket->socketDescriptor());
    const unsigned int userTimeoutMs = static_cast<unsigned int>(2 * m_options.keepAliveMs + 15000);
    if (fd >= 0) ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeoutMs, sizeof userTimeoutMs);
    responder.writeStatusLine(Status::Ok);
    responder.writeHeader("Content-Type", "text/event-stream");
    responder.writeHeader("Content-Security-Policy", kCsp);
    responder.writeHeader("X-Content-Type-Options", "nosniff");
    responder.writeHeader("Cache-Control", "no-store");
    for (const auto& [k, v] : extra) responder.writeHeader(k, v);
    responder.writeBody("retry: 1000\nevent: update\ndata: " + eventData() + "\n\n");
    m_streams.push_back(std::make_unique<Stream>(
        Stream{std::make_unique<QHttpServerResponder>(std::move(responder)), socket}));
    return true;
  }
  if (seg.size() == 4 && seg[1] == "unit") {
    if (!ParseUnsigned(seg[3], number)) return error(400, "a serial number is decimal");
    const std::string lot = seg[2];
    answerLater(std::move(responder), socket, head,
                [lot, number](LineReader* reader) -> std::pair<int, std::string> {
                  StoreError e;
                  const auto u = reader->unit(lot, number, e);
                  if (u) return {200, UnitJson(*u)};
                  if (e.kind == StoreFailure::None)
                    return {404, ErrorJson("lot " + lot + " has no number " + std::to_string(number))};
                  return {e.kind == StoreFailure::UnknownLot ? 404 : 503, ErrorJson(e.message)};
                },
                json);
    return true;
  }
  if (seg.size() == 3 && seg[1] == "lot") {
    const std::string lot = seg[2];
    answerLater(std::move(responder), socket, head,
                [lot](LineReader* reader) -> std::pair<int, std::string> {
                  StoreError e;
                  const auto r = reader->report(lot, e);
                  if (r) return {200, LotReportJson(*r)};
                  return {e.kind == StoreFailure::UnknownLot ? 404 : 503, ErrorJson(e.message)};
                },
                json);
    return true;
  }
  return error(404, "no such API");
}

quint64 LineServer::park(QHttpServerResponder&& responder, QTcpSocket* socket, bool head, QByteArray type) {
  const quint64 id = m_nextId++;
  auto pending = std::make_unique<Pending>();
  pending->responder = std::make_unique<QHttpServerResponder>(std::move(responder));
  pending->socket = socket;
  pending->head = head;
  pending->type = type;
  m_pending[id] = std::move(pending);
  return id;
}

void LineServer::answerLater(QHttpServerResponder&& responder, QTcpSocket* socket, bool head,
                             std::function<std::pair<int, std::string>(LineReader*)> query, QByteArray type) {
  const quint64 id = park(std::move(responder), socket, head, type);
  const bool posted = m_watcher->post([this, id, query](LineReader* reader, const std::string& why) {
    std::pair<int, std::string> answer{503, ErrorJson(why.empty() ? "the store cannot be reached" : why)};
    if (reader) answer = query(reader);
    QMetaObject::invokeMethod(
        this, [this, id, answer] { finish(id, answer.first, answer.second); }, Qt::QueuedConnection);
  });
  if (!posted) return finish(id, 503, ErrorJson("the store is busy or does not answer; try again"));
  QTimer::singleShot(m_options.requestTimeoutMs, this,
                     [this, id] { finish(id, 503, ErrorJson("the store does not answer")); });
}

void LineServer::finish(quint64 id, int status, const std::string& body) {
  const auto it = m_pending.find(id);
  if (it == m_pending.end()) return;
  std::unique_ptr<Pending> p = std::move(it->second);
  m_pending.erase(it);
  QHttpServerResponder& r = *p->responder;
  const bool page = p->type.startsWith("text/html");
  r.writeStatusLine(static_cast<Status>(status));
  r.writeHeader("Content-Type", page && status != 200 ? QByteArray("text/html; charset=utf-8") : p->type);
  r.writeHeader("Content-Security-Policy", page ? kReportCsp : kCsp);
  r.writeHeader("X-Content-Type-Options", "nosniff");
  r.writeHeader("X-Frame-Options", "DENY");
  r.writeHeader("Referrer-Policy", "no-referrer");
  r.writeHeader("Cache-Control", "no-store");
  r.writeHeader("Content-Length", QByteArray::number(static_cast<qlonglong>(body.size())));
  if (p->head) r.writeBody("", 0);
  else r.writeBody(body.data(), static_cast<qint64>(body.size()));
}

}  // namespace burnwell::lineview

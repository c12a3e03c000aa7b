// The line view: `serve` (a read-only web server over a serial store and
// production logs: the dashboard, a unit's history, JSON under /api/) and
// `report` (a lot's paperwork as one HTML file). lineview/ does the work.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QHostAddress>
#include <QSocketNotifier>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

#include "cli/cli.h"
#include "base/file_io.h"
#include "lineview/line_server.h"
#include "lineview/line_text.h"

namespace burnwell::cli {

namespace {

// Ctrl+C, SIGTERM and SIGHUP end serve through its event loop (the handler
// only writes a byte to a pipe the loop watches).
int g_stopPipe[2] = {-1, -1};

void OnStopSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_stopPipe[1], &byte, 1);
}

class StopOnSignal {
 public:
  StopOnSignal() {
    if (::pipe(g_stopPipe) != 0) return;
    m_notifier = std::make_unique<QSocketNotifier>(g_stopPipe[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [] { QCoreApplication::quit(); });
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
  }
  ~StopOnSignal() {
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
    m_notifier.reset();
    for (int& fd : g_stopPipe) {
      if (fd >= 0) ::close(fd);
      fd = -1;
    }
  }

 private:
  std::unique_ptr<QSocketNotifier> m_notifier;
};

std::unique_ptr<QCoreApplication> AppIfNone() {
  static int argc = 1;
  static char name[] = "burnwell-cli";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance()) return nullptr;
  return std::make_unique<QCoreApplication>(argc, argv);
}

// The store of --serials for reading; a .num file's store is the one beside it.
bool StoreOf(Session& s, const std::string& command, StoreAddress& address) {
  std::string error;
  if (s.opt.serials.empty()) return s.err(command + " needs --serials STORE (sqlite:PATH or postgresql://...)"), false;
  if (!ParseStoreAddress(s.opt.serials, address, error)) return s.err(error), false;
  if (address.kind == StoreAddress::Kind::NumFile) {
    const std::string path = address.path;
    const size_t dot = path.rfind('.');
    address.kind = StoreAddress::Kind::Sqlite;
    address.path = path.substr(0, dot) + ".serials.sqlite";
  }
  return true;
}

// HOST:PORT, [V6]:PORT or PORT; false with `error`.
bool ParseListen(const std::string& text, QHostAddress& host, quint16& port, std::string& error) {
  std::string h = "127.0.0.1", p = text;
  const size_t colon = text.rfind(':');
  if (colon != std::string::npos) {
    h = text.substr(0, colon);
    p = text.substr(colon + 1);
    if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  }
  uint64_t n = 0;
  if (!ParseUnsigned(p, n) || n > 65535) {
    error = "--listen takes HOST:PORT (a port of 0..65535): " + text;
    return false;
  }
  port = static_cast<quint16>(n);
  if (h == "localhost") h = "127.0.0.1";
  if (h == "*") h = "0.0.0.0";
  if (!host.setAddress(QString::fromStdString(h))) {
    error = "--listen takes an IP address (or localhost): " + h;
    return false;
  }
  return true;
}

// The page's files: in the data folder when installed, beside the program in a build.
std::string PageFolder(const Options& o) {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
  const std::string candidates[] = {o.where.dataDir + "lineview/", exe.string() + "/lineview/",
                                    exe.string() + "/../share/burnwell/lineview/"};
  for (const auto& c : candidates)
    if (FileExists(c + "index.html")) return c;
  return candidates[2];
}

int RunServe(Session& s) {
  const Options& o = s.opt;
  lineview::ServeOptions opts;
  if (!StoreOf(s, "serve", opts.store)) return kExitUsage;
  std::string error;
  if (!ParseListen(o.listen.empty() ? "127.0.0.1:8090" : o.listen, opts.host, opts.port, error))
    return s.err(error), kExitUsage;
  if (!o.token.empty()) {
    std::string text;
    if (!ReadWholeFile(o.token, text)) return s.err("cannot read the token file " + o.token), kExitUsage;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.erase(0, 1);
    if (text.size() < 16) return s.err("the token in " + o.token + " is shorter than 16 characters"), kExitUsage;
    opts.token = text;
    struct stat st {};
    if (::stat(o.token.c_str(), &st) == 0 && (st.st_mode & 0077))
      s.err("warning: others can read the token file " + o.token + " (chmod 600 it)");
  }
  if (!opts.host.isLoopback() && opts.token.empty())
    return s.err("serve listens on " + opts.host.toString().toStdString() +
                 ", which other computers reach: give --token FILE (requests without the token get 401)"),
           kExitUsage;
  for (const auto& log : o.logs)
    if (!FileExists(log)) return s.err("cannot read the log " + log), kExitUsage;
  opts.logs = o.logs;
  opts.wwwDir = PageFolder(o);
  auto app = AppIfNone();
  lineview::LineServer server(opts);
  if (!server.start(error)) return s.err(error), kExitUsage;
  std::cout << "burnwell-cli: the line view of " << o.serials << " is at " << server.url()
            << " (read only; Ctrl+C stops it)" << std::endl;
  {
    StopOnSignal stop;
    QCoreApplication::exec();
  }
  // A store that hangs does not keep the program from ending.
  if (!server.stopWatching(3000)) {
    std::cout << std::flush;
    std::_Exit(kExitOk);
  }
  return kExitOk;
}

int RunReport(Session& s) {
  const Options& o = s.opt;
  StoreAddress address;
  if (!StoreOf(s, "report", address)) return kExitUsage;
  if (o.lot.empty()) return s.err("report needs --lot NAME"), kExitUsage;
  if (o.output.empty()) return s.err("report needs -o FILE.html"), kExitUsage;
  auto app = AppIfNone();
  StoreError e;
  auto reader = OpenLineReader(address, e);
  if (!reader) return s.err(e.message), kExitUsage;
  const auto report = reader->report(o.lot, e);
  if (!report) return s.err(e.message), kExitUsage;
  std::string error;
  const std::string now = lineview::NowUtc();
  if (!WriteFileAtomically(o.output, lineview::LotReportHtml(*report, reader->address(), now), &error))
    return s.err("cannot write " + o.output + ": " + error), kExitFailed;
  s.out("lot " + o.lot + ": report written to " + o.output);
  return kExitOk;
}

const Registration kServe{{"serve", "serve --serials STORE [--log FILE]... [--listen HOST:PORT] [--token FILE]",
                           "a read-only web view of the line: lots, stations, boards, failures, units", RunServe,
                           Needs::Nothing}};
const Registration kReport{{"report", "report --serials STORE --lot NAME -o LOT.html",
                            "a lot's paperwork as one self-contained HTML file", RunReport, Needs::Nothing}};

}  // namespace

}  // namespace burnwell::cli

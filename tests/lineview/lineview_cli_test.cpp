// burnwell-cli serve and report against a store filled by real gang runs on
// virtual boards (tests/lineview/fill-store): the API's figures against
// `serial status` and `log-summary` of the same data, a chip programmed while
// a page listens is pushed to it, bad requests get their 4xx and the server
// goes on, the token and listen rules, escaping of every name from the store,
// and the lot report as one file. Loopback only.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/json_reader.h"
#include "tests/support/cli_runner.h"
#include "tests/support/loopback_http.h"

namespace burnwell::testing {
namespace {

const std::string kXss = "<script>alert(1)</script>\"'&";

std::string UrlEncoded(const std::string& text) {
  std::string out;
  char hex[4];
  for (const unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
      out += static_cast<char>(c);
    } else {
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

// burnwell-cli serve as a child process; stopped with SIGTERM.
class Server {
 public:
  Server(const CliRunner& cli, const std::string& args) : m_out(cli.home.file("serve-" + std::to_string(++s_count))) {
    const std::string line = ShellQuoted(BuiltCli()) + " --home " + ShellQuoted(cli.home.str()) + " serve " + args +
                             " >" + ShellQuoted(m_out) + " 2>&1";
    m_pid = ::fork();
    if (m_pid == 0) {
      ::setpgid(0, 0);
      ::execl("/bin/sh", "sh", "-c", ("exec " + line).c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    for (int i = 0; i < 200 && m_port == 0 && !exited(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const std::string text = output();
      const size_t at = text.find("http://127.0.0.1:");
      if (at != std::string::npos) m_port = std::atoi(text.c_str() + at + 17);
    }
  }
  ~Server() {
    if (m_pid > 0 && !m_exited) {
      ::kill(m_pid, SIGTERM);
      ::waitpid(m_pid, &m_status, 0);
    }
  }
  int port() const { return m_port; }
  std::string output() const {
    std::ifstream in(m_out);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool exited() {
    if (!m_exited && ::waitpid(m_pid, &m_status, WNOHANG) == m_pid) m_exited = true;
    return m_exited;
  }
  int exitCode() const { return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1; }
  // Stops it the way Ctrl+C does; its exit code.
  int stop() {
    ::kill(m_pid, SIGINT);
    ::waitpid(m_pid, &m_status, 0);
    m_exited = true;
    return exitCode();
  }

 private:
  static inline int s_count = 0;
  std::string m_out;
  pid_t m_pid = -1;
  int m_port = 0;
  int m_status = 0;
  bool m_exited = false;
};

// What the report makes of a text (the sources hold no quote).
std::string HtmlEscapedForTest(const std::string& text) {
  std::string out;
  for (const char c : text) out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
  return out;
}

JsonValue Json(const std::string& text) {
  JsonValue v;
  std::string error;
  EXPECT_TRUE(ReadJson(text, v, error)) << error << "\n" << text;
  return v;
}

const JsonValue* LotNamed(const JsonValue& lots, const std::string& name) {
  for (const auto& l : lots.items())
    if (l["name"].asString() == name) return &l;
  return nullptr;
}

class LineView : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_cli = new CliRunner;
    const CliResult filled =
        RunCommand(ShellQuoted(std::string(BURNWELL_SOURCE_DIR) + "/tests/lineview/fill-store") + " " +
                   ShellQuoted(BuiltCli()) + " " + ShellQuoted(BURNWELL_CHIPINFO) + " " + ShellQuoted(s_cli->home.str()));
    ASSERT_EQ(filled.exitCode, 0) << filled.out << s_cli->home.read("fill.out");
  }
  static void TearDownTestSuite() {
    delete s_cli;
    s_cli = nullptr;
  }
  const CliRunner& cli() { return *s_cli; }
  std::string store() { return "sqlite:" + cli().home.file("lots.db"); }
  std::string Programmed(const std::string& chip) {
    const CliResult r = cli().Run("--job " + cli().Quoted("J.bwjob") + " --port virtual:R340-S:" + cli().home.file(chip) +
                                  " --log " + cli().Quoted("prod.log") + " --yes program");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return r.out;
  }

  static inline CliRunner* s_cli = nullptr;
};

TEST_F(LineView, TheApisFiguresAreThoseOfSerialStatusAndLogSummary) {
  Server server(cli(), "--serials " + store() + " --log " + cli().Quoted("prod.log") + " --listen 127.0.0.1:0");
  ASSERT_GT(server.port(), 0) << server.output();
  const HttpReply r = Get(server.port(), "/api/dashboard");
  ASSERT_EQ(r.status, 200) << r.head << r.body;
  EXPECT_TRUE(r.has("Content-Type: application/json")) << r.head;
  EXPECT_TRUE(r.has("Content-Security-Policy: default-src 'none'")) << r.head;
  const JsonValue d = Json(r.body);
  EXPECT_TRUE(d["store"]["answering"].asBool()) << r.body;

  const JsonValue status = Json(cli().Run("serial status --serials " + store() + " --lot L --json", true).out);
  const JsonValue* lot = LotNamed(d["lots"], "L");
  ASSERT_NE(lot, nullptr) << r.body;
  for (const char* field : {"free", "reserved", "used", "void", "next"}) {
    SCOPED_TRACE(field);
    EXPECT_EQ((*lot)[field].asNumber(), status[field].asNumber());
  }
  EXPECT_EQ((*lot)["size"].asNumber(), 60);
  EXPECT_EQ((*lot)["void"].asNumber(), 1);
  EXPECT_EQ((*lot)["chip"].asString(), "16F628A");
  EXPECT_EQ((*lot)["job"].asString(), kXss);
  EXPECT_EQ((*lot)["job_sha256"].asString().size(), 64u);
  EXPECT_NE(LotNamed(d["lots"], kXss), nullptr) << "the lot named like a script";
  // The checksum with its source, as the checksum command names it for the image.
  const std::string source = (*lot)["checksum_source"].asString();
  EXPECT_FALSE(source.empty()) << r.body;
  const CliResult sum = cli().Run("--chip 16F628A checksum " + cli().Quoted("p.hex"), true);
  EXPECT_NE(sum.out.find(source), std::string::npos) << sum.out << " names no source " << source;

  // The store's records and the log's lines tell the same story.
  const JsonValue summary = Json(cli().Run("log-summary --json " + cli().Quoted("prod.log"), true).out);
  EXPECT_EQ(d["records"].asNumber(), summary["records"].asNumber());
  ASSERT_EQ(d["logs"].size(), 1u);
  EXPECT_EQ(d["logs"][size_t{0}]["records"].asNumber(), summary["records"].asNumber());
  EXPECT_EQ(d["logs"][size_t{0}]["failures_by_kind"]["mismatch"].asNumber(), 1);
  ASSERT_EQ(d["failures"].size(), summary["failures_by_kind"].size());
  EXPECT_EQ(d["failures"][size_t{0}]["kind"].asString(), "mismatch");
  EXPECT_EQ(d["failures"][size_t{0}]["count"].asNumber(), summary["failures_by_kind"]["mismatch"].asNumber());
  size_t boards = 0;
  for (const auto& station : d["stations"].items()) {
    EXPECT_FALSE(station["programming"].asBool());
    for (const auto& b : station["boards"].items()) {
      SCOPED_TRACE(b["board"].asString());
      ++boards;
      const JsonValue* logged = summary["by_board"].find(b["board"].asString());
      ASSERT_NE(logged, nullptr);
      EXPECT_EQ(b["passed"].asNumber(), (*logged)["passed"].asNumber());
      EXPECT_EQ(b["failed"].asNumber(), (*logged)["failed"].asNumber());
    }
  }
  EXPECT_EQ(boards, summary["by_board"].size());
  EXPECT_EQ(d["recent"].size(), static_cast<size_t>(summary["records"].asNumber()));
  double hourly = 0;
  for (const auto& h : d["hourly"].items()) hourly += h["passed"].asNumber() + h["failed"].asNumber();
  EXPECT_EQ(d["hourly"].size(), 24u);
  EXPECT_EQ(hourly, summary["records"].asNumber());

  // The failed chip's number: void, its record, what audit compares against.
  const JsonValue* failed = nullptr;
  for (const auto& c : d["recent"].items())
    if (c["outcome"].asString() == "mismatch") failed = &c;
  ASSERT_NE(failed, nullptr);
  const std::string number = std::to_string(static_cast<long long>((*failed)["number"].asNumber()));
  const HttpReply unit = Get(server.port(), "/api/unit/L/" + number);
  ASSERT_EQ(unit.status, 200) << unit.body;
  const JsonValue u = Json(unit.body);
  EXPECT_EQ(u["state"].asString(), "void");
  ASSERT_EQ(u["records"].size(), 1u);
  EXPECT_EQ(u["records"][size_t{0}]["outcome"].asString(), "mismatch");
  EXPECT_TRUE(u["audit"]["image_kept"].asBool()) << unit.body;
  EXPECT_EQ(u["audit"]["base_sha256"].asString().size(), 64u);
  EXPECT_EQ(Get(server.port(), "/unit/L/" + number).status, 200);
  EXPECT_EQ(Get(server.port(), "/api/unit/L/4999").status, 404);
  EXPECT_EQ(Get(server.port(), "/api/unit/" + UrlEncoded(kXss) + "/100").status, 200);

  // The search box's form leads to the unit's page.
  const HttpReply found = Get(server.port(), "/unit?lot=L&number=" + number);
  EXPECT_EQ(found.status, 303);
  EXPECT_TRUE(found.has("Location: /unit/L/" + number)) << found.head;

  // The lot's paperwork, from the server as from report.
  const HttpReply report = Get(server.port(), "/report/L");
  EXPECT_EQ(report.status, 200);
  EXPECT_NE(report.body.find("Lot L"), std::string::npos);
  EXPECT_NE(report.body.find(HtmlEscapedForTest(source)), std::string::npos) << "the report names the source";
  const HttpReply lotApi = Get(server.port(), "/api/lot/L");
  ASSERT_EQ(lotApi.status, 200);
  EXPECT_EQ(Json(lotApi.body)["lot"]["checksum_source"].asString(), source) << lotApi.body;
  EXPECT_EQ(Get(server.port(), "/api/lot/NOPE").status, 404);
  EXPECT_EQ(server.stop(), 0);
}

// Every text from the store reaches a page as text: JSON strings (the page
// puts them in with textContent), escaped HTML in the report, escaped XML in
// the charts.
TEST_F(LineView, NamesLikeAScriptStayText) {
  Server server(cli(), "--serials " + store() + " --listen 127.0.0.1:0");
  ASSERT_GT(server.port(), 0) << server.output();
  const std::string escaped = "&lt;script&gt;alert(1)&lt;/script&gt;&quot;&#39;&amp;";
  const HttpReply report = Get(server.port(), "/report/" + UrlEncoded(kXss));
  ASSERT_EQ(report.status, 200) << report.body;
  EXPECT_EQ(report.body.find("<script"), std::string::npos);
  EXPECT_NE(report.body.find("Lot " + escaped), std::string::npos);
  const HttpReply lotL = Get(server.port(), "/report/L");
  EXPECT_EQ(lotL.body.find("<script"), std::string::npos);
  EXPECT_NE(lotL.body.find(escaped), std::string::npos) << "the job's and the board's name";
  EXPECT_TRUE(lotL.has("Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'; img-src data:"))
      << lotL.head;
  for (const char* page : {"/", "/unit/L/5000", "/static/app.js", "/static/unit.js", "/chart/hourly.svg",
                           "/chart/failures.svg"}) {
    SCOPED_TRACE(page);
    const HttpReply r = Get(server.port(), page);
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.has("Content-Security-Policy: default-src 'none'; script-src 'self'")) << r.head;
    EXPECT_TRUE(r.has("X-Content-Type-Options: nosniff")) << r.head;
    EXPECT_EQ(r.body.find("alert(1)"), std::string::npos);
  }
  // The page's scripts never write HTML.
  for (const char* script : {"/static/app.js", "/static/unit.js"}) {
    const std::string js = Get(server.port(), script).body;
    EXPECT_EQ(js.find("innerHTML"), std::string::npos) << script;
    EXPECT_EQ(js.find("insertAdjacentHTML"), std::string::npos) << script;
  }
}

TEST_F(LineView, AChipProgrammedWhileAPageListensIsPushedToIt) {
  Server server(cli(), "--serials " + store() + " --listen 127.0.0.1:0");
  ASSERT_GT(server.port(), 0) << server.output();
  const int fd = Connect(server.port());
  ASSERT_GE(fd, 0);
  const std::string request = "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n";
  ASSERT_EQ(::write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
  std::string first = ReadUntil(fd, 5000, [](const std::string& t) { return t.find("\n\n") != std::string::npos; });
  ASSERT_NE(first.find("text/event-stream"), std::string::npos) << first;
  // The dashboard answers with the store's first reading.
  const int before = static_cast<int>(Json(Get(server.port(), "/api/dashboard").body)["records"].asNumber());
  ASSERT_GT(before, 0);

  Programmed("pushed");
  const auto ended = std::chrono::steady_clock::now();
  const std::string want = "\"records\":" + std::to_string(before + 1);
  const std::string events = ReadUntil(fd, 10000, [&](const std::string& t) { return t.find(want) != std::string::npos; });
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - ended).count();
  ::close(fd);
  EXPECT_NE(events.find(want), std::string::npos) << events;
  std::cout << "the chip's event reached the listener " << ms << " ms after its run ended\n";
  const JsonValue d = Json(Get(server.port(), "/api/dashboard").body);
  EXPECT_EQ(d["records"].asNumber(), before + 1);
}

// Opens /api/events; the connection once its first event came, or -1 with
// what the server answered instead in `refused`.
int OpenStream(int port, std::string* refused = nullptr) {
  const int fd = Connect(port);
  if (fd < 0) return -1;
  const std::string request = "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n";
  if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
    ::close(fd);
    return -1;
  }
  const std::string text = ReadUntil(fd, 5000, [](const std::string& t) {
    const size_t head = t.find("\r\n\r\n");
    if (head != std::string::npos && t.rfind("HTTP/1.1 200", 0) == 0) return t.find("\n\n", head + 4) != std::string::npos;
    return WholeAnswer(t);
  });
  if (text.rfind("HTTP/1.1 200", 0) == 0 && text.find("event: update") != std::string::npos) return fd;
  if (refused) *refused = text;
  ::close(fd);
  return -1;
}

TEST_F(LineView, LiveStreamsAreLimitedAndAClosedOneFreesItsPlace) {
  Server server(cli(), "--serials " + store() + " --listen 127.0.0.1:0");
  const int port = server.port();
  ASSERT_GT(port, 0) << server.output();
  constexpr int kMost = 64;
  std::vector<int> streams;
  struct Close {
    std::vector<int>& fds;
    ~Close() {
      for (const int fd : fds) ::close(fd);
    }
  } closeAll{streams};
  for (int i = 0; i < kMost; ++i) {
    const int fd = OpenStream(port);
    ASSERT_GE(fd, 0) << "stream " << i;
    streams.push_back(fd);
  }
  std::string refused;
  EXPECT_EQ(OpenStream(port, &refused), -1);
  EXPECT_EQ(refused.rfind("HTTP/1.1 503", 0), 0u) << refused;
  EXPECT_NE(refused.find("Retry-After: 30"), std::string::npos) << refused;
  EXPECT_NE(refused.find("already sends live updates to 64 pages"), std::string::npos) << refused;
  // Everything else goes on.
  EXPECT_EQ(Get(port, "/api/dashboard").status, 200);
  EXPECT_EQ(Get(port, "/").status, 200);

  // A page closed: its place is free again once the server saw it go.
  ::close(streams.back());
  streams.pop_back();
  int again = -1;
  for (int i = 0; i < 50 && again < 0; ++i) {
    again = OpenStream(port);
    if (again < 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_GE(again, 0) << "the closed stream's place was not freed";
  streams.push_back(again);
  EXPECT_EQ(OpenStream(port), -1) << "one more than the most again";
  EXPECT_FALSE(server.exited());
}

TEST_F(LineView, BadRequestsGetTheirAnswerAndTheServerGoesOn) {
  Server server(cli(), "--serials " + store() + " --listen 127.0.0.1:0");
  const int port = server.port();
  ASSERT_GT(port, 0) << server.output();
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  struct Case {
    const char* name;
    std::string raw;
    int status;
  };
  // The start of a TLS handshake, as a browser given https:// sends it.
  static const char kTlsHello[] = "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n";
  const Case cases[] = {
      {"not HTTP", "GARBAGE\r\n\r\n", 400},
      {"binary", std::string(kTlsHello, sizeof kTlsHello - 1), 400},
      {"a POST", "POST /api/dashboard HTTP/1.1\r\n" + host + "Content-Length: 2\r\n\r\n{}", 405},
      {"a DELETE", "DELETE /api/lot/L HTTP/1.1\r\n" + host + "\r\n", 405},
      {"too large", "GET / HTTP/1.1\r\n" + host + "X-Pad: " + std::string(20000, 'a') + "\r\n\r\n", 413},
      {"a line without end", "GET /" + std::string(9000, 'a'), 414},
      {"a number that is not one", "GET /api/unit/L/12ab HTTP/1.1\r\n" + host + "\r\n", 400},
      {"a number too large", "GET /api/unit/L/99999999999999999999999 HTTP/1.1\r\n" + host + "\r\n", 400},
      {"an unknown lot", "GET /api/unit/NOPE/1 HTTP/1.1\r\n" + host + "\r\n", 404},
      {"an unknown page", "GET /etc/passwd HTTP/1.1\r\n" + host + "\r\n", 404},
      {"a page file by another way", "GET /static/index.html HTTP/1.1\r\n" + host + "\r\n", 404},
      {"another site's name for this address", "GET / HTTP/1.1\r\nHost: attacker.example:80\r\n\r\n", 400},
      {"a search without a number", "GET /unit?lot=L&number=x HTTP/1.1\r\n" + host + "\r\n", 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpReply r = Exchange(port, c.raw);
    EXPECT_EQ(r.status, c.status) << r.head << r.body;
    EXPECT_TRUE(r.has("Content-Security-Policy")) << r.head;
    EXPECT_EQ(Get(port, "/api/dashboard").status, 200) << "the server goes on";
  }
  EXPECT_FALSE(server.exited());
}

TEST_F(LineView, AnAddressOtherThanLoopbackNeedsAToken) {
  // Refused before anything listens.
  const CliResult open = cli().Run("serve --serials " + store() + " --listen 0.0.0.0:0");
  EXPECT_EQ(open.exitCode, 2);
  EXPECT_NE(open.out.find("give --token FILE"), std::string::npos) << open.out;
  cli().home.write("short.token", "abc\n");
  EXPECT_EQ(cli().Run("serve --serials " + store() + " --token " + cli().Quoted("short.token")).exitCode, 2);
  EXPECT_EQ(cli().Run("serve --serials " + store() + " --listen 127.0.0.1:99999").exitCode, 2);
  EXPECT_EQ(cli().Run("serve --serials " + store() + " --listen example.com:80").exitCode, 2);
  EXPECT_EQ(cli().Run("serve --serials sqlite:" + cli().home.file("none.db") + " --listen 127.0.0.1:0 --log " +
                      cli().Quoted("no.log"))
                .exitCode,
            2);

  // With a token (here on loopback, as tests never listen elsewhere).
  const std::string token = "s3cret-token-0123456789";
  cli().home.write("t.token", token + "\n");
  Server server(cli(), "--serials " + store() + " --listen 127.0.0.1:0 --token " + cli().Quoted("t.token"));
  ASSERT_GT(server.port(), 0) << server.output();
  EXPECT_NE(server.output().find("?token=" + token), std::string::npos) << server.output();
  struct Case {
    const char* name;
    std::string path, headers;
    int status;
  };
  const Case cases[] = {
      {"no token", "/api/dashboard", "", 401},
      {"no token for the page", "/", "", 401},
      {"no token for the events", "/api/events", "", 401},
      {"a wrong token", "/api/dashboard", "Authorization: Bearer s3cret-token-0123456788\r\n", 401},
      {"a wrong cookie", "/api/dashboard", "Cookie: burnwell_token=nope\r\n", 401},
      {"a wrong query", "/api/dashboard?token=" + token + "x", "", 401},
      {"the header", "/api/dashboard", "Authorization: Bearer " + token + "\r\n", 200},
      {"the cookie", "/api/dashboard", "Cookie: a=b; burnwell_token=" + token + "\r\n", 200},
      {"the query", "/?token=" + token, "", 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpReply r = Get(server.port(), c.path, c.headers);
    EXPECT_EQ(r.status, c.status) << r.head;
    if (c.status == 401) {
      EXPECT_EQ(r.body.find("\"lots\""), std::string::npos);
    }
  }
  EXPECT_TRUE(Get(server.port(), "/?token=" + token).has("Set-Cookie: burnwell_token=" + token + "; Path=/; HttpOnly"));
}

TEST_F(LineView, TheReportIsOneFileWithItsChartsInside) {
  const std::string out = cli().home.file("L.html");
  const CliResult r = cli().Run("report --serials " + store() + " --lot L -o " + ShellQuoted(out));
  ASSERT_EQ(r.exitCode, 0) << r.out;
  const std::string html = cli().home.read("L.html");
  EXPECT_NE(html.find("<h1>Lot L</h1>"), std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("src=\"http"), std::string::npos);
  EXPECT_EQ(html.find("href=\"http"), std::string::npos);
  EXPECT_EQ(html.find("<link"), std::string::npos);
  size_t charts = 0;
  for (size_t at = html.find("src=\"data:image/svg+xml;base64,"); at != std::string::npos;
       at = html.find("src=\"data:image/svg+xml;base64,", at + 1))
    ++charts;
  EXPECT_EQ(charts, 2u);
  EXPECT_NE(html.find("@media print"), std::string::npos);
  EXPECT_NE(html.find("mismatch"), std::string::npos) << "the failure listed";
  EXPECT_NE(html.find("5000\xE2\x80\x93"), std::string::npos) << "the numbers used as ranges";

  struct Case {
    const char* name;
    std::string args;
  };
  const Case bad[] = {
      {"an unknown lot", "report --serials " + store() + " --lot NOPE -o " + ShellQuoted(out)},
      {"no lot", "report --serials " + store() + " -o " + ShellQuoted(out)},
      {"no output", "report --serials " + store() + " --lot L"},
      {"no store", "report --lot L -o " + ShellQuoted(out)},
      {"a store that is not there", "report --serials sqlite:" + cli().home.file("none.db") + " --lot L -o x.html"},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cli().Run(c.args).exitCode, 2);
  }
  EXPECT_FALSE(std::filesystem::exists(cli().home.file("none.db"))) << "reading never creates a store";
}

// The processes of a PostgreSQL server: its postmaster and every child.
std::vector<pid_t> ServerProcesses(const std::string& dataDir) {
  std::vector<pid_t> pids;
  std::ifstream pidFile(dataDir + "/postmaster.pid");
  pid_t postmaster = 0;
  pidFile >> postmaster;
  if (postmaster <= 0) return pids;
  pids.push_back(postmaster);
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text;
    std::getline(stat, text);
    const size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == postmaster)
      pids.push_back(static_cast<pid_t>(std::stoi(name)));
  }
  return pids;
}

// A line's PostgreSQL server that stops answering (every process of it
// stopped: connections stay open, queries hang) and comes back.
TEST_F(LineView, AStoreThatStopsAnsweringShowsAsSuchAndTheServerRecovers) {
  TempDir state;
  const std::string fixture = std::string(BURNWELL_SOURCE_DIR) + "/tools/pg-fixture";
  if (RunCommand(ShellQuoted(fixture) + " start " + ShellQuoted(state.str())).exitCode != 0)
    GTEST_SKIP() << "no PostgreSQL server (tools/pg-fixture)";
  struct Stop {
    std::string fixture, state;
    ~Stop() { RunCommand(ShellQuoted(fixture) + " stop " + ShellQuoted(state)); }
  } stopServer{fixture, state.str()};
  const std::string url = state.read("url").substr(0, state.read("url").find('\n'));
  const std::string dataDir = state.read("dir").substr(0, state.read("dir").find('\n')) + "/data";
  ASSERT_EQ(cli().Run("--chip 16F628A serial import " + cli().Quoted("LOT.num") + " --serials " + url + " --lot PG")
                .exitCode,
            0);
  ASSERT_EQ(cli().Run("--chip 16F628A --port virtual:R340-S:" + cli().home.file("pg-chip") + " --serials " + url +
                      " --lot PG --yes program " + cli().Quoted("p.hex"))
                .exitCode,
            0);
  Server server(cli(), "--serials " + url + " --listen 127.0.0.1:0");
  ASSERT_GT(server.port(), 0) << server.output();
  JsonValue d = Json(Get(server.port(), "/api/dashboard").body);
  ASSERT_TRUE(d["store"]["answering"].asBool());
  ASSERT_EQ(d["records"].asNumber(), 1);

  const std::vector<pid_t> pids = ServerProcesses(dataDir);
  ASSERT_FALSE(pids.empty());
  for (const pid_t p : pids) ::kill(p, SIGSTOP);
  struct Resume {
    std::vector<pid_t> pids;
    ~Resume() {
      for (const pid_t p : pids) ::kill(p, SIGCONT);
    }
  } resume{pids};
  // The server goes on answering at once; within seconds the page says the
  // store does not answer, and keeps the figures it last read.
  bool silent = false;
  for (int i = 0; i < 100 && !silent; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    const HttpReply r = Get(server.port(), "/api/dashboard");
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3)) << "the server waited for the store";
    ASSERT_EQ(r.status, 200);
    d = Json(r.body);
    silent = !d["store"]["answering"].asBool();
    if (!silent) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(silent) << "the store still counts as answering";
  EXPECT_NE(d["store"]["message"].asString().find("has not answered"), std::string::npos) << d["store"]["message"].asString();
  EXPECT_FALSE(d["store"]["since"].asString().empty());
  EXPECT_EQ(d["records"].asNumber(), 1) << "the last reading is kept";
  EXPECT_EQ(Get(server.port(), "/api/unit/PG/5000").status, 503);
  EXPECT_EQ(Get(server.port(), "/").status, 200);

  for (const pid_t p : pids) ::kill(p, SIGCONT);
  bool back = false;
  for (int i = 0; i < 200 && !back; ++i) {
    back = Json(Get(server.port(), "/api/dashboard").body)["store"]["answering"].asBool();
    if (!back) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(back) << "the server did not recover";
  EXPECT_EQ(Get(server.port(), "/api/unit/PG/5000").status, 200);
}

}  // namespace
}  // namespace burnwell::testing

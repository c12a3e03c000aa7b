// The line view at a real lot's size: a lot of 100,000 numbers, every one
// programmed once (3 % failed, their numbers void) by 4 stations of 4 boards
// over the last two days, in a SQLite file and on a throw-away PostgreSQL
// server (tools/pg-fixture). For each store:
//  1. the store reads behind the dashboard: the first reading (every record
//     tallied), the change mark every poll reads, a poll that saw a change
//     (the last minutes' records, the lots' counts, the reservations, the
//     figures), a unit's history and a lot report;
//  2. GET /api/dashboard through burnwell-cli serve's server (in this
//     process, a client on another thread);
//  3. the push: a chip committed through the serial store (reserve, commit)
//     while an event stream listens; the time from the commit's return to
//     the event that carries it.
// Medians and maxima of several runs, in ms. BENCH_SQLITE_ONLY=1 leaves
// PostgreSQL out; BENCH_KEEP=1 keeps the stores (in the temporary folder).
#include <unistd.h>

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlError>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "production/production_log.h"
#include "bench/protocol/bench_common.h"
#include "lineview/line_server.h"
#include "lineview/line_tally.h"
#include "store/line_reader.h"
#include "store/serial_store.h"
#include "store/sql_connection.h"
#include "tests/support/loopback_http.h"

using namespace burnwell;
using bench::Ms;
using bench::SteadyClock;

namespace {

constexpr int kRecords = 100000;
const SerialPlace kPlace{SerialArea::Rom, 0x7F0, 4};

struct Figures {
  std::vector<double> runs;
  double median() {
    std::sort(runs.begin(), runs.end());
    return runs.empty() ? 0 : runs[runs.size() / 2];
  }
  double max() { return runs.empty() ? 0 : *std::max_element(runs.begin(), runs.end()); }
};

template <typename F>
Figures Time(int times, F f) {
  Figures out;
  for (int i = 0; i < times; ++i) {
    const auto t0 = SteadyClock::now();
    f();
    out.runs.push_back(Ms(SteadyClock::now() - t0));
  }
  return out;
}

// Loads the lot through the store (its schema and indexes), then its
// records straight into the table, many rows a statement.
bool Fill(const StoreAddress& address, SerialStore& store) {
  const ChipDefinition chip = bench::MidRange8K();
  std::vector<SerialRow> rows;
  std::string error;
  for (int i = 0; i < kRecords; ++i) {
    const uint64_t n = 1000000 + static_cast<uint64_t>(i);
    rows.push_back({i, n, EncodeSerial(n, 4, SerialArea::Rom, true, chip, error), SerialState::Free});
  }
  StoreError e;
  if (!store.createLot({"BIG", "16F877A", kPlace, "big.num"}, rows, e)) {
    std::printf("cannot load the lot: %s\n", e.message.c_str());
    return false;
  }
  SqlConnection connection("bench-fill", address);
  if (!connection.open(SqlConnectOptions{}, e)) return false;
  QSqlDatabase db = connection.db();
  {
    QSqlQuery q(db);
    db.transaction();
    const long long now = static_cast<long long>(std::time(nullptr));
    const char* kinds[] = {"mismatch", "verify_failed", "no_chip"};
    std::string batch;
    int inBatch = 0;
    for (int i = 0; i < kRecords; ++i) {
      const bool failed = i % 33 == 7;
      const int station = i % 4, board = (i / 4) % 4;
      const std::string time = IsoUtc(now - 48 * 3600 + static_cast<long long>(i) * 48 * 3600 / kRecords);
      char row[512];
      std::snprintf(row, sizeof row,
                    "%s('BIG', %d, '%d', 'job', 'jobhash', 'img%d', 'base', '1234', 4192, 0, '', '', "
                    "'virtual:R340-S:board-%d', 'station-%d', '%s', 900, '%s')",
                    inBatch ? "," : "", i, 1000000 + i, i, board, station, time.c_str(),
                    failed ? kinds[i % 3] : "done");
      batch += row;
      if (++inBatch == 1000 || i + 1 == kRecords) {
        if (!q.exec(QString::fromStdString(
                "INSERT INTO records (lot, idx, number, job, job_hash, image_sha256, base_sha256, checksum, chip_id, "
                "revision, cal_before, cal_after, board, host, time, duration_ms, outcome) VALUES " + batch))) {
          std::printf("cannot add records: %s\n", q.lastError().text().toStdString().c_str());
          return false;
        }
        batch.clear();
        inBatch = 0;
      }
    }
    // The chips' numbers: used, or void where the chip failed; the last 100 stay free.
    q.exec("UPDATE serials SET state = 'used' WHERE lot = 'BIG' AND idx < " + QString::number(kRecords - 100));
    q.exec("UPDATE serials SET state = 'void' WHERE lot = 'BIG' AND idx % 33 = 7 AND idx < " +
           QString::number(kRecords - 100));
    db.commit();
    q.exec("ANALYZE");
  }
  return true;
}

using testing::Connect;

std::string ReadFor(int fd, int ms, const std::string& until) {
  return testing::ReadUntil(fd, ms, [&](const std::string& t) { return t.find(until) != std::string::npos; });
}

// GET /api/dashboard, the whole answer.
std::string GetDashboard(int port) {
  const int fd = Connect(port);
  const std::string req = "GET /api/dashboard HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  if (fd < 0 || ::write(fd, req.data(), req.size()) < 0) return {};
  const std::string text = testing::ReadUntil(fd, 5000, testing::WholeAnswer);
  ::close(fd);
  return text;
}

void Measure(const std::string& name, const std::string& url) {
  StoreAddress address;
  std::string why;
  if (!ParseStoreAddress(url, address, why)) return;
  StoreError e;
  auto store = OpenSerialStore(address, e);
  if (!store) {
    std::printf("%s: %s\n", name.c_str(), e.message.c_str());
    return;
  }
  const auto t0 = SteadyClock::now();
  if (!Fill(address, *store)) return;
  std::printf("%s: %d records and numbers loaded in %.1f s\n", name.c_str(), kRecords, Ms(SteadyClock::now() - t0) / 1000);

  auto reader = OpenLineReader(address, e);
  if (!reader) return;
  const std::string now = lineview::NowUtc();
  size_t lots = 0, recent = 0;
  lineview::LineTally tally;
  std::vector<LotSummary> before;
  // The first reading: every record tallied.
  Figures first = Time(3, [&] {
    tally = lineview::LineTally();
    const auto records = reader->recordsFrom("", e);
    if (records) tally.fold(*records);
    auto l = reader->lots({}, e);
    const auto r = reader->reservations(e);
    if (l && r) {
      before = *l;
      const LineSnapshot s = tally.snapshot(*l, *r, now);
      lots = s.lots.size();
      recent = s.recent.size();
    }
  });
  // What every poll reads, and what a poll that saw a change reads.
  Figures mark = Time(30, [&] { (void)reader->mark(tally.readFrom(), e); });
  Figures poll = Time(30, [&] {
    (void)reader->mark(tally.readFrom(), e);
    const auto records = reader->recordsFrom(tally.readFrom(), e);
    if (records) tally.fold(*records);
    auto l = reader->lots(before, e);
    const auto r = reader->reservations(e);
    if (l && r) (void)tally.snapshot(*l, *r, now);
  });
  Figures unit = Time(30, [&] { (void)reader->unit("BIG", 1000000 + 54321, e); });
  Figures report = Time(5, [&] { (void)reader->report("BIG", e); });
  std::printf("%s: first reading (every record tallied) %.0f ms; each poll's change mark %.2f ms median (max %.2f); "
              "a poll that saw a change %.2f ms median (max %.2f) (%zu lot(s), %zu recent); unit history %.2f ms; "
              "lot report %.0f ms\n",
              name.c_str(), first.median(), mark.median(), mark.max(), poll.median(), poll.max(), lots, recent,
              unit.median(), report.median());
  reader.reset();

  // The server: /api/dashboard and the push of a committed chip.
  lineview::ServeOptions opts;
  opts.store = address;
  opts.port = 0;
  opts.wwwDir = std::string(BURNWELL_SOURCE_DIR_PATH) + "/lineview/www/";
  lineview::LineServer server(opts);
  std::string error;
  if (!server.start(error)) {
    std::printf("%s: %s\n", name.c_str(), error.c_str());
    return;
  }
  const int port = server.port();
  std::atomic<bool> done = false;
  Figures api, push;
  size_t bytes = 0;
  std::thread client([&] {
    // The first reading.
    for (int i = 0; i < 600 && GetDashboard(port).find("\"records\":" + std::to_string(kRecords)) == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    api = Time(30, [&] { bytes = GetDashboard(port).size(); });
    const int fd = Connect(port);
    const std::string req = "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    StoreError se;
    // Qt SQL connections belong to their thread: this one commits from here.
    auto station = OpenSerialStore(address, se);
    if (station && fd >= 0 && ::write(fd, req.data(), req.size()) > 0) {
      ReadFor(fd, 3000, "\n\n");
      for (int i = 0; i < 10; ++i) {
        const auto row = station->reserve("BIG", se);
        if (!row) {
          std::printf("push: %s\n", se.message.c_str());
          break;
        }
        ReadFor(fd, 3000, "\"records\"");  // the reservation's own event
        ChipRecord r;
        r.lot = "BIG";
        r.index = row->index;
        r.number = row->number;
        r.board = "virtual:R340-S:board-push";
        r.time = lineview::NowUtc();
        r.outcome = "done";
        if (!station->commit(r, se)) break;
        const auto committed = SteadyClock::now();
        const std::string want = "\"records\":" + std::to_string(kRecords + i + 1);
        const std::string got = ReadFor(fd, 5000, want);
        if (got.find(want) == std::string::npos) {
          std::printf("push: no event with %s within 5 s\n", want.c_str());
          break;
        }
        push.runs.push_back(Ms(SteadyClock::now() - committed));
      }
      ::close(fd);
    }
    done = true;
  });
  QTimer stopper;
  QObject::connect(&stopper, &QTimer::timeout, [&] {
    if (done) QCoreApplication::quit();
  });
  stopper.start(20);
  QCoreApplication::exec();
  client.join();
  std::printf("%s: GET /api/dashboard %.2f ms median (max %.2f, %zu bytes); a committed chip's event after %.0f ms "
              "median (max %.0f, %zu chips)\n",
              name.c_str(), api.median(), api.max(), bytes, push.median(), push.max(), push.runs.size());
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const std::string home = std::filesystem::temp_directory_path().string() + "/burnwell-bench-lineview-" +
                           std::to_string(::getpid()) + "/";
  std::filesystem::create_directories(home);
  Measure("sqlite", "sqlite:" + home + "line.sqlite");

  const std::string fixture = std::string(BURNWELL_SOURCE_DIR_PATH) + "/tools/pg-fixture";
  const std::string state = home + "pg";
  if (std::getenv("BENCH_SQLITE_ONLY")) {
    // PostgreSQL left out.
  } else if (std::system((fixture + " start " + state + " >/dev/null").c_str()) == 0) {
    std::string url;
    std::ifstream(state + "/url") >> url;
    Measure("postgresql", url);
    if (std::system((fixture + " stop " + state + " >/dev/null").c_str()) != 0) std::printf("pg-fixture stop failed\n");
  } else {
    std::printf("postgresql: no server (tools/pg-fixture start failed)\n");
  }
  if (!std::getenv("BENCH_KEEP")) std::filesystem::remove_all(home);
  return 0;
}

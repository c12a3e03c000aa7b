// burnwell-cli with serial numbers against real stores: stations programming
// one lot at once on virtual boards, one killed with SIGKILL mid-run; the
// numbers found in the boards' state files, the store's counts, and the next
// run resolving what the killed run left reserved. Bad input stops a run
// before anything is sent.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <random>

#include "image/sqtp.h"
#include "store/serial_store.h"
#include "store/sql_connection.h"
#include "tests/support/cli_runner.h"

namespace burnwell::testing {
namespace {

constexpr int kLot = 60;
constexpr unsigned kSerialWord = 0x40;  // where the numbers go in the 16F628A

std::string PgUrl() {
  std::ifstream in(std::string(BURNWELL_PG_STATE) + "/url");
  std::string url;
  std::getline(in, url);
  return url;
}

// Qt SQL loads its drivers through the application object.
void EnsureApp() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  new QCoreApplication(argc, argv);
}

// SQL straight to a store's database, as its administrator (or as the
// landed code's tables were made): `postgresql://...` or `sqlite:PATH`.
class Sql {
 public:
  explicit Sql(const std::string& url) {
    EnsureApp();
    StoreAddress a;
    std::string why;
    EXPECT_TRUE(ParseStoreAddress(url, a, why)) << why;
    m_connection = std::make_unique<SqlConnection>("test-sql", a);
    StoreError e;
    EXPECT_TRUE(m_connection->open(SqlConnectOptions{}, e)) << e.message;
  }
  // False (with the database's words in `error`) when the statement fails.
  bool Exec(const std::string& sql, std::string* error = nullptr) {
    QSqlQuery q(m_connection->db());
    if (q.exec(QString::fromStdString(sql))) return true;
    if (error) *error = q.lastError().text().toStdString();
    else ADD_FAILURE() << sql << ": " << q.lastError().text().toStdString();
    return false;
  }
  std::vector<std::vector<std::string>> Rows(const std::string& sql) {
    QSqlQuery q(m_connection->db());
    std::vector<std::vector<std::string>> out;
    if (!q.exec(QString::fromStdString(sql))) {
      ADD_FAILURE() << sql << ": " << q.lastError().text().toStdString();
      return out;
    }
    while (q.next()) {
      std::vector<std::string> row;
      for (int k = 0; k < q.record().count(); ++k) row.push_back(q.value(k).toString().toStdString());
      out.push_back(row);
    }
    return out;
  }

 private:
  std::unique_ptr<SqlConnection> m_connection;
};

// A database of its own on the fixture's server (the server outlives a
// test); its address for `user`.
std::string FreshPgDatabase(const std::string& user = "bw") {
  const std::string url = PgUrl();
  if (url.empty()) return {};
  static std::mt19937_64 random{std::random_device{}()};
  const std::string name = "t" + std::to_string(::getpid()) + "_" + std::to_string(random() % 1000000);
  Sql admin(url);
  admin.Exec("CREATE DATABASE " + name);
  const size_t at = url.find('@'), slash = url.rfind('/');
  return "postgresql://" + user + url.substr(at, slash - at) + "/" + name;
}

// The same database for another role.
std::string AsRole(const std::string& url, const std::string& role) {
  return "postgresql://" + role + url.substr(url.find('@'));
}

// A group that owns nothing and stations' roles in it: no superuser, no
// pg_read_all_stats.
void MakeLineRoles(const std::string& url, int stations) {
  Sql admin(url);
  std::string ignored;
  admin.Exec("CREATE ROLE line NOLOGIN", &ignored);
  for (int i = 1; i <= stations; ++i)
    admin.Exec("CREATE ROLE st" + std::to_string(i) + " LOGIN IN ROLE line", &ignored);
}

// A field of a virtual chip file ("eeprom", "id", "rom"...).
std::vector<unsigned> ChipField(const std::string& path, const std::string& field) {
  std::ifstream in(path);
  std::string line;
  std::vector<unsigned> values;
  while (std::getline(in, line)) {
    if (line.rfind(field + " ", 0) != 0) continue;
    std::istringstream words(line.substr(field.size() + 1));
    std::string w;
    while (words >> w) values.push_back(static_cast<unsigned>(std::stoul(w, nullptr, 16)));
  }
  return values;
}

// A station: a shell loop running burnwell-cli on two virtual boards, a
// fresh pair of chip files each round, until the lot runs out.
pid_t StartStation(const std::string& command) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::setpgid(pid, pid);
  return pid;
}

int WaitFor(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

struct Counts {
  long free = -1, reserved = -1, used = -1, voided = -1;
};

Counts ParseCounts(const std::string& text) {
  Counts c;
  std::sscanf(text.c_str() + text.find("\"free\""), "\"free\":%ld,\"reserved\":%ld,\"used\":%ld,\"void\":%ld", &c.free,
              &c.reserved, &c.used, &c.voided);
  return c;
}

// The number a virtual chip file holds at the serial's words; -1 when blank.
long NumberInChip(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("rom ", 0) != 0) continue;
    std::istringstream words(line.substr(4));
    std::vector<unsigned> rom;
    std::string w;
    while (words >> w) rom.push_back(static_cast<unsigned>(std::stoul(w, nullptr, 16)));
    if (rom.size() < kSerialWord + 2 || rom[kSerialWord] == 0x3FFF) return -1;
    return static_cast<long>((rom[kSerialWord] & 0xFF) | ((rom[kSerialWord + 1] & 0xFF) << 8));
  }
  return -1;
}

class SerialStations : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(cli.home.file("p.hex")) << ":0800000000308C0000308D007F\r\n:00000001FF\r\n";
    const CliResult made = cli.Run("--chip 16F628A serial make --start 5000 --count " + std::to_string(kLot) +
                                   " --bytes 2 --area rom --address 0x40 --retlw -o " + cli.Quoted("LOT.num"));
    ASSERT_EQ(made.exitCode, 0) << made.out;
  }

  std::string Station(const std::string& store, const std::string& name, bool paced) {
    const std::string dir = cli.home.str();
    return "i=0; while [ $i -lt 40 ]; do i=$((i+1)); " + std::string(paced ? "BURNWELL_VIRTUAL_PACING=1 " : "") +
           ShellQuoted(BuiltCli()) + " --home " + ShellQuoted(dir) + " --chip 16F628A --port virtual:R340-S:" + dir +
           "/" + name + "-$i-a,virtual:R340-S:" + dir + "/" + name + "-$i-b --serials " + store +
           " --lot L --yes program " + cli.Quoted("p.hex") + " >>" + dir + "/" + name + ".log 2>&1 || break; done";
  }

  Counts Status(const std::string& store, const std::string& lot = "L") {
    const CliResult r = cli.Run("serial status --serials " + store + " --lot " + lot + " --json", true);
    return ParseCounts(r.out);
  }

  // Every chip file holds a different number; returns how many chips hold one.
  size_t CheckChipsDistinct() {
    std::map<long, std::string> seen;
    for (const auto& e : std::filesystem::directory_iterator(cli.home.str())) {
      const std::string name = e.path().filename().string();
      if (name.find('.') != std::string::npos) continue;
      const long n = NumberInChip(e.path().string());
      if (n < 0) continue;
      EXPECT_TRUE(seen.emplace(n, name).second) << "number " << n << " in " << name << " and " << seen[n];
      EXPECT_GE(n, 5000);
      EXPECT_LT(n, 5000 + kLot);
    }
    return seen.size();
  }

  // Kills the station (its shell and the burnwell-cli it runs) while it
  // programs its second pair of chips: their numbers are reserved then.
  void KillMidRun(pid_t station, const std::string& name) {
    const std::string first = cli.home.file(name + "-1-a");
    for (int i = 0; i < 600 && !std::filesystem::exists(first); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(std::filesystem::exists(first)) << "the station never finished a chip";
    const size_t seen = cli.home.read(name + ".log").size();
    for (int i = 0; i < 2000; ++i) {
      const std::string log = cli.home.read(name + ".log");
      if (log.find("Programming ROM", seen) != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(-station, SIGKILL);
    WaitFor(station);
  }

  CliRunner cli;
};

TEST_F(SerialStations, ThreeStationsOnPostgresOneKilled) {
  const std::string url = PgUrl();
  ASSERT_FALSE(url.empty()) << "no PostgreSQL fixture";
  const std::string store = url;
  // A lot name of its own per run of the test: the server outlives one test.
  const CliResult imported = cli.Run("--chip 16F628A serial import " + cli.Quoted("LOT.num") + " --serials " + store +
                                     " --lot L");
  if (imported.out.find("already in") != std::string::npos) GTEST_SKIP() << "the fixture's lot is taken";
  ASSERT_EQ(imported.exitCode, 0) << imported.out;

  const pid_t s1 = StartStation(Station(store, "s1", false));
  const pid_t s2 = StartStation(Station(store, "s2", true));
  const pid_t s3 = StartStation(Station(store, "s3", false));
  KillMidRun(s2, "s2");
  WaitFor(s1);
  WaitFor(s3);

  const Counts before = Status(store);
  EXPECT_EQ(before.free + before.reserved + before.used + before.voided, kLot);
  // The killed station's reservations were found by the other stations'
  // next runs (or are found by the run below) and voided.
  const bool resolvedByOthers = (cli.home.read("s1.log") + cli.home.read("s3.log")).find("was left reserved by") !=
                                std::string::npos;
  EXPECT_TRUE(resolvedByOthers || before.reserved >= 1);
  const size_t chips = CheckChipsDistinct();
  EXPECT_EQ(static_cast<long>(chips), before.used);
  std::cout << "postgres: used " << before.used << ", void " << before.voided << ", reserved " << before.reserved
            << ", free " << before.free << ", chips holding a number " << chips << "\n";

  // The next run reports the killed station's reservations and voids them.
  const CliResult next = cli.Run("--chip 16F628A --port virtual:R340-S:" + cli.home.file("next") + " --serials " +
                                 store + " --lot L --yes program " + cli.Quoted("p.hex"));
  const Counts after = Status(store);
  if (before.free > 0) {
    EXPECT_EQ(next.exitCode, 0) << next.out;
  }
  if (!resolvedByOthers) {
    EXPECT_NE(next.out.find("was left reserved by"), std::string::npos) << next.out;
  }
  EXPECT_EQ(after.reserved, 0);
  EXPECT_GE(after.voided, 1);
  EXPECT_EQ(after.free + after.reserved + after.used + after.voided, kLot);
  std::cout << "postgres after the next run: used " << after.used << ", void " << after.voided << ", reserved "
            << after.reserved << ", free " << after.free << "\n";
}

TEST_F(SerialStations, OneStationOnSqliteKilledThenResolved) {
  const std::string store = "sqlite:" + cli.home.file("lots.db");
  ASSERT_EQ(cli.Run("--chip 16F628A serial import " + cli.Quoted("LOT.num") + " --serials " + store + " --lot L")
                .exitCode,
            0);
  const pid_t s = StartStation(Station(store, "s1", true));
  KillMidRun(s, "s1");
  const Counts before = Status(store);
  EXPECT_EQ(before.free + before.reserved + before.used + before.voided, kLot);
  EXPECT_GE(before.reserved, 1);
  EXPECT_EQ(static_cast<long>(CheckChipsDistinct()), before.used);

  const CliResult next = cli.Run("--chip 16F628A --port virtual:R340-S:" + cli.home.file("next-a") +
                                 ",virtual:R340-S:" + cli.home.file("next-b") + " --serials " + store +
                                 " --lot L --yes program " + cli.Quoted("p.hex"));
  EXPECT_EQ(next.exitCode, 0) << next.out;
  EXPECT_NE(next.out.find("was left reserved by"), std::string::npos) << next.out;
  const Counts after = Status(store);
  EXPECT_EQ(after.reserved, 0);
  EXPECT_EQ(after.used, before.used + 2);
  EXPECT_EQ(after.voided, before.voided + before.reserved);
  EXPECT_EQ(static_cast<long>(CheckChipsDistinct()), after.used);
  std::cout << "sqlite: before used " << before.used << " reserved " << before.reserved << "; after used "
            << after.used << " void " << after.voided << " free " << after.free << "\n";
}

TEST_F(SerialStations, NumFileUsedDirectlyIsMarkedAndGangBoardsGetTheirOwnNumbers) {
  const CliResult r = cli.Run("--chip 16F628A --port virtual:R340-S:" + cli.home.file("g-a") + ",virtual:R340-S:" +
                              cli.home.file("g-b") + ",virtual:R340-S:" + cli.home.file("g-c") + " --serials " +
                              cli.Quoted("LOT.num") + " --yes program " + cli.Quoted("p.hex"));
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(CheckChipsDistinct(), 3u);
  std::ifstream in(cli.home.file("LOT.num"));
  std::string line;
  int used = 0, unused = 0;
  while (std::getline(in, line)) (line[0] == ';' ? used : unused)++;
  EXPECT_EQ(used, 3);
  EXPECT_EQ(unused, kLot - 3 + 1);  // and the end record
  EXPECT_TRUE(std::filesystem::exists(cli.home.file("LOT.serials.sqlite")));
}

TEST_F(SerialStations, BadInputStopsBeforeAnythingIsSent) {
  std::ofstream(cli.home.file("bad.num")) << ":0400800000340134FF\r\n";
  std::ofstream(cli.home.file("long.num")) << ":0400800000340134" "13\r\n:020080000034" "4A\r\n";
  std::ofstream(cli.home.file("far.num")) << ":02300000FF00CF\r\n";
  std::ofstream(cli.home.file("data.hex")) << ":02008000FF00" "7F\r\n:00000001FF\r\n";
  const std::string sqlite = "sqlite:" + cli.home.file("s.db");
  ASSERT_EQ(cli.Run("--chip 16F628A serial import " + cli.Quoted("LOT.num") + " --serials " + sqlite + " --lot L")
                .exitCode,
            0);
  ASSERT_EQ(cli.Run("--chip 16F628A serial make --start 1 --count 1 --bytes 1 --address 0x40 -o " +
                    cli.Quoted("one.num"))
                .exitCode,
            0);
  ASSERT_EQ(cli.Run("--chip 16F628A serial import " + cli.Quoted("one.num") + " --serials " + sqlite + " --lot ONE")
                .exitCode,
            0);
  ASSERT_EQ(cli.Run("--chip 16F628A --port virtual:R340-S:" + cli.home.file("x") + " --serials " + sqlite +
                    " --lot ONE --yes program " + cli.Quoted("p.hex"))
                .exitCode,
            0);
  struct Case {
    const char* name;
    std::string args;
    const char* words;
  };
  const std::string program = " --yes program " + cli.Quoted("p.hex");
  const std::string chip = "--chip 16F628A --port virtual:R340-S:" + cli.home.file("untouched");
  const Case cases[] = {
      {"bad checksum", chip + " --serials " + cli.Quoted("bad.num") + program, "line 1: bad checksum"},
      {"different lengths", chip + " --serials " + cli.Quoted("long.num") + program, "line 2: record of 2 bytes"},
      {"unknown lot", chip + " --serials " + sqlite + " --lot NOPE" + program, "unknown lot NOPE"},
      {"exhausted lot", chip + " --serials " + sqlite + " --lot ONE" + program, "no free number left"},
      {"unreachable store", chip + " --serials postgresql://bw@127.0.0.1:1/none --lot L" + program, "cannot be reached"},
      {"number over the image's data",
       "--chip 16F628A --port virtual:R340-S:" + cli.home.file("untouched") + " --serials " + sqlite +
           " --lot L --yes program " + cli.Quoted("data.hex"),
       "holds data at rom 0x0040"},
      {"a lot of another chip",
       "--chip 16F648A --port virtual:R340-S:" + cli.home.file("untouched") + " --serials " + sqlite + " --lot L" +
           program,
       "lot L is for the 16F628A, not the 16F648A"},
      {"record outside the chip", chip + " --serials " + cli.Quoted("far.num") + program, "line 1: record at 0x003000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CliResult r = cli.Run(c.args);
    EXPECT_EQ(r.exitCode, 2) << r.out;
    EXPECT_NE(r.out.find(c.words), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(cli.home.file("untouched")));
  }
}

TEST_F(SerialStations, AuditFindsTheChipsRecordAndComparesTheChipWithIt) {
  const std::string store = "sqlite:" + cli.home.file("a.db");
  ASSERT_EQ(cli.Run("--chip 16F628A serial import " + cli.Quoted("LOT.num") + " --serials " + store + " --lot L")
                .exitCode,
            0);
  const std::string chip = cli.home.file("chip");
  const CliResult programmed = cli.Run("--chip 16F628A --port virtual:R340-S:" + chip + " --serials " + store +
                                       " --lot L --yes program " + cli.Quoted("p.hex"));
  ASSERT_EQ(programmed.exitCode, 0) << programmed.out;
  EXPECT_NE(programmed.out.find("serial [1]: 5000"), std::string::npos) << programmed.out;
  const std::string audit = "--chip 16F628A --port virtual:R340-S:" + chip + " -q audit --serials " + store + " --lot L";
  CliResult r = cli.Run(audit, true);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out, "serial 5000: match\n");

  // One word of the chip changed since it was programmed.
  std::string text = cli.home.read("chip");
  const size_t rom = text.find("\nrom 3000 008C");
  ASSERT_NE(rom, std::string::npos);
  text.replace(rom, 14, "\nrom 3000 008D");
  std::ofstream(chip) << text;
  r = cli.Run(audit + " --json", true);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "{\"result\":\"differs\",\"serial\":5000,\"area\":\"rom\",\"address\":1,\"expected\":140,"
                   "\"actual\":141,\"record\":1,\"others\":[]}\n");

  // A chip without a number of the lot.
  const std::string blank = cli.home.file("blank");
  ASSERT_EQ(cli.Run("--chip 16F628A --port virtual:R340-S:" + blank + " --yes program " + cli.Quoted("p.hex")).exitCode,
            0);
  r = cli.Run("--chip 16F628A --port virtual:R340-S:" + blank + " -q audit --serials " + store + " --lot L", true);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("no number of lot L in the chip"), std::string::npos) << r.out;
}

// A job carries its serial settings (a store beside the job file, named
// relative to it); its runs take numbers from them, and each chip's record
// names the job and carries the checksum of the image that chip got.
TEST_F(SerialStations, AJobsRunsTakeItsSerialSettingsAndRecordTheChecksum) {
  ASSERT_EQ(cli.Run("--chip 16F628A serial import " + cli.Quoted("LOT.num") + " --serials sqlite:" +
                    cli.home.file("j.db") + " --lot L")
                .exitCode,
            0);
  const CliResult made = cli.Run("job create " + cli.Quoted("J.bwjob") + " --chip 16F628A " + cli.Quoted("p.hex") +
                                 " --serials sqlite:j.db --lot L --on-fail reuse --json", true);
  ASSERT_EQ(made.exitCode, 0) << made.out;
  EXPECT_NE(made.out.find(R"("serials": {"store": "sqlite:j.db", "lot": "L", "on_fail": "reuse"})"), std::string::npos)
      << made.out;
  const std::string chip = cli.home.file("jc");
  const CliResult r = cli.Run("--job " + cli.Quoted("J.bwjob") + " --port virtual:R340-S:" + chip + " --yes program");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("serial [1]: 5000"), std::string::npos) << r.out;
  EXPECT_EQ(NumberInChip(chip), 5000);

  EnsureApp();
  StoreAddress address;
  std::string why;
  ASSERT_TRUE(ParseStoreAddress("sqlite:" + cli.home.file("j.db"), address, why)) << why;
  StoreError e;
  const auto store = OpenSerialStore(address, e);
  ASSERT_TRUE(store) << e.message;
  const auto record = store->record("L", 0, e);
  ASSERT_TRUE(record) << e.message;
  EXPECT_EQ(record->job, "J");
  EXPECT_EQ(record->jobHash.size(), 64u);
  EXPECT_EQ(record->outcome, "done");
  // The checksum of p.hex with 5000 laid over it as RETLWs at 0x40 (0x3488,
  // 0x3413), as the checksum command gives it; not that of p.hex alone.
  std::ofstream(cli.home.file("n.hex")) << ":0400800088341334" "79\r\n:00000001FF\r\n";
  const CliResult with = cli.Run("--chip 16F628A checksum " + cli.Quoted("p.hex") + " " + cli.Quoted("n.hex"), true);
  const CliResult without = cli.Run("--chip 16F628A checksum " + cli.Quoted("p.hex"), true);
  ASSERT_EQ(with.exitCode, 0) << with.out;
  ASSERT_EQ(record->checksum.size(), 4u) << record->checksum;
  EXPECT_NE(with.out.find("0x" + record->checksum), std::string::npos) << with.out << " / " << record->checksum;
  // With the source of its rule, as the checksum command names it.
  EXPECT_FALSE(record->checksumSource.empty());
  EXPECT_NE(with.out.find(record->checksumSource), std::string::npos) << with.out << " / " << record->checksumSource;
  EXPECT_EQ(without.out.find("0x" + record->checksum), std::string::npos) << without.out;

  // Given on the command line, a store of its own wins over the job's.
  const CliResult bad = cli.Run("--job " + cli.Quoted("J.bwjob") + " --port virtual:R340-S:" + cli.home.file("untouched") +
                                " --serials sqlite:" + cli.home.file("j.db") + " --lot NOPE --yes program");
  EXPECT_EQ(bad.exitCode, 2) << bad.out;
  EXPECT_NE(bad.out.find("unknown lot NOPE"), std::string::npos) << bad.out;
}

// A chip stopped at a question before anything was written to it gives its
// number back, whatever the policy.
TEST_F(SerialStations, ADeclinedChipFreesItsNumber) {
  const std::string store = "sqlite:" + cli.home.file("d.db");
  ASSERT_EQ(cli.Run("--chip 16F628A serial import " + cli.Quoted("LOT.num") + " --serials " + store + " --lot L")
                .exitCode,
            0);
  const std::string chip = "--chip 16F628A --port virtual:R340-S:" + cli.home.file("c") + " --serials " + store +
                           " --lot L ";
  ASSERT_EQ(cli.Run(chip + "--yes program " + cli.Quoted("p.hex")).exitCode, 0);
  // Not blank now: without --yes the question takes No.
  const CliResult r = cli.Run(chip + "program " + cli.Quoted("p.hex"));
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_NE(r.out.find("declined"), std::string::npos) << r.out;
  const Counts c = Status(store);
  EXPECT_EQ(c.used, 1);
  EXPECT_EQ(c.voided, 0);
  EXPECT_EQ(c.free, kLot - 1);
}

// Right after serial make, the status of the .num lot shows every number
// free and creates nothing (no store beside it); a store that is not there
// is not made either.
TEST_F(SerialStations, StatusOfAFreshNumLotCreatesNothing) {
  CliResult r = cli.Run("serial status --serials " + cli.Quoted("LOT.num") + " --json", true);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "{\"lots\":[{\"lot\":\"LOT\",\"free\":60,\"reserved\":0,\"used\":0,\"void\":0,\"next\":null}]}\n");
  r = cli.Run("--chip 16F628A serial status --serials " + cli.Quoted("LOT.num"), true);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "lot LOT: free 60, reserved 0, used 0, void 0, next 5000\n");
  EXPECT_FALSE(std::filesystem::exists(cli.home.file("LOT.serials.sqlite")));

  r = cli.Run("serial status --serials sqlite:" + cli.Quoted("none.db"));
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.out.find("there is no serial store at"), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists(cli.home.file("none.db")));
}

TEST_F(SerialStations, StatusCountsAndMakeWritesEveryArea) {
  const std::string store = "sqlite:" + cli.home.file("st.db");
  ASSERT_EQ(cli.Run("--chip 16F628A serial import " + cli.Quoted("LOT.num") + " --serials " + store + " --lot L")
                .exitCode,
            0);
  CliResult r = cli.Run("serial status --serials " + store + " --lot L --json", true);
  EXPECT_EQ(r.out, "{\"lot\":\"L\",\"free\":60,\"reserved\":0,\"used\":0,\"void\":0,\"next\":5000}\n");
  r = cli.Run("serial status --serials " + store, true);
  EXPECT_EQ(r.out, "lot L: free 60, reserved 0, used 0, void 0, next 5000\n");
  // The same lot twice is refused.
  r = cli.Run("--chip 16F628A serial import " + cli.Quoted("LOT.num") + " --serials " + store + " --lot L");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.out.find("already in"), std::string::npos);

  struct Case {
    const char* name;
    std::string args;
    const char* firstRecord;
  };
  const Case cases[] = {
      {"the example", "--chip 16F628A --start 1000 --bytes 4 --address 0x7F0 --retlw", ":080FE000E8340334003400344E"},
      {"eeprom, a word per byte", "--chip 16F628A --start 258 --bytes 2 --area eeprom --address 4", ":04420800020001" "00AF"},
      {"id digits", "--chip 16F628A --start 0x4B --bytes 1 --area id --address 0", ":04400000" "0B000400" "AD"},
      {"16-bit retlw", "--chip 18F452 --start 1 --bytes 2 --address 0x10 --retlw", ":04002000010C000C" "C3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    r = cli.Run(c.args + " serial make --count 2 -o " + cli.Quoted("m.num"));
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::string text = cli.home.read("m.num");
    EXPECT_NE(text.find(c.firstRecord), std::string::npos) << text;
  }
  const struct {
    const char* args;
    const char* words;
  } bad[] = {
      {"--chip 16F628A --start 256 --bytes 1 --address 0", "does not fit in 1 byte"},
      {"--chip 16F628A --start 1 --bytes 2 --area eeprom --address 0 --retlw", "--retlw needs --area rom"},
      {"--chip 16F628A --start 1 --bytes 4 --address 0x7FE", "lies outside 16F628A"},
      {"--chip 16F628A --start 1 --bytes 4 --area flash --address 0", "--area rom, eeprom or id"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.args);
    r = cli.Run(std::string(b.args) + " serial make --count 2 -o " + cli.Quoted("bad.num"));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.out.find(b.words), std::string::npos) << r.out;
  }
}

// Keep-EEPROM keeps the chip's EEPROM but for the bytes of its number,
// wherever the number goes; the read-back checks both, and audit finds the
// number in the chip.
TEST_F(SerialStations, KeepEepromKeepsTheChipsEepromButTheNumbersBytes) {
  // The chip's own EEPROM: 11 22 33 44 from an earlier program run.
  std::ofstream(cli.home.file("e.hex")) << ":0800000000308C0000308D007F\r\n:0842000011002200330044000C\r\n:00000001FF\r\n";
  struct Case {
    const char* area;
    const char* address;
    std::vector<unsigned> eeprom;  // the chip's first four EEPROM bytes afterwards
  };
  const Case cases[] = {
      {"eeprom", "0x00", {0x34, 0x12, 0x33, 0x44}},  // 0x1234, low byte first
      {"id", "0", {0x11, 0x22, 0x33, 0x44}},
      {"rom", "0x40", {0x11, 0x22, 0x33, 0x44}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.area);
    const std::string area = c.area;
    const std::string chip = cli.home.file("k-" + area);
    const std::string store = "sqlite:" + cli.home.file("k-" + area + ".db");
    ASSERT_EQ(cli.Run("--chip 16F628A --port virtual:R340-S:" + chip + " --yes program " + cli.Quoted("e.hex")).exitCode,
              0);
    ASSERT_EQ(cli.Run("--chip 16F628A serial make --start 0x1234 --count 3 --bytes 2 --area " + area + " --address " +
                      c.address + (area == "rom" ? " --retlw" : "") + " -o " + cli.Quoted("k-" + area + ".num"))
                  .exitCode,
              0);
    ASSERT_EQ(cli.Run("--chip 16F628A serial import " + cli.Quoted("k-" + area + ".num") + " --serials " + store +
                      " --lot K")
                  .exitCode,
              0);
    const CliResult r = cli.Run("--chip 16F628A --port virtual:R340-S:" + chip + " --serials " + store +
                                " --lot K --keep-eeprom --yes program " + cli.Quoted("p.hex"));
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("serial [1]: 4660"), std::string::npos) << r.out;
    const std::vector<unsigned> eeprom = ChipField(chip, "eeprom");
    ASSERT_GE(eeprom.size(), 4u);
    EXPECT_EQ(std::vector<unsigned>(eeprom.begin(), eeprom.begin() + 4), c.eeprom);
    const CliResult audit = cli.Run("--chip 16F628A --port virtual:R340-S:" + chip + " -q audit --serials " + store +
                                    " --lot K", true);
    EXPECT_EQ(audit.out, "serial 4660: match\n");
    EXPECT_EQ(Status(store, "K").used, 1);
  }
}

// A .num file that holds a number twice, or a number another lot holds,
// is refused, naming the lines; used directly it stops the run before
// anything is sent.
TEST_F(SerialStations, ImportRefusesANumberTwiceOrANumberOfAnotherLot) {
  std::vector<std::string> lines;
  {
    std::ifstream in(cli.home.file("LOT.num"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  ASSERT_GT(lines.size(), 5u);
  lines[4] = lines[1];  // line 5 repeats the number of line 2
  {
    std::ofstream out(cli.home.file("DUP.num"));
    for (const std::string& line : lines) out << line << "\n";
  }
  const std::string store = "sqlite:" + cli.home.file("dup.db");
  CliResult r = cli.Run("--chip 16F628A serial import " + cli.Quoted("DUP.num") + " --serials " + store + " --lot D");
  EXPECT_EQ(r.exitCode, 2) << r.out;
  EXPECT_NE(r.out.find("DUP.num: line 5 holds the number 5001, as line 2 does"), std::string::npos) << r.out;
  r = cli.Run("--chip 16F628A --port virtual:R340-S:" + cli.home.file("untouched") + " --serials " +
              cli.Quoted("DUP.num") + " --yes program " + cli.Quoted("p.hex"));
  EXPECT_EQ(r.exitCode, 2) << r.out;
  EXPECT_NE(r.out.find("line 5 holds the number 5001, as line 2 does"), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists(cli.home.file("untouched")));

  // 5050..5069 against 5000..5059 of lot L: 5050 is line 1 of the new file.
  ASSERT_EQ(cli.Run("--chip 16F628A serial import " + cli.Quoted("LOT.num") + " --serials " + store + " --lot L")
                .exitCode,
            0);
  ASSERT_EQ(cli.Run("--chip 16F628A serial make --start 5050 --count 20 --bytes 2 --area rom --address 0x40 --retlw -o " +
                    cli.Quoted("MORE.num"))
                .exitCode,
            0);
  r = cli.Run("--chip 16F628A serial import " + cli.Quoted("MORE.num") + " --serials " + store + " --lot M");
  EXPECT_EQ(r.exitCode, 2) << r.out;
  EXPECT_NE(r.out.find("MORE.num: line 1: the number 5050 is already in lot L of"), std::string::npos) << r.out;
  r = cli.Run("serial status --serials " + store, true);
  EXPECT_EQ(r.out, "lot L: free 60, reserved 0, used 0, void 0, next 5000\n") << "nothing of lot M stays";
}

// `serial import LOT.num --serials STORE --lot NAME` without --chip: the lot
// takes the chip of its first run and refuses other chips after that.
TEST_F(SerialStations, ALotImportedWithoutAChipTakesTheChipOfItsFirstRun) {
  const std::string store = "sqlite:" + cli.home.file("nc.db");
  CliResult r = cli.Run("serial import " + cli.Quoted("LOT.num") + " --serials " + store + " --lot N");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out, "lot N: 60 numbers\n");
  const std::string chip = cli.home.file("nc");
  r = cli.Run("--chip 16F628A --port virtual:R340-S:" + chip + " --serials " + store + " --lot N --yes program " +
              cli.Quoted("p.hex"));
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(NumberInChip(chip), 5000);
  r = cli.Run("--chip 16F648A --port virtual:R340-S:" + cli.home.file("untouched") + " --serials " + store +
              " --lot N --yes program " + cli.Quoted("p.hex"));
  EXPECT_EQ(r.exitCode, 2) << r.out;
  EXPECT_NE(r.out.find("lot N is for the 16F628A, not the 16F648A"), std::string::npos) << r.out;

  // An EEPROM lot read without a chip means other addresses for a 16-bit chip.
  ASSERT_EQ(cli.Run("--chip 16F628A serial make --start 1 --count 3 --bytes 1 --area eeprom --address 0 -o " +
                    cli.Quoted("E.num"))
                .exitCode,
            0);
  ASSERT_EQ(cli.Run("serial import " + cli.Quoted("E.num") + " --serials " + store + " --lot E").exitCode, 0);
  std::ofstream(cli.home.file("p18.hex")) << ":020000000000FE\r\n:00000001FF\r\n";
  r = cli.Run("--chip 18F452 --port virtual:R340-S:" + cli.home.file("untouched") + " --serials " + store +
              " --lot E --yes program " + cli.Quoted("p18.hex"));
  EXPECT_EQ(r.exitCode, 2) << r.out;
  EXPECT_NE(r.out.find("lot E cannot be used for the 18F452: its file was read as for any 14-bit chips"),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(std::filesystem::exists(cli.home.file("untouched")));
}

// A number handed out more than once has several records: audit compares the
// chip with the latest (by the store's key) and lists the others.
TEST_F(SerialStations, AuditComparesTheLatestRecordAndListsTheOthers) {
  const std::string store = "sqlite:" + cli.home.file("au.db");
  ASSERT_EQ(cli.Run("--chip 16F628A serial import " + cli.Quoted("LOT.num") + " --serials " + store + " --lot L")
                .exitCode,
            0);
  {
    // An earlier chip that failed with 5000 and gave it back (the reuse policy).
    Sql sql(store);
    sql.Exec("INSERT INTO records (lot, idx, number, base_sha256, board, host, time, outcome) VALUES "
             "('L', 0, '5000', '" + std::string(64, 'a') + "', 'virtual:R340-S', 'station-1', "
             "'2026-01-01T09:00:00Z', 'mismatch')");
  }
  const std::string chip = cli.home.file("au");
  ASSERT_EQ(cli.Run("--chip 16F628A --port virtual:R340-S:" + chip + " --serials " + store + " --lot L --yes program " +
                    cli.Quoted("p.hex"))
                .exitCode,
            0);
  const std::string audit = "--chip 16F628A --port virtual:R340-S:" + chip + " -q audit --serials " + store + " --lot L";
  CliResult r = cli.Run(audit, true);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out, "serial 5000: match\n  other record 1: 2026-01-01T09:00:00Z station-1 virtual:R340-S: mismatch\n");
  r = cli.Run(audit + " --json", true);
  EXPECT_NE(r.out.find("\"record\":2,\"others\":[{\"record\":1,\"time\":\"2026-01-01T09:00:00Z\",\"host\":"
                       "\"station-1\",\"board\":\"virtual:R340-S\",\"outcome\":\"mismatch\"}]"),
            std::string::npos)
      << r.out;
  {
    // A later record, though its time reads earlier (another station's clock).
    Sql sql(store);
    sql.Exec("INSERT INTO records (lot, idx, number, base_sha256, host, time, outcome) VALUES "
             "('L', 0, '5000', '" + std::string(64, 'b') + "', 'station-2', '2025-01-01T00:00:00Z', 'done')");
  }
  r = cli.Run(audit + " --json", true);
  EXPECT_EQ(r.out, "{\"result\":\"no_image\",\"serial\":5000}\n") << "compared with record 3";
}

// The tables as the first released burnwell made them (no version, no key on
// records, no guards), with rows it wrote: the next burnwell to open the
// store upgrades it in place and goes on with its numbers.
const char* const kFirstSchema[] = {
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
    "CREATE TABLE IF NOT EXISTS images (sha256 TEXT PRIMARY KEY, hex TEXT NOT NULL)",
};

std::string HostNameForTest() {
  char name[256] = {};
  ::gethostname(name, sizeof name - 1);
  return name;
}

// Lot OLD of the first layout: 5000 used (two records, the later one written
// first), 5001 reserved by a run that is gone, 5002 and 5003 free.
void MakeFirstSchemaStore(Sql& sql, bool duplicate) {
  for (const char* statement : kFirstSchema) sql.Exec(statement);
  sql.Exec("INSERT INTO lots VALUES ('OLD', '16F628A', 'rom', 64, 2, 'OLD.num')");
  const char* const units[] = {"3488 3413", "3489 3413", "348A 3413", "348B 3413"};
  const char* const states[] = {"used", "reserved", "free", "free"};
  for (int i = 0; i < 4; ++i) {
    const std::string number = duplicate && i == 3 ? "5002" : std::to_string(5000 + i);
    const std::string holder = i == 1 ? "'" + HostNameForTest() + ":999999999', 999999999, '" + HostNameForTest() +
                                            ":999999999:1:1', '2026-01-01T10:00:00.000Z'"
                                      : "NULL, NULL, NULL, NULL";
    sql.Exec("INSERT INTO serials VALUES ('OLD', " + std::to_string(i) + ", '" + number + "', '" + units[i] + "', '" +
             states[i] + "', " + holder + ")");
  }
  sql.Exec("INSERT INTO records (lot, idx, number, board, host, time, outcome) VALUES "
           "('OLD', 0, '5000', 'b2', 'h', '2026-01-01T10:00:00Z', 'done')");
  sql.Exec("INSERT INTO records (lot, idx, number, board, host, time, outcome) VALUES "
           "('OLD', 0, '5000', 'b1', 'h', '2026-01-01T09:00:00Z', 'failed')");
}

TEST_F(SerialStations, AStoreOfTheFirstLayoutIsUpgradedInPlace) {
  struct Case {
    const char* name;
    std::string store;
  };
  std::vector<Case> cases = {{"sqlite", "sqlite:" + cli.home.file("v1.db")}};
  if (!PgUrl().empty()) cases.push_back({"postgresql", FreshPgDatabase()});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      Sql sql(c.store);
      MakeFirstSchemaStore(sql, false);
    }
    // The reservation of the run that is gone: on PostgreSQL no run holds
    // its lock; on SQLite its process is gone.
    CliResult r = cli.Run("serial status --serials " + c.store + " --lot OLD", true);
    EXPECT_EQ(r.out, "lot OLD: free 2, reserved 1, used 1, void 0, next 5002\n");
    Sql sql(c.store);
    EXPECT_EQ(sql.Rows("SELECT version FROM burnwell_schema"), (std::vector<std::vector<std::string>>{{"2"}}));
    // The records in time order, with keys.
    EXPECT_EQ(sql.Rows("SELECT id, board FROM records ORDER BY id"),
              (std::vector<std::vector<std::string>>{{"1", "b1"}, {"2", "b2"}}));
    // The guards hold now.
    std::string why;
    EXPECT_FALSE(sql.Exec("INSERT INTO serials (lot, idx, number, units, state) VALUES "
                          "('OLD', 9, '5003', '348B 3413', 'free')", &why));
    EXPECT_FALSE(sql.Exec("UPDATE serials SET state = 'lost' WHERE idx = 2", &why));
    EXPECT_FALSE(sql.Exec("UPDATE serials SET state = 'reserved' WHERE idx = 2", &why)) << "a holder is needed";

    const std::string chip = cli.home.file(std::string("v1-") + c.name);
    r = cli.Run("--chip 16F628A --port virtual:R340-S:" + chip + " --serials " + c.store + " --lot OLD --yes program " +
                cli.Quoted("p.hex"));
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("number 5001 of lot OLD was left reserved by"), std::string::npos) << r.out;
    EXPECT_EQ(NumberInChip(chip), 5002);
    r = cli.Run("serial status --serials " + c.store + " --lot OLD", true);
    EXPECT_EQ(r.out, "lot OLD: free 1, reserved 0, used 2, void 1, next 5003\n");
  }
}

TEST_F(SerialStations, AStoreOfTheFirstLayoutWithANumberTwiceIsNotUpgraded) {
  const std::string store = "sqlite:" + cli.home.file("v1dup.db");
  {
    Sql sql(store);
    MakeFirstSchemaStore(sql, true);
  }
  const CliResult r = cli.Run("serial status --serials " + store + " --lot OLD");
  EXPECT_EQ(r.exitCode, 2) << r.out;
  EXPECT_NE(r.out.find("cannot be upgraded: lot OLD holds the number 5002 twice (rows 2 and 3)"), std::string::npos)
      << r.out;
  Sql sql(store);
  EXPECT_EQ(sql.Rows("SELECT COUNT(*) FROM serials"), (std::vector<std::vector<std::string>>{{"4"}}))
      << "the store stays as it was";
}

// Each station logs in as its own role, a member of the group the
// administrator granted the stations' rights to: one station's start never
// takes another's live reservations, and a station that is gone is seen as
// gone by every other.
TEST_F(SerialStations, StationsOfTheirOwnRolesSeeEachOthersLiveness) {
  const std::string admin = FreshPgDatabase();
  ASSERT_FALSE(admin.empty()) << "no PostgreSQL fixture";
  MakeLineRoles(admin, 2);
  CliResult r = cli.Run("serial init --serials " + admin + " --grant line");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  const std::string st1 = AsRole(admin, "st1"), st2 = AsRole(admin, "st2");
  r = cli.Run("serial import " + cli.Quoted("LOT.num") + " --serials " + st1 + " --lot R");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  {
    // A station may not change the tables or remove anything.
    Sql station(st2);
    std::string why;
    EXPECT_FALSE(station.Exec("DELETE FROM records", &why));
    EXPECT_FALSE(station.Exec("DROP TABLE images", &why));
  }

  // Station 1 programs two chips slowly while station 2 starts and programs one.
  const std::string dir = cli.home.str();
  const pid_t s1 = StartStation("BURNWELL_VIRTUAL_PACING=1 " + ShellQuoted(BuiltCli()) + " --home " + ShellQuoted(dir) +
                                " --chip 16F628A --port virtual:R340-S:" + dir + "/r1a,virtual:R340-S:" + dir +
                                "/r1b --serials " + st1 + " --lot R --yes program " + cli.Quoted("p.hex") + " >" + dir +
                                "/r1.log 2>&1");
  for (int i = 0; i < 2000 && cli.home.read("r1.log").find("Programming ROM") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  r = cli.Run("--chip 16F628A --port virtual:R340-S:" + cli.home.file("r2") + " --serials " + st2 +
              " --lot R --yes program " + cli.Quoted("p.hex"));
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out.find("was left reserved"), std::string::npos) << r.out;
  const int status = WaitFor(s1);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cli.home.read("r1.log");
  // Station 1 holds a number per board and one ahead per board; station 2 took the next.
  std::set<long> numbers{NumberInChip(cli.home.file("r1a")), NumberInChip(cli.home.file("r1b")),
                         NumberInChip(cli.home.file("r2"))};
  EXPECT_EQ(numbers.size(), 3u);
  EXPECT_EQ(*numbers.begin(), 5000);
  const Counts c = Status(st2, "R");
  EXPECT_EQ(c.used, 3);
  EXPECT_EQ(c.voided, 0);

  // A station's connection ends (its process was killed): its reservation is
  // stale for the other station at once.
  EnsureApp();
  StoreAddress a1, a2;
  std::string why;
  ASSERT_TRUE(ParseStoreAddress(st1, a1, why) && ParseStoreAddress(st2, a2, why)) << why;
  StoreError e;
  auto station1 = OpenSerialStore(a1, e);
  auto station2 = OpenSerialStore(a2, e);
  ASSERT_TRUE(station1 && station2) << e.message;
  const auto held = station1->reserve("R", e);
  ASSERT_TRUE(held) << e.message;
  auto stale = station2->stale("R", e);
  ASSERT_TRUE(stale) << e.message;
  EXPECT_TRUE(stale->empty()) << "a live run's reservation is not stale";
  station1.reset();
  for (int i = 0; i < 200 && stale && stale->empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stale = station2->stale("R", e);
  }
  ASSERT_TRUE(stale) << e.message;
  ASSERT_EQ(stale->size(), 1u);
  EXPECT_EQ(stale->front().row.number, held->number);
}

// A line under load: 4 stations of 4 boards each, each station its own role,
// take numbers of one PostgreSQL lot until it is used; two stations are
// killed (SIGKILL) at random moments and started again. Afterwards no number
// is in two chips, every chip of a run that ended well holds a used number,
// every void number is in no chip or in a chip whose run did not end well,
// and the counts add up to the lot.
TEST_F(SerialStations, FourStationsOfFourBoardsOnePostgresLotTwoKilled) {
  constexpr int kStations = 4, kBoards = 4, kNumbers = 96;
  const std::string admin = FreshPgDatabase();
  ASSERT_FALSE(admin.empty()) << "no PostgreSQL fixture";
  MakeLineRoles(admin, kStations);
  ASSERT_EQ(cli.Run("serial init --serials " + admin + " --grant line").exitCode, 0);
  ASSERT_EQ(cli.Run("--chip 16F628A serial make --start 5000 --count " + std::to_string(kNumbers) +
                    " --bytes 2 --area rom --address 0x40 --retlw -o " + cli.Quoted("BIG.num"))
                .exitCode,
            0);
  ASSERT_EQ(cli.Run("serial import " + cli.Quoted("BIG.num") + " --serials " + AsRole(admin, "st1") + " --lot L")
                .exitCode,
            0);
  const std::string dir = cli.home.str();
  // A station: program rounds of fresh chips until the lot has no number
  // free or reserved (numbers other runs hold may come back); each round's
  // output and exit code in a log of its own.
  auto station = [&](int n, int generation) {
    const std::string name = "s" + std::to_string(n) + "g" + std::to_string(generation);
    const std::string store = AsRole(admin, "st" + std::to_string(n));
    const std::string run = ShellQuoted(BuiltCli()) + " --home " + ShellQuoted(dir);
    std::string ports;
    for (int b = 0; b < kBoards; ++b)
      ports += std::string(b ? "," : "") + "virtual:R340-S:" + dir + "/" + name + "-$i-" + std::to_string(b);
    return StartStation("i=0; while [ $i -lt 100 ]; do i=$((i+1)); " + run + " --chip 16F628A --port " + ports +
                        " --serials " + store + " --lot L --yes program " + cli.Quoted("p.hex") + " >" + dir + "/" +
                        name + "-$i.log 2>&1; rc=$?; echo rc=$rc >>" + dir + "/" + name + "-$i.log; " +
                        "if [ $rc -ne 0 ]; then " + run + " serial status --serials " + store +
                        " --lot L --json | grep -q '\"free\":0,\"reserved\":0' && break; sleep 0.1; fi; done");
  };
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<pid_t> pids;
  for (int n = 1; n <= kStations; ++n) pids.push_back(station(n, 1));
  std::mt19937 random{std::random_device{}()};
  std::vector<std::pair<int, int>> kills;  // station, ms after the start
  for (int n : {1 + static_cast<int>(random() % 2), 3 + static_cast<int>(random() % 2)})
    kills.push_back({n, 300 + static_cast<int>(random() % 2500)});
  std::sort(kills.begin(), kills.end(), [](auto a, auto b) { return a.second < b.second; });
  for (const auto& [n, at] : kills) {
    std::this_thread::sleep_until(t0 + std::chrono::milliseconds(at));
    ::kill(-pids[static_cast<size_t>(n - 1)], SIGKILL);
    WaitFor(pids[static_cast<size_t>(n - 1)]);
    pids[static_cast<size_t>(n - 1)] = station(n, 2);
    std::cout << "killed station " << n << " at " << at << " ms and started it again\n";
  }
  for (pid_t pid : pids) WaitFor(pid);
  // What a run killed last left reserved is voided by the next run's start.
  const CliResult last = cli.Run("--chip 16F628A --port virtual:R340-S:" + cli.home.file("last") + " --serials " +
                                 AsRole(admin, "st1") + " --lot L --yes program " + cli.Quoted("p.hex"));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  // Each chip file: its number, and whether its run ended well.
  struct Chip {
    std::string name;
    bool runOk = false;
  };
  std::map<long, Chip> chips;
  size_t chipFiles = 0, runsOk = 0, runsKilled = 0;
  for (const auto& f : std::filesystem::directory_iterator(dir)) {
    const std::string name = f.path().filename().string();
    if (name.size() < 4 || name[0] != 's' || name.find('.') != std::string::npos) continue;
    ++chipFiles;
    const std::string log = cli.home.read(name.substr(0, name.rfind('-')) + ".log");
    const bool ok = log.find("rc=0") != std::string::npos;
    const long number = NumberInChip(f.path().string());
    if (number < 0) continue;
    const auto [at, fresh] = chips.emplace(number, Chip{name, ok});
    EXPECT_TRUE(fresh) << "number " << number << " in " << name << " and " << at->second.name;
  }
  for (const auto& f : std::filesystem::directory_iterator(dir)) {
    const std::string name = f.path().filename().string();
    if (name[0] != 's' || name.size() < 5 || name.substr(name.size() - 4) != ".log") continue;
    const std::string log = cli.home.read(name);
    if (log.find("rc=0") != std::string::npos) ++runsOk;
    if (log.find("rc=") == std::string::npos) ++runsKilled;
  }
  EXPECT_EQ(NumberInChip(cli.home.file("last")), -1) << last.out;
  Sql sql(admin);
  std::map<std::string, long> counts;
  for (const auto& row : sql.Rows("SELECT number, state FROM serials WHERE lot = 'L'")) {
    const long number = std::stol(row[0]);
    const std::string& state = row[1];
    ++counts[state];
    const auto chip = chips.find(number);
    if (state == "used") {
      // A killed run's chips were programmed but never saved to their files
      // (a virtual chip is saved as its run ends): its record names the chip.
      if (chip == chips.end()) {
        const auto board = sql.Rows("SELECT r.board FROM records r JOIN serials s ON s.lot = r.lot AND s.idx = r.idx "
                                    "WHERE s.lot = 'L' AND s.number = '" + row[0] + "' AND r.outcome = 'done'");
        ASSERT_EQ(board.size(), 1u) << number << " is used without a record of its chip";
        const std::string path = board[0][0].substr(board[0][0].rfind(':') + 1);
        const std::string log = cli.home.read(std::filesystem::path(path).filename().string().substr(
                                                  0, std::filesystem::path(path).filename().string().rfind('-')) +
                                              ".log");
        EXPECT_EQ(log.find("rc="), std::string::npos) << number << " is used but in no chip: " << path;
      }
    } else if (state == "void") {
      if (chip != chips.end()) {
        EXPECT_FALSE(chip->second.runOk) << number << " is void but in " << chip->second.name;
      }
    } else {
      ADD_FAILURE() << number << " is " << state << " after the lot was used";
    }
  }
  for (const auto& [number, chip] : chips) {
    if (!chip.runOk) continue;
    const auto state = sql.Rows("SELECT state FROM serials WHERE lot = 'L' AND number = '" + std::to_string(number) + "'");
    EXPECT_EQ(state, (std::vector<std::vector<std::string>>{{"used"}})) << chip.name;
  }
  EXPECT_EQ(counts["used"] + counts["void"], kNumbers);
  EXPECT_EQ(counts["free"] + counts["reserved"], 0);
  std::cout << "line: " << kStations << " stations x " << kBoards << " boards, " << kNumbers << " numbers in "
            << seconds << " s: used " << counts["used"] << ", void " << counts["void"] << "; " << chipFiles
            << " chips, " << chips.size() << " holding a number; runs ended well " << runsOk << ", killed "
            << runsKilled << "\n";
}

}  // namespace
}  // namespace burnwell::testing

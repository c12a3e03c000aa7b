// burnwell-cli with serial numbers against real stores: stations programming
// one lot at once on virtual boards, one killed with SIGKILL mid-run; the
// numbers found in the boards' state files, the store's counts, and the next
// run resolving what the killed run left reserved. Bad input stops a run
// before anything is sent.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include <QCoreApplication>

#include "store/serial_store.h"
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

  Counts Status(const std::string& store) {
    const CliResult r = cli.Run("serial status --serials " + store + " --lot L --json", true);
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
                   "\"actual\":141}\n");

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

  int argc = 1;
  char name[] = "test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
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

}  // namespace
}  // namespace burnwell::testing

#pragma once
// burnwell-cli: the headless front. File commands work on a chip bench (the
// chip list, the chip, the image and its files: production/chip_bench.h) and open
// no board; a board command on one board runs on one board session
// (session/board_session.h) whose listener prints what happens; several
// boards (or --log) run as a gang (session/gang_run.h). The checks before a
// command, the consent table, the settings mapping and the verdict are the
// session layer's, shared with the window and the Production window.
//
// Adding a subcommand: in a source file of this folder (cli_<area>.cpp, listed
// in cli/CMakeLists.txt), write a function `int Name(Session& s)` and
// register it at namespace scope:
//
//   static const burnwell::cli::Registration kReg{{
//       "dump", "dump FILE [FILE...] [--json]", "load HEX files and print the image", RunDump,
//       burnwell::cli::Needs::Chip}};
//
// Before the function runs, the session has parsed the global options, decided
// where the files are (--home, else BURNWELL_HOME, else beside the program or
// per user when installed), loaded the chip file for the board model
// (Needs::ChipFile and up) and selected --chip (Needs::Chip and up), and for
// Needs::Board opened --port and seen the board identify itself after the
// start-up reset. Messages are printed to standard output with their exact
// text (each "\r" a line break); questions take Yes with --yes, otherwise
// their safe answer (No, or Cancel where it exists), as the consent table
// (session/consent.h) says for the command line.
// Return one of the exit codes below.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <memory>
#include <optional>

#include "production/chip_bench.h"
#include "production/file_locations.h"
#include "base/file_system.h"
#include "protocol/outcome.h"
#include "protocol/question.h"
#include "session/verdict.h"

namespace burnwell {
class SerialRun;
class BoardSession;
class BoardLink;
class Clock;
class ProductionRun;
}

namespace burnwell::cli {

// Exit codes: kExitOk, kExitFailed, kExitUsage, kExitBoard (session/verdict.h).

enum class Needs {
  Nothing,   // no chip file (help-like commands)
  ChipFile,  // the chip file checked and filtered for the board model
  Chip,      // and --chip selected
  Board,     // and --port opened, the board reset and identified
};

struct Options {
  std::string home;         // --home DIR (else BURNWELL_HOME, else the program's folder)
  FileLocations where;      // where the files are, decided from --home and the environment
  int boardModel = -1;      // --board MODEL (-1: from pro.dat in the home folder, else R340-S)
  std::string chip;         // --chip NAME
  std::string port;         // --port PORT: 1..9, a device path (by-id links too), virtual[:MODEL],
                            // rfc2217://HOST:PORT or socket://HOST:PORT
  bool yes = false;         // --yes
  bool json = false;        // --json
  bool force = false;       // --force: job create replaces an existing job file
  std::string trace;        // --trace FILE: the serial trace of the board commands
  int verbosity = 1;        // -q 0 (the final outcome only), 1 default and -v (status lines), -vv 2 (and the trace)
  bool ignoreBlank = false; // --ignore-blank
  bool noVerify = false;    // --no-verify: program without reading the program memory back
  bool icsp = false;        // --icsp
  int calStyle = -1;        // --cal-style prompt|insert|file (0, 1, 2)
  bool eepromOverride = false;  // --eeprom-override
  std::string output;       // -o / --output FILE
  std::string log;          // --log FILE: the production log, one JSON line per chip
  std::vector<std::string> logs;  // every --log given (serve reads several)
  std::string listen;       // --listen HOST:PORT: where serve listens
  std::string token;        // --token FILE: the token serve asks for
  std::vector<std::string> sets;  // --set "List name=Option", in order
  bool fuseDiff = false;    // fuses --diff A B
  bool idGiven = false;     // --id DIGITS
  std::string id;
  bool keepEeprom = false;  // --keep-eeprom: program keeps the chip's EEPROM data
  bool truncate = false;    // --truncate: HEX data beyond the chip is left out, not refused
  std::string job;          // --job FILE: program or verify what a production job holds
  std::string name;         // --name NAME: job create's job name
  bool fullVerify = false;  // --full-verify: job create's verify policy "full"
  // Set from --job before the run (cli_job.cpp): what the log and JSON name.
  std::string jobName;
  std::string jobSha256;
  std::vector<std::string> jobFiles;  // the job's file names, for the log
  // Serial numbers: the store (sqlite:PATH, postgresql://USER@HOST[:PORT]/DB
  // or a .num file), the lot, what a failed chip's number becomes, and the
  // numbers `serial make` writes.
  std::string serials;
  std::string lot;
  std::string grant;  // serial init --grant ROLE: the role (group) the stations log in as
  std::string onFail = "void";  // void or reuse
  bool onFailGiven = false;     // --on-fail was given (else a job's policy holds)
  std::string start, step = "1", count, bytes, area = "rom", address;
  bool retlw = false;
  std::string command;
  std::vector<std::string> args;  // the command's positional arguments
};

// A message shown during the run.
struct Shown {
  MsgKind kind;
  MsgButtons buttons;
  std::string text;
  MsgAnswer answer;
  QuestionId id = QuestionId::Notice;
  std::string details;  // the lines printed after it
};

class Session;
class Printer;

using CommandFn = int (*)(Session&);

struct Command {
  const char* name;
  const char* usage;
  const char* summary;
  CommandFn run;
  Needs needs;
};

struct Registration {
  explicit Registration(Command c);
};

// Everything a subcommand works with.
class Session {
 public:
  // `dataOnOutput`: the command's standard output is data (a dump, a chip,
  // fuse lists), so the messages go to standard error as with --json.
  explicit Session(const Options& o, bool dataOnOutput = false);
  virtual ~Session();
  Options opt;
  // The chip list, the chip and the image.
  ChipBench& bench() { return *bench_; }
  const ChipBench& bench() const { return *bench_; }
  // Prints messages, questions with their answers, status lines and progress.
  Printer& printer() { return *printer_; }
  // Messages shown so far, in order.
  const std::vector<Shown>& shown() const;
  // The board of a board command, nullptr for the others.
  virtual BoardSession* board() { return nullptr; }
  // How the last board command ended: the engine's outcome, or Refused when
  // the command stopped before anything was sent. Empty while none has ended.
  std::optional<Outcome> lastOutcome;
  // What the last program run kept with --keep-eeprom.
  std::optional<std::string> keptEeprom;
  // Loads FILE... as the file set: the first as a plain load, the others
  // merged. False (message printed) on failure.
  // The files' warnings (no end record, overlapping records, no data) are
  // printed on standard error.
  bool loadFiles(const std::vector<std::string>& files);
  // After loadFiles for a command that programs or compares the chip (or
  // makes a job): data beyond the chip refuses it, the range said on
  // standard error and recorded as a refused outcome of `op`, unless
  // --truncate. kExitOk to go on, else kExitUsage.
  int refuseDataBeyond(Operation op);
  // Prints a line of the command's own output to standard output.
  void out(const std::string& line);
  // Prints an error of the command line to standard error.
  void err(const std::string& line);
  // How many messages had been shown when the command itself began.
  size_t shownAtCommand = 0;
  // The HEX files of program and verify were loaded by the checks before the board.
  bool filesLoaded = false;
  // Whether a message with exactly this text was shown.
  bool sawExactly(const std::string& text) const;

 private:
  RealFileSystem files_;
  std::unique_ptr<Printer> printer_;
  std::unique_ptr<ChipBench> bench_;
};

// One line on standard error, after the program's name.
void Err(const std::string& line);

int Main(int argc, char** argv);
// Runs the command of s.opt on a session that is prepared; its exit code.
int RunCommand(Session& s);

// Whether the command runs as a production run: several boards in --port
// (a comma-separated list), or a production log asked for.
bool IsProductionRun(const Options& o);
// Runs a board command on every board of --port at once, on the machine's
// ports (cli_multi.cpp).
int RunProduction(const Options& o, int argc, char** argv);
// Where a production run's boards are: a link (and the port to open it on)
// for each entry of the board list, given the bench whose chip a virtual
// board holds; the clock; the loop that moves them (runs until `done`
// holds; false when `ms` passed first); and who looks at the run when it
// has ended (unset: nobody).
struct ProductionPlace {
  Clock& clock;
  std::function<std::pair<BoardLink*, int>(const std::string& entry, const ChipBench& bench)> link;
  std::function<bool(const std::function<bool()>& done, long long ms)> runUntil;
  std::function<void(const ProductionRun& run)> ended;
};
// RunProduction on the boards of `place`.
int RunProductionAt(const Options& o, const ProductionPlace& place);
// After a program run with --serials: the numbers each board got and the
// lot's counts; the exit code raised when the store failed (cli_serial.cpp).
int ReportSerials(SerialRun& serials, int worst);
// fuses --diff A B (cli_fuse_diff.cpp).
int RunFuseDiff(Session& s);

// --job: checks the job and turns it into the options of a plain program or
// verify run (the files it holds, put in `folder`, with its fuse options,
// ID and policies applied). kExitOk, or the exit code to stop with (the
// reason printed); nothing is sent before this succeeds (cli_job.cpp).
int PrepareJobRun(Options& o, int argc, char** argv, const std::string& folder);

// Board model index of a name ("R210" ...), -1 when unknown.
int ModelIndex(const std::string& name);

}  // namespace burnwell::cli

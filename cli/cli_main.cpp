// burnwell-cli: options, the command table, the printing operator and the
// sessions the subcommands run in.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/cli_host.h"
#include "cli/cli_json.h"
#include "base/file_io.h"
#include "production/job_control.h"
#include "production/settings.h"
#include "base/json_writer.h"
#include "session/questions.h"

namespace burnwell::cli {

namespace {

std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}

const Command* FindCommand(const std::string& name) {
  for (const auto& c : Registry())
    if (name == c.name) return &c;
  return nullptr;
}

std::string Upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string ProgramFolder() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path().string();
  return exe.parent_path().string();
}

void PrintUsage(std::ostream& o) {
  o << "Usage: burnwell-cli [global options] COMMAND [arguments]\n\n"
       "Global options:\n"
       "  --home DIR          folder of chipinfo.cid and pro.dat (default: BURNWELL_HOME,\n"
       "                      else the program's folder; installed: ~/.config/burnwell,\n"
       "                      and the shipped chip list in share/burnwell)\n"
       "  --board MODEL       R210, R340-S, R340-T, R450, R560 or R670 (default: pro.dat's\n"
       "                      model, else R340-S)\n"
       "  --chip NAME         the chip to work on (PIC prefix and letter case do not matter)\n"
       "  --port PORT         1..9 (see BURNWELL_PORT<n>), a device path (/dev/serial/by-id/...\n"
       "                      names too), virtual[:MODEL[:FILE]] (FILE keeps the simulated chip\n"
       "                      between runs), rfc2217://HOST:PORT (e.g. ser2net)\n"
       "                      or socket://HOST:PORT (raw TCP); a comma-separated list runs\n"
       "                      program, verify, read, blank, erase and chip-id on every board at once\n"
       "  --yes               answer Yes to the questions (otherwise each takes its safe answer)\n"
       "  --ignore-blank      program over a chip that is not blank without asking\n"
       "  --no-verify         program (or erase) without reading the chip back afterwards\n"
       "  --icsp              program in circuit (ICSP mode)\n"
       "  --cal-style STYLE   calibration handling: prompt, insert or file; verify with insert\n"
       "                      (the default) takes the chip's calibration word and bandgap bits\n"
       "  --eeprom-override   read EEPROM data in the override layout\n"
       "  --keep-eeprom       program keeps the chip's EEPROM data: it is read first and\n"
       "                      programmed in place of the file's (nothing is programmed\n"
       "                      when the read fails)\n"
       "  --truncate          program, verify or make a job of HEX files that hold data\n"
       "                      beyond the chip: that data is left out (without it they refuse)\n"
       "  --job FILE          program or verify what a production job (.bwjob) holds\n"
       "  --name NAME         job create: the job's name (default: the file's name)\n"
       "  --full-verify       job create: a verify run follows each programming\n"
       "  --json              machine-readable output: a board command prints its outcome\n"
       "                      as one JSON object (doc/json-outcomes.md)\n"
       "  -o, --output FILE   output file of read, convert and fuses\n"
       "  --log FILE          append one JSON line per chip to a production log\n"
       "  --trace FILE        write every byte to and from the board to FILE, one line per\n"
       "                      event: ms since the operation began, TX/RX, hex, engine state\n"
       "  --serials STORE     serial numbers for program: sqlite:PATH, postgresql://USER@HOST[:PORT]/DB\n"
       "                      or LOT.num (with a store beside it); --lot NAME picks the lot\n"
       "  --on-fail POLICY    the number of a chip that failed: void (default) or reuse\n"
       "  --listen HOST:PORT  serve: where the line view listens (default 127.0.0.1:8090)\n"
       "  --token FILE        serve: the token a browser needs (any address but loopback needs one)\n"
       "  -q, --quiet         print only the final outcome of a board command\n"
       "  -v, --verbose       print the status lines and messages (the default)\n"
       "  -vv                 and the serial trace on standard error\n"
       "  --help, --version\n\n"
       "Commands:\n";
  for (const auto& c : Registry()) {
    std::string usage = c.usage;
    o << "  " << usage;
    if (usage.size() < 38) o << std::string(38 - usage.size(), ' ');
    else o << "\n  " << std::string(38, ' ');
    o << c.summary << "\n";
  }
  o << "\nExit codes: 0 success, 1 the operation reported a failure or a question stopped it,\n"
       "2 bad input or usage, 3 board or port failure.\n";
}

// What the option handlers write to while argv is parsed.
struct ParseState {
  Options& o;
  bool& help;
  bool& version;
  std::string& error;
};

bool TakeBoard(ParseState& s, const std::string& v) {
  s.o.boardModel = ModelIndex(Upper(v));
  if (s.o.boardModel >= 0) return true;
  s.error = "unknown board model: " + v + " (R210, R340-S, R340-T, R450, R560, R670)";
  return false;
}

bool TakeCalStyle(ParseState& s, const std::string& v) {
  if (v == "prompt") s.o.calStyle = 0;
  else if (v == "insert") s.o.calStyle = 1;
  else if (v == "file") s.o.calStyle = 2;
  else {
    s.error = "unknown calibration style: " + v + " (prompt, insert, file)";
    return false;
  }
  return true;
}

// A chip ID in hex, with or without 0x.
bool TakeId(ParseState& s, const std::string& v) {
  s.o.id = v;
  if (s.o.id.size() > 2 && s.o.id[0] == '0' && (s.o.id[1] == 'x' || s.o.id[1] == 'X')) s.o.id = s.o.id.substr(2);
  s.o.idGiven = true;
  return true;
}

bool TakeOnFail(ParseState& s, const std::string& v) {
  if (v != "void" && v != "reuse") {
    s.error = "unknown --on-fail policy: " + v + " (void, reuse)";
    return false;
  }
  s.o.onFail = v;
  s.o.onFailGiven = true;
  return true;
}

// Every global option: a switch sets something at once, an option with a
// value takes the next word (false with s.error set on a bad value).
struct OptionDef {
  const char* name;
  const char* alias;  // the other spelling, or nullptr
  void (*set)(ParseState& s);
  bool (*take)(ParseState& s, const std::string& value);
};

constexpr OptionDef kOptions[] = {
    {"--help", "-h", [](ParseState& s) { s.help = true; }, nullptr},
    {"--version", nullptr, [](ParseState& s) { s.version = true; }, nullptr},
    {"--home", nullptr, nullptr, [](ParseState& s, const std::string& v) { s.o.home = v; return true; }},
    {"--board", nullptr, nullptr, TakeBoard},
    {"--chip", nullptr, nullptr, [](ParseState& s, const std::string& v) { s.o.chip = v; return true; }},
    {"--port", nullptr, nullptr, [](ParseState& s, const std::string& v) { s.o.port = v; return true; }},
    {"--yes", "-y", [](ParseState& s) { s.o.yes = true; }, nullptr},
    {"--json", nullptr, [](ParseState& s) { s.o.json = true; }, nullptr},
    {"--force", nullptr, [](ParseState& s) { s.o.force = true; }, nullptr},
    {"--diff", nullptr, [](ParseState& s) { s.o.fuseDiff = true; }, nullptr},
    {"--trace", nullptr, nullptr, [](ParseState& s, const std::string& v) { s.o.trace = v; return true; }},
    {"-q", "--quiet", [](ParseState& s) { s.o.verbosity = 0; }, nullptr},
    {"-v", "--verbose", [](ParseState& s) { s.o.verbosity = 1; }, nullptr},
    {"-vv", nullptr, [](ParseState& s) { s.o.verbosity = 2; }, nullptr},
    {"--ignore-blank", nullptr, [](ParseState& s) { s.o.ignoreBlank = true; }, nullptr},
    {"--no-verify", nullptr, [](ParseState& s) { s.o.noVerify = true; }, nullptr},
    {"--icsp", nullptr, [](ParseState& s) { s.o.icsp = true; }, nullptr},
    {"--eeprom-override", nullptr, [](ParseState& s) { s.o.eepromOverride = true; }, nullptr},
    {"--cal-style", nullptr, nullptr, TakeCalStyle},
    {"-o", "--output", nullptr, [](ParseState& s, const std::string& v) { s.o.output = v; return true; }},
    {"--log", nullptr, nullptr,
     [](ParseState& s, const std::string& v) {
       s.o.log = v;
       s.o.logs.push_back(v);
       return true;
     }},
    {"--listen", nullptr, nullptr, [](ParseState& s, const std::string& v) { s.o.listen = v; return true; }},
    {"--token", nullptr, nullptr, [](ParseState& s, const std::string& v) { s.o.token = v; return true; }},
    {"--set", nullptr, nullptr, [](ParseState& s, const std::string& v) { s.o.sets.push_back(v); return true; }},
    {"--id", nullptr, nullptr, TakeId},
    {"--keep-eeprom", nullptr, [](ParseState& s) { s.o.keepEeprom = true; }, nullptr},
    {"--truncate", nullptr, [](ParseState& s) { s.o.truncate = true; }, nullptr},
    {"--job", nullptr, nullptr, [](ParseState& s, const std::string& v) { s.o.job = v; return true; }},
    {"--name", nullptr, nullptr, [](ParseState& s, const std::string& v) { s.o.name = v; return true; }},
    {"--full-verify", nullptr, [](ParseState& s) { s.o.fullVerify = true; }, nullptr},
    {"--serials", nullptr, nullptr, [](ParseState& s, const std::string& v) { s.o.serials = v; return true; }},
    {"--lot", nullptr, nullptr, [](ParseState& s, const std::string& v) { s.o.lot = v; return true; }},
    {"--grant", nullptr, nullptr, [](ParseState& s, const std::string& v) { s.o.grant = v; return true; }},
    {"--on-fail", nullptr, nullptr, TakeOnFail},
    {"--start", nullptr, nullptr, [](ParseState& s, const std::string& v) { s.o.start = v; return true; }},
    {"--step", nullptr, nullptr, [](ParseState& s, const std::string& v) { s.o.step = v; return true; }},
    {"--count", nullptr, nullptr, [](ParseState& s, const std::string& v) { s.o.count = v; return true; }},
    {"--bytes", nullptr, nullptr, [](ParseState& s, const std::string& v) { s.o.bytes = v; return true; }},
    {"--area", nullptr, nullptr, [](ParseState& s, const std::string& v) { s.o.area = v; return true; }},
    {"--address", nullptr, nullptr, [](ParseState& s, const std::string& v) { s.o.address = v; return true; }},
    {"--retlw", nullptr, [](ParseState& s) { s.o.retlw = true; }, nullptr},
};

const OptionDef* FindOption(const std::string& word) {
  for (const auto& d : kOptions)
    if (word == d.name || (d.alias && word == d.alias)) return &d;
  return nullptr;
}

// Parses argv into options; false with a message on a usage error.
bool ParseOptions(int argc, char** argv, Options& o, bool& help, bool& version, std::string& error) {
  ParseState state{o, help, version, error};
  const std::vector<std::string> a(argv + 1, argv + argc);
  for (size_t i = 0; i < a.size(); ++i) {
    const std::string& w = a[i];
    if (const OptionDef* def = FindOption(w)) {
      if (def->set) {
        def->set(state);
        continue;
      }
      if (i + 1 >= a.size()) {
        error = "option " + w + " needs a value";
        return false;
      }
      if (!def->take(state, a[++i])) return false;
    } else if (w.size() > 1 && w[0] == '-' && w != "-") {
      error = "unknown option: " + w;
      return false;
    } else if (o.command.empty()) {
      o.command = w;
    } else {
      o.args.push_back(w);
    }
  }
  return true;
}

int BoardModelFromSettings(const FileLocations& where) {
  std::vector<std::string> lines;
  if (!ReadTextLines(where.SettingsFile(), lines)) return 1;
  const int model = ParseSettings(lines, [](const std::string&) { return false; }).boardModel;
  return (model >= 0 && model <= 5) ? model : 1;
}

}  // namespace

Registration::Registration(Command c) { Registry().push_back(c); }

int ModelIndex(const std::string& name) {
  for (int i = 0; i <= 5; ++i)
    if (name == ModelName(i)) return i;
  return -1;
}

Session::Session(const Options& o, bool dataOnOutput) : opt(o), printer_(std::make_unique<Printer>(o.yes)) {
  // With --json, and for the file commands, standard output carries the data
  // alone: the messages (the in-circuit notice of a chip selected, a load's
  // error, a question and its answer) go to standard error.
  if (o.json || dataOnOutput) printer_->setTextStream(std::cerr);
  bench_ = std::make_unique<ChipBench>(o.where, files_);
  bench_->ask = [this](const Question& q) { return printer_->ask(q); };
  bench_->status = [this](const std::string& text) { printer_->status(text); };
}

Session::~Session() = default;

const std::vector<Shown>& Session::shown() const { return printer_->shown; }

bool Session::loadFiles(const std::vector<std::string>& files) {
  for (const auto& f : files) {
    if (!FileExists(f)) {
      err("no such file: " + f);
      return false;
    }
  }
  if (!bench().loadFileSet(files) || files.empty()) return false;
  for (const std::string& w : bench().document().WarningTexts()) err("warning: " + w);
  return true;
}

int Session::refuseDataBeyond(Operation op) {
  const HexBeyond beyond = bench().document().Beyond();
  if (!beyond.any()) return kExitOk;
  const std::string text = BeyondText(beyond, bench().chip());
  if (opt.truncate) {
    err("warning: " + MessageText(text) + "\n--truncate: that data is left out");
    return kExitOk;
  }
  const std::string refusal = text + "\r\rNothing was done: --truncate leaves that data out.";
  err(MessageText(refusal));
  lastOutcome = RefusedOutcome(op, refusal);
  return kExitUsage;
}

int RunCommand(Session& s) {
  const Command* cmd = FindCommand(s.opt.command);
  if (!cmd) return kExitUsage;
  s.shownAtCommand = s.shown().size();
  return cmd->run(s);
}

void Session::out(const std::string& line) { std::cout << line << "\n" << std::flush; }
void Err(const std::string& line) { std::cerr << "burnwell-cli: " << line << "\n" << std::flush; }

void Session::err(const std::string& line) { Err(line); }

bool Session::sawExactly(const std::string& text) const {
  for (const auto& m : shown())
    if (m.text == text) return true;
  return false;
}

int Main(int argc, char** argv) {
  Options o;
  bool help = false, version = false;
  std::string error;
  if (!ParseOptions(argc, argv, o, help, version, error)) {
    std::cerr << "burnwell-cli: " << error << "\nTry 'burnwell-cli --help'.\n";
    return kExitUsage;
  }
  if (version) {
    std::cout << "burnwell-cli " << kVersionText << "(protocol " << kProtocolName << ")\n";
    return kExitOk;
  }
  if (help || o.command.empty()) {
    PrintUsage(help ? std::cout : std::cerr);
    return help ? kExitOk : kExitUsage;
  }
  const Command* cmd = FindCommand(o.command);
  if (!cmd) {
    std::cerr << "burnwell-cli: unknown command: " << o.command << "\nTry 'burnwell-cli --help'.\n";
    return kExitUsage;
  }

  {
    // --home wins like BURNWELL_HOME; otherwise the files are where the
    // program's folder says (beside it, or per user when installed).
    LocationInputs in = LocationInputsOfThisProcess(ProgramFolder());
    if (!o.home.empty()) in.burnwellHome = o.home;
    RealFileSystem files;
    o.where = DecideFileLocations(in, files);
  }
  if (o.boardModel < 0) o.boardModel = BoardModelFromSettings(o.where);
  // --job: the job is checked and its files laid out before anything else.
  std::unique_ptr<ScratchFolder> jobFolder;
  if (!o.job.empty()) {
    jobFolder = std::make_unique<ScratchFolder>();
    if (const int rc = PrepareJobRun(o, argc, argv, jobFolder->path()); rc != kExitOk) return rc;
  }
  if ((cmd->needs == Needs::Chip || cmd->needs == Needs::Board) && o.chip.empty() && o.command != "protocol" &&
      o.command != "reset") {
    std::cerr << "burnwell-cli: " << o.command << " needs --chip NAME\n";
    return kExitUsage;
  }
  if (cmd->needs == Needs::Board && o.port.empty()) {
    std::cerr << "burnwell-cli: " << o.command << " needs --port PORT\n";
    return kExitUsage;
  }

  if (IsProductionRun(o)) return RunProduction(o, argc, argv);

  std::unique_ptr<HostSession> session = MakeSession(o, cmd->needs, argc, argv);
  int rc = session->prepare();
  if (rc == kExitOk) rc = RunCommand(*session);
  // A board command's --json object; a usage error has none (nothing ran).
  // A usage error has no object, but a refusal of the files' data does.
  const bool refused = rc == kExitUsage && session->lastOutcome.has_value();
  if (o.json && cmd->needs == Needs::Board && (rc != kExitUsage || refused) && o.command != "audit")
    PrintOutcomeJson(*session, rc);
  else if (o.verbosity == 0 && cmd->needs == Needs::Board && rc != kExitUsage) PrintOutcomeText(*session);
  return rc;
}

}  // namespace burnwell::cli

// burnwell-cli production runs: program, verify, read, blank, erase and
// chip-id on every board of a --port list at once, one engine and one link
// per board on one event loop, with a line per board at the end, the totals,
// and a production log when --log is given.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "production/board_links.h"
#include "cli/cli.h"
#include "cli/cli_host.h"
#include "production/serial_run.h"
#include "protocol/board_models.h"
#include "session/gang_run.h"
#include "session/questions.h"
#include "production/production_log.h"
#include "production/qt_host.h"
#include "base/json_writer.h"
#include "serial/board_identity.h"
#include "serial/port_map.h"

namespace burnwell::cli {

namespace {

constexpr long long kMaxRunMs = 30LL * 60 * 1000;

struct ProductionCommand {
  const char* name;
  MultiOperation op;
};
constexpr ProductionCommand kCommands[] = {
    {"program", MultiOperation::Program}, {"verify", MultiOperation::Verify}, {"read", MultiOperation::Read},
    {"blank", MultiOperation::BlankCheck}, {"erase", MultiOperation::Erase},  {"chip-id", MultiOperation::ChipId},
};

std::vector<std::string> SplitList(const std::string& list) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t comma = list.find(',', start);
    out.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

// Checks every entry before anything is opened: no empty entry, no port
// twice, every port names something that exists. Virtual boards are each a
// board of their own, so "virtual:R340-S" may appear several times.
bool CheckPortList(const std::vector<std::string>& entries, std::string& error) {
  const PortMap map = PortMap::FromEnvironment();
  std::set<std::string> seen;
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string& e = entries[i];
    if (e.empty()) {
      error = "empty entry " + std::to_string(i + 1) + " in the --port list";
      return false;
    }
    PortTarget t;
    if (e.size() == 1 && e[0] >= '1' && e[0] <= '9') t = map.Resolve(e[0] - '0');
    else t = PortMap::Parse(e);
    if (t.kind == PortTarget::None) {
      error = "unusable port: " + e + (t.error.empty() ? "" : " (" + t.error + ")");
      return false;
    }
    std::string key = t.text();
    if (t.kind == PortTarget::Device) {
      std::error_code ec;
      if (!std::filesystem::exists(t.path, ec)) {
        error = "no such port: " + e + (e == t.path ? "" : " (" + t.path + ")");
        return false;
      }
      const auto canonical = std::filesystem::canonical(t.path, ec);
      if (!ec) key = canonical.string();
    }
    if (t.kind == PortTarget::Virtual) continue;
    if (!seen.insert(key).second) {
      error = "port listed twice: " + e;
      return false;
    }
  }
  return true;
}

std::string OneLine(std::string text) {
  std::string out;
  for (char ch : text) {
    if (ch == '\r' || ch == '\n') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += ch;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string ReplacePort(std::string name, size_t position) {
  const std::string key = "{port}";
  for (size_t at = name.find(key); at != std::string::npos; at = name.find(key, at))
    name.replace(at, key.size(), std::to_string(position));
  return name;
}

// The session a production run uses: the chip file loaded and the chip
// selected on its bench, and the Qt event loop the boards run in.
class ProductionSession : public Session {
 public:
  ProductionSession(const Options& o, int argc, char** argv) : Session(o), argc_(argc), host_(argc_, argv) {}
  QtHost& host() { return host_; }

 private:
  int argc_;
  QtHost host_;
};

// Progress of every board: redrawn in place on a terminal, otherwise a line
// per change, prefixed with the board's position.
class ProgressView {
 public:
  ProgressView(const MultiBoardRun& run, bool terminal) : run_(run), terminal_(terminal), last_(run.size()) {}

  void changed(size_t i) {
    const MultiBoardState& s = run_.state(i);
    const int percent = Percent(s);
    Last& l = last_[i];
    if (s.status == l.status && percent == l.percent) return;
    const bool statusChanged = s.status != l.status;
    l.status = s.status;
    l.percent = percent;
    if (terminal_) {
      Redraw();
      return;
    }
    if (s.status.empty() || s.status == "Ready") return;
    if (statusChanged) {
      std::cerr << "[" << i + 1 << "] " << s.status << "\n" << std::flush;
    } else if (percent > 0 && percent % 25 == 0) {
      std::cerr << "[" << i + 1 << "] " << s.status << " " << percent << "%\n" << std::flush;
    }
  }
  void finished(size_t i) {
    if (terminal_) Redraw();
    (void)i;
  }

 private:
  struct Last {
    std::string status;
    int percent = -1;
  };
  static int Percent(const MultiBoardState& s) {
    if (s.progressMax <= 0 || s.progress <= 0) return -1;
    return static_cast<int>(100LL * std::min(s.progress, s.progressMax) / s.progressMax);
  }
  void Redraw() {
    if (drawn_) std::cerr << "\x1b[" << run_.size() << "A";
    for (size_t i = 0; i < run_.size(); ++i) {
      const MultiBoardState& s = run_.state(i);
      std::string line = "[" + std::to_string(i + 1) + "] " + run_.port(i) + ": ";
      if (s.phase == MultiBoardState::Phase::Finished && s.outcome) {
        line += std::string(OutcomeKindName(s.outcome->kind));
      } else {
        line += s.status;
        const int percent = Percent(s);
        if (percent >= 0) line += " " + std::to_string(percent) + "%";
      }
      std::cerr << "\r\x1b[K" << line << "\n";
    }
    std::cerr << std::flush;
    drawn_ = true;
  }
  const MultiBoardRun& run_;
  bool terminal_;
  bool drawn_ = false;
  std::vector<Last> last_;
};

long long UnixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool TakesHexFiles(MultiOperation op) { return op == MultiOperation::Program || op == MultiOperation::Verify; }

const ProductionCommand* FindProductionCommand(const std::string& name) {
  const ProductionCommand* cmd = nullptr;
  for (const auto& c : kCommands)
    if (name == c.name) cmd = &c;
  return cmd;
}

// What can be checked before the log is opened or any board is touched: the
// port list, and the files the operation needs. False (said) when unusable.
bool CheckRequest(const Options& o, MultiOperation op, const std::vector<std::string>& entries) {
  std::string error;
  if (!CheckPortList(entries, error)) {
    Err(error);
    return false;
  }
  if (op == MultiOperation::Read && entries.size() > 1 &&
      (o.output.empty() || o.output.find("{port}") == std::string::npos)) {
    Err("read with several boards needs -o with {port} in the name (replaced by the board's position)");
    return false;
  }
  if (TakesHexFiles(op) && o.args.empty()) {
    Err(o.command + " needs at least one HEX file");
    return false;
  }
  return true;
}

// The production log of --log; nothing (said) when it cannot be opened.
std::unique_ptr<ProductionLog> OpenProductionLog(const std::string& path) {
  std::string error;
  auto log = ProductionLog::Open(path, error);
  if (!log) Err("cannot open the production log " + path + ": " + error);
  return log;
}

// The chip selected, its files loaded and the operation possible on it;
// kExitOk or the exit code to stop with.
int PrepareChip(ProductionSession& s, const Options& o, MultiOperation op) {
  const int rc = PrepareBench(s, Needs::Chip);
  if (rc != kExitOk) return rc;
  ChipBench& b = s.bench();
  if (TakesHexFiles(op)) {
    if (!s.loadFiles(o.args)) return kExitUsage;
    if (s.refuseDataBeyond(OperationOf(op)) != kExitOk) return kExitUsage;
  }
  if (op == MultiOperation::Erase && !b.chip().FlashChip) {
    s.err("the chip " + b.chip().ChipName + " cannot be erased electrically");
    return kExitUsage;
  }
  // The checks and questions before anything is sent, asked once for all
  // boards; the image is then ready to hand to the run.
  PreStartFront front;
  front.ask = [&s](const Question& q) { return s.printer().ask(q); };
  front.imageChanged = [&b] { b.imageChanged(); };
  front.chipCalibrationKept = b.settings.calInsertStyle == 1;
  if (CheckBeforeStart(OperationOf(op), b.chip(), b.image(), front)) return kExitFailed;
  if (op == MultiOperation::Read) b.resetImage();
  return kExitOk;
}

std::vector<MultiBoardEntry> OpenBoards(BoardLinks& links, const std::vector<std::string>& entries) {
  std::vector<MultiBoardEntry> boards;
  for (const auto& e : entries) {
    const BoardLinks::Made m = links.Add(e);
    boards.push_back({e, m.link, m.port});
  }
  return boards;
}

// Writes a production log record for each board as it finishes (when there
// is a log), and remembers the first reason a record could not be written.
class BoardRecorder {
 public:
  BoardRecorder(ProductionLog* log, MultiOperation op, std::string model, std::string chipName,
                const ChipDefinition& chip, const ChipChecksumRule* checksumRule, std::vector<std::string> boards,
                const Options& job)
      : log_(log),
        op_(op),
        model_(std::move(model)),
        chipName_(std::move(chipName)),
        chip_(chip),
        checksumRule_(checksumRule),
        boards_(std::move(boards)),
        job_(job) {}

  void finished(const MultiBoardRun& run, size_t i) {
    if (!log_) return;
    const MultiBoardState& st = run.state(i);
    const bool hasImage = TakesHexFiles(op_) || (op_ == MultiOperation::Read && st.outcome->ok());
    ProductionRecord r = MakeProductionRecord(*st.outcome, run.port(i), model_, chipName_, chip_.FuseCount,
                                              hasImage ? &st.image : nullptr, UnixNow());
    if (i < boards_.size()) r.board = boards_[i];
    r.eepromKept = st.eepromKept;
    if (TakesHexFiles(op_)) r.warnings = warnings;
    if (!job_.jobName.empty()) {
      r.job = job_.jobName;
      r.jobSha256 = job_.jobSha256;
      if (hasImage && op_ != MultiOperation::Read) r.files = job_.jobFiles;
    }
    if (hasImage) {
      const ImageChecksum sum = ComputeImageChecksum(st.image, chip_, checksumRule_);
      if (sum.ok()) {
        r.checksum = ChecksumHex(sum);
        r.checksumDocument = sum.document;
        r.checksumSource = ChecksumSourceKind(sum);
      }
    }
    if (!log_->Append(r, error_)) failed_ = true;
  }
  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }
  // The warnings of the HEX files the boards were given, for each record.
  std::vector<std::string> warnings;

 private:
  ProductionLog* log_;
  MultiOperation op_;
  std::string model_;
  std::string chipName_;
  const ChipDefinition& chip_;
  const ChipChecksumRule* checksumRule_;
  std::vector<std::string> boards_;
  const Options& job_;  // the production job's name, hash and files (none: empty)
  std::string error_;
  bool failed_ = false;
};

void WaitForBoards(QtHost& host, MultiBoardRun& run) {
  run.start();
  if (!host.RunUntil([&run] { return run.done(); }, kMaxRunMs)) {
    Err("the boards did not finish within the time limit");
    run.stopAll();
  }
}

// Each board's exit code; a read also saves each board's image into its own
// file, and a board whose file cannot be written has failed.
std::vector<int> SaveReadImages(ChipBench& bench, const MultiBoardRun& run, MultiOperation op, const std::string& output) {
  std::vector<int> codes(run.size());
  for (size_t i = 0; i < run.size(); ++i) codes[i] = run.state(i).exitCode;
  if (op == MultiOperation::Read && !output.empty()) {
    for (size_t i = 0; i < run.size(); ++i) {
      if (codes[i] != kExitOk) continue;
      bench.image() = run.state(i).image;
      if (!bench.save(ReplacePort(output, i + 1))) codes[i] = kExitFailed;
    }
  }
  return codes;
}

// A board's name in the summary: its position's text, and its lasting
// identity after it when that says more (the by-id name of a numbered port).
std::string BoardName(const std::string& port, const std::string& identity) {
  if (identity.empty() || port.find(identity) != std::string::npos || identity.rfind("virtual", 0) == 0) return port;
  return port + " (" + identity + ")";
}

std::string BoardLine(const MultiBoardRun& run, size_t i, MultiOperation op, const std::string& identity) {
  const MultiBoardState& st = run.state(i);
  std::string line = BoardName(run.port(i), identity) + ": ";
  if (st.outcome) {
    line += OutcomeKindName(st.outcome->kind);
    std::string message = st.outcome->conclusion;
    if (message.empty() && !st.outcome->messages.empty()) message = st.outcome->messages.back();
    if (op == MultiOperation::BlankCheck && st.outcome->ok() && !st.verdict.passed && message.empty())
      message = "not blank";
    if (!message.empty()) line += " " + OneLine(message);
  }
  return line;
}

// A line per board and the totals; returns the worst exit code.
int PrintSummary(const MultiBoardRun& run, const std::vector<int>& codes, MultiOperation op,
                 const std::vector<std::string>& identities) {
  int passed = 0, failed = 0, worst = kExitOk;
  for (size_t i = 0; i < run.size(); ++i) {
    std::cout << BoardLine(run, i, op, i < identities.size() ? identities[i] : std::string()) << "\n";
    if (codes[i] == kExitOk) ++passed;
    else ++failed;
    if (codes[i] > worst) worst = codes[i];
  }
  std::cout << "boards: " << passed << " passed, " << failed << " failed\n" << std::flush;
  return worst;
}

}  // namespace

bool IsProductionRun(const Options& o) {
  // The line view reads logs (--log) and stores; it runs no board.
  if (o.command == "serve" || o.command == "report") return false;
  return o.port.find(',') != std::string::npos || !o.log.empty() || (!o.serials.empty() && o.command == "program");
}

int RunProduction(const Options& o, int argc, char** argv) {
  const ProductionCommand* cmd = FindProductionCommand(o.command);
  if (!cmd) {
    Err(o.command + " runs on one board only; several boards and --log take program, verify, read, blank, erase "
                    "and chip-id");
    return kExitUsage;
  }
  const MultiOperation op = cmd->op;
  const std::vector<std::string> entries = SplitList(o.port);
  if (!CheckRequest(o, op, entries)) return kExitUsage;
  if (o.noVerify && op == MultiOperation::Program)
    Err("--no-verify does not apply to production runs: every chip is read back after programming");

  // The log comes first: no chip is touched that cannot be recorded.
  std::unique_ptr<ProductionLog> log;
  if (!o.log.empty()) {
    log = OpenProductionLog(o.log);
    if (!log) return kExitUsage;
  }

  ProductionSession s(o, argc, argv);
  if (const int rc = PrepareChip(s, o, op); rc != kExitOk) return rc;
  ChipBench& b = s.bench();
  // Serial numbers: the store and the lot are checked before any board is opened.
  std::unique_ptr<SerialRun> serials;
  if (!o.serials.empty()) {
    if (op != MultiOperation::Program) {
      Err("--serials works with program only");
      return kExitUsage;
    }
    const SerialRunRequest request{o.serials, o.lot, o.onFail == "reuse" ? FailPolicy::Reuse : FailPolicy::Void,
                                   o.jobName, o.jobSha256, b.checksumRules().rules.find(b.chip().ChipName)};
    std::vector<std::string> notices;
    std::string error;
    serials = SerialRun::Open(request, b.chip(), b.image(), entries.size(), notices, error);
    for (const std::string& n : notices) std::cerr << n << "\n" << std::flush;
    if (!serials) {
      Err(error);
      return kExitUsage;
    }
  }
  BoardLinks links([&b]() -> std::optional<vboard::SocketChip> {
    if (!b.chipSelected()) return std::nullopt;
    return ChipInSocket(b.chip());
  });
  std::vector<MultiBoardEntry> boards = OpenBoards(links, entries);

  const std::string chipName = b.selectedChip();
  const std::vector<std::string> identities = ports::MachineBoardIdentities(entries);
  BoardRecorder recorder(log.get(), op, ModelName(b.settings.boardModel), chipName, b.chip(),
                         b.checksumRules().rules.find(b.chip().ChipName), identities, o);
  recorder.warnings = b.document().WarningTexts();
  const bool terminal = ::isatty(STDERR_FILENO) != 0;
  std::unique_ptr<ProgressView> view;
  MultiBoardRun* runPtr = nullptr;
  MultiBoardRun::Hooks hooks;
  hooks.changed = [&view](size_t i) {
    if (view) view->changed(i);
  };
  hooks.finished = [&](size_t i) {
    if (view) view->finished(i);
    if (runPtr && serials && runPtr->state(i).outcome)
      serials->chipEnded(i, *runPtr->state(i).outcome, runPtr->port(i), runPtr->state(i).image);
    if (runPtr) recorder.finished(*runPtr, i);
  };
  if (serials) serials->attach(hooks);
  MultiBoardRun run(s.host().Clk(), std::move(boards), op, RunMode::Gang, b.settings, b.chip(), chipName, b.image(),
                    o.yes, hooks);
  run.setKeepEeprom(o.keepEeprom);
  run.setVerifyAfter(o.fullVerify);
  runPtr = &run;
  view = std::make_unique<ProgressView>(run, terminal);
  WaitForBoards(s.host(), run);

  const std::vector<int> codes = SaveReadImages(b, run, op, o.output);
  int worst = PrintSummary(run, codes, op, identities);
  if (serials) worst = ReportSerials(*serials, worst);
  if (recorder.failed()) {
    Err("the production log " + o.log + " could not be written: " + recorder.error());
    if (worst == kExitOk) worst = kExitFailed;
  }
  return worst;
}

}  // namespace burnwell::cli

namespace burnwell::cli {

namespace {

std::string CountsJson(const std::map<std::string, int>& m) {
  std::string s = "{";
  for (const auto& [k, v] : m) s += (s.size() > 1 ? "," : "") + JsonString(k) + ":" + std::to_string(v);
  return s + "}";
}

std::string BoardsJson(const std::map<std::string, PassFail>& m) {
  std::string s = "{";
  for (const auto& [k, v] : m)
    s += (s.size() > 1 ? "," : "") + JsonString(k) + ":{\"passed\":" + std::to_string(v.passed) +
         ",\"failed\":" + std::to_string(v.failed) + "}";
  return s + "}";
}

std::string CountsText(const std::map<std::string, int>& m) {
  if (m.empty()) return "none";
  std::string s;
  for (const auto& [k, v] : m) s += (s.empty() ? "" : ", ") + (k.empty() ? std::string("(none)") : k) + " " + std::to_string(v);
  return s;
}

// log-summary FILE [--json]: totals of a production log.
int RunLogSummary(Session& s) {
  if (s.opt.args.size() != 1) {
    s.err("log-summary needs one log file");
    return kExitUsage;
  }
  const std::string& path = s.opt.args[0];
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    s.err("cannot read the log " + path);
    return kExitUsage;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  const LogSummary sum = SummariseLog(buffer.str());
  if (s.opt.json) {
    std::string j = "{\"records\":" + std::to_string(sum.records) + ",\"by_outcome\":" + CountsJson(sum.byOutcome) +
                    ",\"by_chip\":" + CountsJson(sum.byChip) + ",\"by_board\":" + BoardsJson(sum.byBoard) + ",\"failures_by_kind\":" + CountsJson(sum.failuresByKind) +
                    ",\"calibration\":{";
    bool firstChip = true;
    for (const auto& [chip, values] : sum.calibration) {
      j += (firstChip ? "" : ",") + JsonString(chip) + ":{";
      firstChip = false;
      bool first = true;
      for (const auto& [name, r] : values) {
        j += (first ? "" : ",") + JsonString(name) + ":{\"count\":" + std::to_string(r.count) +
             ",\"min\":" + std::to_string(r.min) + ",\"max\":" + std::to_string(r.max) + "}";
        first = false;
      }
      j += "}";
    }
    j += "},\"broken_last_line\":" + std::string(sum.brokenLastLine ? "true" : "false") + ",\"broken_lines\":[";
    for (size_t i = 0; i < sum.brokenLines.size(); ++i) j += (i ? "," : "") + std::to_string(sum.brokenLines[i]);
    s.out(j + "]}");
  } else {
    s.out("records: " + std::to_string(sum.records));
    s.out("by outcome: " + CountsText(sum.byOutcome));
    s.out("by chip: " + CountsText(sum.byChip));
    for (const auto& [board, pf] : sum.byBoard)
      s.out("board " + (board.empty() ? std::string("(none)") : board) + ": " + std::to_string(pf.passed) +
            " passed, " + std::to_string(pf.failed) + " failed");
    s.out("failures by kind: " + CountsText(sum.failuresByKind));
    for (const auto& [chip, values] : sum.calibration)
      for (const auto& [name, r] : values)
        s.out("calibration " + chip + " " + name + ": count " + std::to_string(r.count) + ", min " +
              std::to_string(r.min) + ", max " + std::to_string(r.max));
    if (sum.brokenLastLine) s.out("skipped a broken last line");
    for (int line : sum.brokenLines) s.out("skipped a broken line: " + std::to_string(line));
  }
  return sum.brokenLines.empty() ? kExitOk : kExitFailed;
}

const Registration kLogSummary{{"log-summary", "log-summary FILE [--json]",
                                "totals of a production log (by outcome, by chip, failures, calibration)",
                                RunLogSummary, Needs::Nothing}};

}  // namespace

}  // namespace burnwell::cli

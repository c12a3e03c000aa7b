// burnwell-cli production runs: program, verify, read, blank, erase and
// chip-id on every board of a --port list at once, one engine and one link
// per board on one event loop, with a line per board at the end, the totals,
// and a production log when --log is given.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <iostream>
#include <string>
#include <vector>

#include "production/board_links.h"
#include "production/production_run.h"
#include "cli/cli.h"
#include "cli/cli_host.h"
#include "production/serial_run.h"
#include "protocol/board_models.h"
#include "session/gang_run.h"
#include "session/questions.h"
#include "production/production_log.h"
#include "production/qt_host.h"
#include "base/json_writer.h"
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
  if (const auto problem = CheckBoardList(entries, PortMap::FromEnvironment())) {
    Err(problem->text("the --port list"));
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
int PrepareChip(Session& s, const Options& o, MultiOperation op) {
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

void WaitForBoards(const ProductionPlace& place, ProductionRun& run) {
  run.start();
  if (!place.runUntil([&run] { return run.done(); }, kMaxRunMs)) {
    Err("the boards did not finish within the time limit");
    run.stopAll();
  }
}

// Each board's exit code; a read also saves each board's image into its own
// file, and a board whose file cannot be written has failed.
std::vector<int> SaveReadImages(ChipBench& bench, const ProductionRun& run, MultiOperation op, const std::string& output) {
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

std::string BoardLine(const ProductionRun& run, size_t i, MultiOperation op, const std::string& identity) {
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
int PrintSummary(const ProductionRun& run, const std::vector<int>& codes, MultiOperation op) {
  int passed = 0, failed = 0, worst = kExitOk;
  for (size_t i = 0; i < run.size(); ++i) {
    std::cout << BoardLine(run, i, op, run.identity(i)) << "\n";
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
  int args = argc;
  QtHost host(args, argv);
  // The machine's boards, made when the chip they may hold (a virtual board's) is known.
  std::unique_ptr<BoardLinks> links;
  ProductionPlace place{host.Clk(),
                        [&links](const std::string& entry, const ChipBench& b) {
                          if (!links)
                            links = std::make_unique<BoardLinks>([&b]() -> std::optional<vboard::SocketChip> {
                              if (!b.chipSelected()) return std::nullopt;
                              return ChipInSocket(b.chip());
                            });
                          const BoardLinks::Made m = links->Add(entry);
                          return std::pair<BoardLink*, int>(m.link, m.port);
                        },
                        [&host](const std::function<bool()>& done, long long ms) { return host.RunUntil(done, ms); },
                        {}};
  return RunProductionAt(o, place);
}

int RunProductionAt(const Options& o, const ProductionPlace& place) {
  const ProductionCommand* cmd = FindProductionCommand(o.command);
  if (!cmd) {
    Err(o.command + " runs on one board only; several boards and --log take program, verify, read, blank, erase "
                    "and chip-id");
    return kExitUsage;
  }
  const MultiOperation op = cmd->op;
  const std::vector<std::string> entries = SplitBoardList(o.port);
  if (!CheckRequest(o, op, entries)) return kExitUsage;
  if (o.noVerify && op == MultiOperation::Program)
    Err("--no-verify does not apply to production runs: every chip is read back after programming");

  // The log comes first: no chip is touched that cannot be recorded.
  std::unique_ptr<ProductionLog> log;
  if (!o.log.empty()) {
    log = OpenProductionLog(o.log);
    if (!log) return kExitUsage;
  }

  Session s(o);
  if (const int rc = PrepareChip(s, o, op); rc != kExitOk) return rc;
  ChipBench& b = s.bench();
  ProductionRequest request;
  request.op = op;
  request.mode = RunMode::Gang;
  request.boards = entries;
  request.settings = b.settings;
  request.agreed = o.yes;
  request.chip = b.chip();
  request.chipName = b.selectedChip();
  request.image = b.image();
  request.checksumRules = &b.checksumRules();
  request.warnings = b.document().WarningTexts();
  request.keepEeprom = o.keepEeprom;
  request.verifyAfter = o.fullVerify;
  request.job = {o.jobName, o.jobSha256, o.jobFiles};
  if (const auto why = CheckProductionRequest(request)) {
    Err(*why);
    return kExitUsage;
  }
  // Serial numbers: the store and the lot are checked before any board is opened.
  std::unique_ptr<SerialRun> serials;
  if (!o.serials.empty()) {
    if (op != MultiOperation::Program) {
      Err("--serials works with program only");
      return kExitUsage;
    }
    const SerialRunRequest serialRequest{o.serials, o.lot, o.onFail == "reuse" ? FailPolicy::Reuse : FailPolicy::Void,
                                         o.jobName, o.jobSha256,
                                         b.checksumRules().rules.find(b.chip().ChipName)};
    std::vector<std::string> notices;
    std::string error;
    serials = SerialRun::Open(serialRequest, b.chip(), b.image(), entries.size(), notices, error);
    for (const std::string& n : notices) std::cerr << n << "\n" << std::flush;
    if (!serials) {
      Err(error);
      return kExitUsage;
    }
  }
  const bool terminal = ::isatty(STDERR_FILENO) != 0;
  std::unique_ptr<ProgressView> view;
  ProductionRun::Events events;
  events.changed = [&view](size_t i) {
    if (view) view->changed(i);
  };
  events.finished = [&view](size_t i) {
    if (view) view->finished(i);
  };
  ProductionRun run(
      place.clock, std::move(request), [&place, &b](const std::string& entry) { return place.link(entry, b); },
      std::move(log), serials.get(), events);
  view = std::make_unique<ProgressView>(run.boards(), terminal);
  WaitForBoards(place, run);

  const std::vector<int> codes = SaveReadImages(b, run, op, o.output);
  int worst = std::max(PrintSummary(run, codes, op), run.exitCode());
  if (run.serials()) worst = ReportSerials(*run.serials(), worst);
  if (!run.logError().empty()) Err("the production log " + o.log + " could not be written: " + run.logError());
  if (place.ended) place.ended(run);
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

/*
 * Checks a board list and a production request before anything is opened, then drives one run over
 * all its boards. The constructor builds the per-board entries and wraps the MultiBoardRun hooks,
 * so every chip that ends passes through chipEnded: the serial numbers settle it, it is counted by
 * its tally, and its record is appended to the log. Once an append fails, m_logError is set and
 * the wrapped prepareImage hook refuses each board's next chip. exitCode folds that failure and
 * the serial store's errors into the worst board's code. boardFinished counts a board's last
 * outcome only when Auto Program has not already counted it.
 */
#include "production/production_run.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>

#include "production/serial_run.h"
#include "protocol/board_models.h"
#include "serial/board_identity.h"
#include "serial/port_map.h"
#include "fuses/calibration.h"
#include "session/consent.h"
#include "session/questions.h"
#include "session/verdict.h"

namespace burnwell {

// Splits on every comma and keeps empty entries, so CheckBoardList can report where they are: "1,
// ,/dev/ttyUSB0" gives "1", "" and "/dev/ttyUSB0", and an empty list gives one empty entry.
std::vector<std::string> SplitBoardList(const std::string& list) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t comma = list.find(',', start);
    std::string entry = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const size_t first = entry.find_first_not_of(" \t");
    const size_t last = entry.find_last_not_of(" \t");
    // Only spaces and tabs are trimmed; an entry made only of blanks becomes "".
    out.push_back(first == std::string::npos ? std::string() : entry.substr(first, last - first + 1));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

std::string BoardListProblem::text(const std::string& list) const {
  switch (kind) {
    case Kind::EmptyEntry:
      return "empty entry " + std::to_string(position) + " in " + list;
    case Kind::Unusable:
      return "unusable port: " + entry + (detail.empty() ? "" : " (" + detail + ")");
    case Kind::NoSuchPort:
      // The detail is shown only when it adds something, that is, when the device path differs
      // from the entry as typed.
      return "no such port: " + entry + (detail.empty() || detail == entry ? "" : " (" + detail + ")");
    case Kind::Twice:
      return "port listed twice: " + entry;
  }
  // Reached only with a kind outside the enum.
  return "unusable port: " + entry;
}

// Stops at the first problem, so at most one is reported; positions count from 1.
std::optional<BoardListProblem> CheckBoardList(const std::vector<std::string>& entries, const PortMap& map) {
  std::set<std::string> seen;
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string& e = entries[i];
    const auto problem = [&](BoardListProblem::Kind kind, std::string detail = {}) {
      return BoardListProblem{kind, i + 1, e, std::move(detail)};
    };
    if (e.empty()) return problem(BoardListProblem::Kind::EmptyEntry);
    // A single digit 1-9 is a number resolved through the port map; "0" or "10" go to
    // PortMap::Parse instead.
    const PortTarget t = e.size() == 1 && e[0] >= '1' && e[0] <= '9' ? map.Resolve(e[0] - '0') : PortMap::Parse(e);
    if (t.kind == PortTarget::None) return problem(BoardListProblem::Kind::Unusable, t.error);
    std::string key = t.text();
    if (t.kind == PortTarget::Device) {
      std::error_code ec;
      // The error_code keeps the filesystem calls from throwing; a path whose existence cannot be
      // checked is reported as no such port.
      if (!std::filesystem::exists(t.path, ec)) return problem(BoardListProblem::Kind::NoSuchPort, t.path);
      // Following links makes two names for one device share a key; when canonical fails, the path
      // as given stays the key.
      const auto canonical = std::filesystem::canonical(t.path, ec);
      if (!ec) key = canonical.string();
    }
    // Virtual boards skip the duplicate check, so the same virtual entry may be listed many times.
    if (t.kind == PortTarget::Virtual) continue;
    if (!seen.insert(key).second) return problem(BoardListProblem::Kind::Twice);
  }
  return std::nullopt;
}

// Parses without the port map. A virtual entry with no path in third place is named "virtual#3";
// every other entry keeps its text.
std::vector<std::string> RunBoardNames(const std::vector<std::string>& entries) {
  std::vector<std::string> names;
  for (size_t i = 0; i < entries.size(); ++i) {
    const PortTarget t = PortMap::Parse(entries[i]);
    const bool anonymous = t.kind == PortTarget::Virtual && t.path.empty();
    names.push_back(anonymous ? "virtual#" + std::to_string(i + 1) : entries[i]);
  }
  return names;
}

namespace {

// A box's text on one line, for a reason shown in a row or a message.
std::string OneLine(std::string text) {
  std::string out;
  for (char ch : text) {
    if (ch == '\r' || ch == '\n') {
      if (!out.empty() && out.back() != ' ') out += ' ';
      continue;
    }
    out += ch;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The answer's name, appended after a question in the reason a run was refused; "" only outside
// the enum.
const char* AnswerName(MsgAnswer a) {
  switch (a) {
    case MsgAnswer::Yes: return "Yes";
    case MsgAnswer::No: return "No";
    case MsgAnswer::Cancel: return "Cancel";
    case MsgAnswer::Ok: return "OK";
  }
  return "";
}

}  // namespace

// Runs CheckBeforeStart with a front that shows no box. Each question is answered by the consent
// table, or by SafeAnswer when the table has no answer, and the last question with its answer is
// kept.
std::optional<std::string> CheckRunBeforeStart(MultiOperation op, RunMode mode, const Agreement& agreed,
                                               const RunSettings& settings, const ChipDefinition& chip,
                                               MemoryImage& image) {
  std::string last;  // the last question, and how the table answered it
  PreStartFront front;
  front.ask = [&](const Question& q) {
    const MsgAnswer a = ConsentAnswer(q, mode, agreed, Outcome{}).value_or(SafeAnswer(q));
    last = OneLine(q.text);
    // A notice with only OK has nothing to choose, so no answer is appended.
    if (q.buttons != MsgButtons::Ok) last += " - " + std::string(AnswerName(a));
    return a;
  };
  // Tells the checks whether the chip's own calibration word goes in, as derived from the
  // calibration insert style.
  front.chipCalibrationKept = CalInsertForStyle(settings.calInsertStyle) == CalInsert::InsertOriginal;
  const auto why = CheckBeforeStart(OperationOf(op), chip, image, front);
  if (!why) return std::nullopt;
  // An empty reason means a question stopped the run, so the last question and its answer stand in
  // for it.
  return why->empty() ? last : OneLine(*why);
}

// Only Program with both Auto Program and keep-EEPROM is refused here.
std::optional<std::string> CheckProductionRequest(const ProductionRequest& request) {
  if (request.op == MultiOperation::Program && request.autoProgram && request.keepEeprom)
    return std::string(kAutoProgramKeepsNoEeprom);
  return std::nullopt;
}

namespace {

// Whole seconds since the Unix epoch by the system clock; used when the request supplies no clock.
long long SystemNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// A failed read leaves no image, so it is logged without a hash, files or checksum.
ProductionRecord MakeChipRecord(const ProductionRequest& request, const std::string& port, const std::string& board,
                                const Outcome& outcome, const MemoryImage& image,
                                const std::optional<std::string>& eepromKept) {
  const MultiOperation op = request.op;
  // What a board worked on: the image it programmed or verified, or the one it read.
  const bool hasImage =
      op == MultiOperation::Program || op == MultiOperation::Verify || (op == MultiOperation::Read && outcome.ok());
  ProductionRecord r = MakeProductionRecord(outcome, port, ModelName(request.settings.boardModel), request.chipName,
                                            request.chip.FuseCount, hasImage ? &image : nullptr,
                                            request.now ? request.now() : SystemNow());
  // Program and Verify hash the request's image, the same for every chip, not the chip's own with
  // its serial number. Read hashes what was read. Keep-EEPROM leaves the EEPROM out of the hash
  // only for Program.
  if (hasImage)
    r.imageSha256 = ProductionImageSha256(op == MultiOperation::Read ? image : request.image, request.chip,
                                          op == MultiOperation::Program && request.keepEeprom);
  // The board's lasting identity from the caller replaces whatever MakeProductionRecord put in
  // this field.
  r.board = board;
  r.eepromKept = eepromKept;
  if (op == MultiOperation::Program || op == MultiOperation::Verify) r.warnings = request.warnings;
  if (!request.job.name.empty()) {
    r.job = request.job.name;
    r.jobSha256 = request.job.sha256;
    // The job's files are listed only for program and verify; a read did not come from them.
    if (hasImage && op != MultiOperation::Read) r.files = request.job.files;
  }
  // The checksum is taken over the chip's own image (its serial number, its calibration), unlike
  // imageSha256. Its fields stay unset when the checksum is not ok.
  if (hasImage && request.checksumRules) {
    const ImageChecksum sum = ChecksumOf(*request.checksumRules, image, request.chip);
    if (sum.ok()) {
      r.checksum = ChecksumHex(sum);
      r.checksumDocument = sum.document;
      r.checksumSource = ChecksumSourceKind(sum);
    }
  }
  return r;
}

// m_counts holds one entry per board, indexed like the board list, as are m_identities and
// m_names.
ProductionRun::ProductionRun(Clock& clock, ProductionRequest request, const LinkFor& links,
                             std::unique_ptr<ProductionLog> log, SerialRun* serials, Events events)
    : m_request(std::move(request)),
      m_identities(ports::MachineBoardIdentities(m_request.boards)),
      m_names(RunBoardNames(m_request.boards)),
      m_log(std::move(log)),
      m_serials(serials),
      m_events(std::move(events)),
      m_counts(m_request.boards.size()) {
  std::vector<MultiBoardEntry> boards;
  for (size_t i = 0; i < m_request.boards.size(); ++i) {
    const auto [link, port] = links(m_request.boards[i]);
    boards.push_back({m_names[i], link, port});
    // A virtual board has no identity beyond its place in the list.
    if (m_names[i] != m_request.boards[i]) m_identities[i] = m_names[i];
  }
  MultiBoardRun::Hooks hooks;
  hooks.changed = [this](size_t i) {
    if (m_events.changed) m_events.changed(i);
  };
  hooks.finished = [this](size_t i) { boardFinished(i); };
  hooks.chipDone = [this](size_t i, const Outcome& o) { chipEnded(i, o); };
  // The serials attach before prepareImage is wrapped, so the wrapper captures their numbering
  // hook. It checks the log first, and a refused chip never asks for a number.
  if (m_serials) m_serials->attach(hooks);
  // No chip is programmed that cannot be recorded: once a record could not
  // be written, every board's next chip is refused (chips already running
  // end as they would, and are counted).
  hooks.prepareImage = [this, numbers = std::move(hooks.prepareImage)](size_t i, MemoryImage& image,
                                                                        std::string& why) {
    if (!m_logError.empty()) {
      why = "the production log could not be written: " + m_logError;
      return ChipImageReady::Refused;
    }
    return numbers ? numbers(i, image, why) : ChipImageReady::Ready;
  };
  // The board run is built last, after every hook that calls back into this object is in place;
  // setters follow before start().
  m_boards = std::make_unique<MultiBoardRun>(clock, std::move(boards), m_request.op, m_request.mode, m_request.settings,
                                             m_request.chip, m_request.chipName, m_request.image, m_request.agreed,
                                             std::move(hooks));
  m_boards->setAutoProgram(m_request.autoProgram);
  m_boards->setKeepEeprom(m_request.keepEeprom);
  m_boards->setVerifyAfter(m_request.verifyAfter);
}

// Stops the boards before the board run is destroyed, while the members its hooks reach are still
// alive.
ProductionRun::~ProductionRun() {
  if (m_boards) m_boards->stopAll();
  m_boards.reset();
}

void ProductionRun::start() { m_boards->start(); }
void ProductionRun::stopAll() { m_boards->stopAll(); }
bool ProductionRun::done() const { return m_boards->done(); }

// Takes the largest code of all boards. A log that stopped taking records, or a serial store or
// number file error, raises it to at least kExitFailed.
int ProductionRun::exitCode() const {
  int worst = kExitOk;
  for (size_t i = 0; i < size(); ++i) worst = std::max(worst, state(i).exitCode);
  const bool serialsFailed = m_serials && (!m_serials->storeError().empty() || !m_serials->numFileError().empty());
  if (!m_logError.empty() || serialsFailed) worst = std::max(worst, static_cast<int>(kExitFailed));
  return worst;
}

// The serial number is settled first, so the record can carry it. Declined and stopped chips add
// to the totals but to no board count. After a failed append, later chips are still counted and
// reported, but they get no record.
void ProductionRun::chipEnded(size_t board, const Outcome& outcome) {
  const std::optional<uint64_t> serial =
      m_serials ? m_serials->chipEnded(board, outcome, port(board), state(board).image) : std::nullopt;
  ProductionChip chip;
  chip.outcome = outcome;
  chip.tally = TallyOf(outcome.kind);
  chip.passed = VerdictFor(outcome).passed;
  BoardCounts& c = m_counts[board];
  if (chip.tally == ChipTally::Passed) ++c.passed;
  if (chip.tally == ChipTally::ChipFailed) ++c.failed;
  if (chip.tally == ChipTally::BoardFailed) ++c.boardFailed;
  m_totals.add(chip.tally);
  bool logFailed = false;
  if (m_log && m_logError.empty()) {
    ProductionRecord r =
        MakeChipRecord(m_request, port(board), identity(board), outcome, state(board).image, state(board).eepromKept);
    r.serial = serial;
    std::string why;
    if (m_log->Append(r, why)) {
      chip.record = std::move(r);
    } else {
      // An empty reason is replaced, because a non-empty m_logError is what stops logging and
      // refuses further chips.
      m_logError = why.empty() ? "unknown error" : why;
      logFailed = true;
    }
  }
  if (m_events.chipEnded) m_events.chipEnded(board, chip);
  // The chip is reported before the log failure, so a view sees the chip counted without a record
  // first.
  if (logFailed && m_events.logFailed) m_events.logFailed(m_logError);
}

// When Auto Program already counted a chip as it ended, only an outcome from another operation,
// such as a refused chip or a lost port, is counted here, which keeps a chip from being counted
// twice.
void ProductionRun::boardFinished(size_t board) {
  const MultiBoardState& st = state(board);
  // Auto Program counted each chip as it came; a board's end counts as a
  // chip only when it ended a chip's run (a refused chip, a lost port).
  if (st.outcome && (!m_request.autoProgram || st.outcome->operation != Operation::AutoProgram))
    chipEnded(board, *st.outcome);
  if (m_events.finished) m_events.finished(board);
}

}  // namespace burnwell

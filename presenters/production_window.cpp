#include "presenters/production_window.h"

#include <algorithm>

#include "base/json_writer.h"
#include "image/image_checksum.h"
#include "image/image_document.h"
#include "presenters/controller.h"
#include "production/job_serials.h"
#include "production/serial_run.h"
#include "protocol/board_models.h"
#include "serial/board_identity.h"
#include "serial/port_map.h"
#include "session/questions.h"
#include "session/verdict.h"

namespace burnwell {

struct ProductionWindowPresenter::PendingStart {
  ProductionRequest request;
  std::unique_ptr<ProductionLog> log;
};

namespace {

constexpr size_t kLogLinesShown = 8;

ProductionTotals Sum(const ProductionTotals& a, const ProductionTotals& b) {
  ProductionTotals t;
  t.passed = a.passed + b.passed;
  t.chipFailed = a.chipFailed + b.chipFailed;
  t.boardFailed = a.boardFailed + b.boardFailed;
  t.declined = a.declined + b.declined;
  t.stopped = a.stopped + b.stopped;
  return t;
}

// A problem as a sentence of a message box.
std::string Sentence(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text + ".";
}

}  // namespace

ProductionWindowPresenter::ProductionWindowPresenter(Controller& controller, Clock& clock, ProductionLinkSetFactory links,
                                                     View& view)
    : m_controller(controller), m_clock(clock), m_linkFactory(std::move(links)), m_view(view) {}

ProductionWindowPresenter::~ProductionWindowPresenter() {
  m_run.reset();
  m_links.reset();
}

ProductionJobFacts ProductionWindowPresenter::jobFacts() const {
  ProductionJobFacts facts;
  const auto& job = m_controller.production().job();
  if (!job) return facts;
  facts.name = job->job.name;
  facts.sha256 = job->sha256;
  for (const JobHexFile& f : job->job.hex) facts.files.push_back(f.name);
  return facts;
}

ConsentSettings ProductionWindowPresenter::consentSettings(const ProductionConsent& consent) const {
  return ApplyConsent(RunSettingsOf(m_controller.app()), consent);
}

std::optional<std::string> ProductionWindowPresenter::prepareImage(const ProductionConsent& consent,
                                                                   MemoryImage& image) const {
  const Controller& c = m_controller;
  image = c.image();
  const ConsentSettings given = consentSettings(consent);
  return CheckRunBeforeStart(MultiOperation::Program, RunMode::ProductionWindow, given.agreed, given.settings, c.chip(),
                             image);
}

std::string ProductionWindowPresenter::imageSha256() const {
  MemoryImage image;
  prepareImage(ProductionConsent{}, image);  // a run that would not start still shows what it would program
  return ProductionImageSha256(image, m_controller.chip(), m_controller.app().KeepEeprom);
}

std::string ProductionWindowPresenter::source() const {
  const Controller& c = m_controller;
  const auto& job = c.production().job();
  return c.chipList().ChipSelectText() + "\n" + (job ? job->path + "\n" + job->sha256 : "");
}

void ProductionWindowPresenter::follow() {
  if (running()) return;
  const std::string what = source();
  if (what == m_following) return;
  const bool first = m_following.empty();
  m_following = what;
  if (first) return;
  // Another chip or job: its counts start from nothing (the log file keeps the old ones).
  m_rows.clear();
  m_countsBefore.clear();
  m_logLines.clear();
  m_totals = ProductionTotals{};
  m_totalsBefore = ProductionTotals{};
  m_countsByBoard.clear();
  m_view.rowsChanged(m_rows);
  m_view.totalsChanged(m_totals);
  m_view.logChanged(m_logLines);
}

std::string ProductionWindowPresenter::headerText() const {
  const Controller& c = m_controller;
  ProductionHeader h = MakeProductionHeader(c.chipList().ChipSelectText(), c.image(), c.chip().FuseCount);
  h.checksum = imageSha256();
  // The checksum as the chip maker's tools show it (none without a table for the chip).
  const ImageChecksum sum = c.files().CurrentChecksum();
  const std::string checksum = sum.ok() ? "    Checksum: " + ChecksumWithSource(sum, c.chip().ChipName) : "";
  const auto& job = c.production().job();
  std::string files = h.files;
  if (job) {
    files.clear();
    for (const JobHexFile& f : job->job.hex) files += (files.empty() ? "" : "+") + f.name;
  }
  const std::string jobName = job ? "Job: " + job->job.name + "    " : "";
  const std::string policies = std::string(c.app().KeepEeprom ? "    Keep EEPROM" : "") +
                               (job && job->job.verify == "full" ? "    Full verify" : "");
  return jobName + "Chip: " + h.chip + "    Files: " + files + checksum + "    SHA-256: " + h.checksum.substr(0, 16) +
         "...    Config: " + h.config + policies;
}

std::string ProductionWindowPresenter::headerToolTip() const {
  return "SHA-256 of the image every chip is programmed with, as each chip's production log record has it "
         "(image_sha256):\n" +
         imageSha256() +
         "\nLeft out: what each chip gets for itself (its calibration word and bandgap bits, its serial number, "
         "the EEPROM it keeps).";
}

std::string ProductionWindowPresenter::title() const {
  const auto& job = m_controller.production().job();
  return job ? "Production - Job " + job->job.name : "Production";
}

std::optional<ProductionWindowPresenter::JobSerialFields> ProductionWindowPresenter::jobSerialFields() const {
  const auto& job = m_controller.production().job();
  if (!job) return std::nullopt;
  // A job fixes its serial numbers as it fixes its image: none when it names none.
  std::optional<JobSerials> serials;
  std::string field, why;
  if (!ReadJobSerials(job->job.serialsJson, serials, field, why)) serials.reset();  // checked when it was opened
  JobSerialFields fields;
  if (!serials) return fields;
  const size_t slash = job->path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : job->path.substr(0, slash + 1);
  fields.store = ResolveJobStore(serials->store, folder);
  fields.lot = serials->lot;
  fields.onFail = serials->policy;
  return fields;
}

bool ProductionWindowPresenter::start(const Form& form, bool autoProgram) {
  if (m_run) return false;
  Controller& c = m_controller;
  // A run that does not start ends as burnwell-cli's would: nothing was sent.
  const auto refuse = [this](int exitCode, const std::string& text) {
    m_lastExitCode = exitCode;
    if (!text.empty()) m_view.error(text);
    return false;
  };
  const std::vector<std::string> entries = SplitBoardList(form.boards);
  if (const auto problem = CheckBoardList(entries, PortMap::FromEnvironment())) {
    return refuse(kExitUsage, Sentence(problem->text("the board list")));
  }
  // As burnwell-cli's production runs without --truncate: what the chip has
  // no room for is never left out silently.
  if (const HexBeyond beyond = c.document().Beyond(); beyond.any()) {
    return refuse(kExitUsage, MessageText(BeyondText(beyond, c.chip()) + "\r\rNothing was done."));
  }
  std::unique_ptr<ProductionLog> log;
  if (!form.logFile.empty()) {
    std::string why;
    log = ProductionLog::Open(form.logFile, why);
    if (!log) {
      return refuse(kExitUsage, "Cannot open the production log: " + why);
    }
  }
  ProductionRequest request;
  request.op = MultiOperation::Program;
  request.mode = RunMode::ProductionWindow;
  request.autoProgram = autoProgram;
  request.keepEeprom = c.app().KeepEeprom;
  if (const auto why = CheckProductionRequest(request)) {
    return refuse(kExitUsage, *why);
  }
  if (c.view().chipIndex < 0) return refuse(kExitUsage, kSelectProcessor);
  // The checks before any board is contacted, their questions answered by
  // the consent boxes through the consent table: no box opens, and the
  // main window's image stays as the user left it.
  MemoryImage image;
  if (const auto why = prepareImage(form.consent, image)) {
    return refuse(kExitFailed, "Not started: " + *why);
  }

  const ConsentSettings given = consentSettings(form.consent);
  request.boards = entries;
  request.settings = given.settings;
  request.agreed = given.agreed;
  request.chip = c.chip();
  request.chipName = c.chipList().ChipSelectText();
  request.image = image;
  request.checksumRules = &c.chipList().checksumRules();
  request.warnings = c.document().WarningTexts();
  const auto& job = c.production().job();
  request.verifyAfter = job && job->job.verify == "full";
  request.job = jobFacts();

  m_serials.reset();
  auto pending = std::make_unique<PendingStart>(PendingStart{std::move(request), std::move(log)});
  if (form.serials.empty()) {
    m_view.serialStatusChanged({});
    startBoards(std::move(*pending));
    return true;
  }
  // The boards start once the store has opened (poll()); the window goes on
  // meanwhile, and Stop calls the run off.
  SerialRunRequest serialRequest;
  serialRequest.serials = form.serials;
  serialRequest.lot = form.lot;
  serialRequest.policy = form.onFail;
  serialRequest.checksumRule = c.chipList().checksumRules().rules.find(c.chip().ChipName);
  if (job) {
    serialRequest.job = job->job.name;
    serialRequest.jobHash = job->sha256;
  }
  m_serials = std::make_unique<BackgroundSerialRun>(serialRequest, c.chip(), pending->request.image, entries.size());
  m_pending = std::move(pending);
  refreshSerialStatus();
  m_view.runningChanged(true);
  return true;
}

void ProductionWindowPresenter::startBoards(PendingStart pending) {
  Controller& c = m_controller;
  m_links = m_linkFactory();
  ProductionRun::Events events;
  events.changed = [this](size_t i) { refreshRow(i); };
  events.chipEnded = [this](size_t i, const ProductionChip& chip) { chipEnded(i, chip); };
  events.finished = [this](size_t i) { boardFinished(i); };
  events.logFailed = [this](const std::string& why) {
    m_view.error("The production log could not be written: " + why +
                 "\n\nNo further chip is programmed; the chips being programmed finish.");
  };
  m_run = std::make_unique<ProductionRun>(
      m_clock, std::move(pending.request), [this](const std::string& entry) { return m_links->add(entry); },
      std::move(pending.log), m_serials ? m_serials->run() : nullptr, std::move(events));
  m_following = source();
  m_totalsBefore = m_totals;
  m_rows.clear();
  m_countsBefore.clear();
  const std::string model = ModelName(c.app().BoardModel);
  for (size_t i = 0; i < m_run->size(); ++i) {
    // A board keeps its counts wherever it is plugged in: they go with its identity.
    Row row;
    const auto known = m_countsByBoard.find(m_run->identity(i));
    if (known != m_countsByBoard.end()) row = known->second;
    row.port = m_run->port(i);
    row.board = m_run->identity(i);
    row.model = model;
    row.state = "Connecting";
    row.percent = 0;
    m_countsBefore.push_back({row.passed, row.failed, row.boardFailed});
    m_rows.push_back(row);
  }
  m_view.rowsChanged(m_rows);
  refreshSerialStatus();
  m_view.runningChanged(true);
  m_run->start();
}

void ProductionWindowPresenter::stop() {
  if (m_run) m_run->stopAll();
  if (m_pending) {  // the store has not opened yet: the run is called off
    m_pending.reset();
    m_serials.reset();  // what it opened is closed in the background
    m_view.serialStatusChanged({});
    m_lastExitCode = kExitFailed;
    runEnded();
  }
}

void ProductionWindowPresenter::refreshRow(size_t board) {
  if (!m_run || board >= m_rows.size()) return;
  const MultiBoardState& s = m_run->state(board);
  Row& row = m_rows[board];
  row.state = s.status;
  row.percent = s.progressMax > 0 ? static_cast<int>(100LL * std::min(s.progress, s.progressMax) / s.progressMax) : 0;
  m_view.rowsChanged(m_rows);
}

void ProductionWindowPresenter::boardFinished(size_t board) {
  if (!m_run || board >= m_rows.size() || !m_run->request().autoProgram) return;
  // The loop has ended: each chip was counted as it came.
  const MultiBoardState& s = m_run->state(board);
  m_rows[board].state = s.outcome && s.outcome->kind == OutcomeKind::Cancelled ? "Stopped" : "Failed";
  m_view.rowsChanged(m_rows);
}

void ProductionWindowPresenter::chipEnded(size_t board, const ProductionChip& chip) {
  if (!m_run || board >= m_rows.size()) return;
  refreshSerialStatus();
  Row& row = m_rows[board];
  const BoardCounts& counts = m_run->counts(board);
  row.passed = m_countsBefore[board].passed + counts.passed;
  row.failed = m_countsBefore[board].failed + counts.failed;
  row.boardFailed = m_countsBefore[board].boardFailed + counts.boardFailed;
  m_totals = Sum(m_totalsBefore, m_run->totals());
  if (!m_run->request().autoProgram) {
    // A board that failed says nothing about the chip; a declined question
    // left the chip alone.
    row.state = chip.passed                             ? "Passed"
                : chip.tally == ChipTally::ChipFailed  ? "Chip failed"
                : chip.tally == ChipTally::BoardFailed ? "Board failed"
                : chip.tally == ChipTally::Declined    ? "Declined"
                                                       : "Stopped";
  }
  std::string message = chip.outcome.conclusion;
  for (char& ch : message)
    if (ch == '\r') ch = ' ';
  row.outcome = std::string(OutcomeKindName(chip.outcome.kind)) + (message.empty() ? "" : ": ") + message;
  if (chip.passed) row.percent = 100;
  m_countsByBoard[m_run->identity(board)] = row;
  m_view.rowsChanged(m_rows);
  m_view.totalsChanged(m_totals);
  if (chip.record) addLogLine(*chip.record);
}

void ProductionWindowPresenter::addLogLine(const ProductionRecord& record) {
  const OutcomeKind kind = OutcomeKindFromName(record.outcome).value_or(OutcomeKind::Done);
  m_logLines.push_back({ReadableLogLine(record), TallyOf(kind)});
  while (m_logLines.size() > kLogLinesShown) m_logLines.erase(m_logLines.begin());
  m_view.logChanged(m_logLines);
}

void ProductionWindowPresenter::refreshSerialStatus() {
  // The line the store's own threads keep: no store call here.
  if (m_serials) m_view.serialStatusChanged(m_serials->statusLine());
}

void ProductionWindowPresenter::poll() {
  refreshSerialStatus();
  if (m_pending) {
    const auto phase = m_serials->phase();
    if (phase == BackgroundSerialRun::Phase::Opening) return;
    std::unique_ptr<PendingStart> pending = std::move(m_pending);
    const std::vector<std::string> notices = m_serials->takeNotices();
    for (const std::string& n : notices) m_logLines.push_back({n, ChipTally::Stopped});
    if (!notices.empty()) m_view.logChanged(m_logLines);
    if (phase != BackgroundSerialRun::Phase::Open) {
      const std::string why = m_serials->error();
      m_serials.reset();
      m_view.serialStatusChanged({});
      m_lastExitCode = kExitUsage;
      runEnded();
      m_view.error("Serial numbers: " + why);
      return;
    }
    startBoards(std::move(*pending));
    return;
  }
  if (m_serialsFinishing) {
    if (m_serials->phase() != BackgroundSerialRun::Phase::Finished) return;
    m_serialsFinishing = false;
    const std::string why = m_serials->error();
    m_lastExitCode = why.empty() ? m_boardsExitCode : std::max(m_boardsExitCode, static_cast<int>(kExitFailed));
    m_run.reset();
    m_links.reset();
    runEnded();
    if (!why.empty()) m_view.error("Serial numbers stopped: " + why);
    return;
  }
  if (!m_run || !m_run->done()) return;
  if (m_serials) {
    // Pending numbers are settled and the ones reserved ahead freed off the
    // window's thread; the buttons come back once that is done. The run's
    // verdict is taken first: from now on the numbers are the background's.
    m_boardsExitCode = m_run->exitCode();
    m_serials->finish();
    m_serialsFinishing = true;
    return;
  }
  m_lastExitCode = m_run->exitCode();
  m_run.reset();
  m_links.reset();
  runEnded();
}

void ProductionWindowPresenter::runEnded() { m_view.runningChanged(false); }

bool ProductionWindowPresenter::logMainWindowChip(const Outcome& outcome, const MemoryImage& image,
                                                  const std::string& port, const std::string& logFile) {
  if (logFile.empty()) return true;
  const Controller& c = m_controller;
  std::string why;
  auto log = ProductionLog::Open(logFile, why);
  ProductionRequest request;
  request.settings = RunSettingsOf(c.app());
  request.image = image;
  request.chip = c.chip();
  request.chipName = c.chipList().ChipSelectText();
  request.checksumRules = &c.chipList().checksumRules();
  request.warnings = c.document().WarningTexts();
  request.job = jobFacts();
  const ProductionRecord r =
      MakeChipRecord(request, port, ports::MachineBoardIdentities({port}).front(), outcome, image, std::nullopt);
  if (!log || !log->Append(r, why)) {
    m_view.error("The production log could not be written: " + why);
    return false;
  }
  addLogLine(r);
  return true;
}

}  // namespace burnwell

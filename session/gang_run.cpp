// Several boards at once: each board's session, listener and timers.
#include "session/gang_run.h"

#include <utility>

#include "session/consent.h"

namespace burnwell {

Operation OperationOf(MultiOperation op) {
  switch (op) {
    case MultiOperation::Program: return Operation::Program;
    case MultiOperation::Verify: return Operation::Verify;
    case MultiOperation::Read: return Operation::Read;
    case MultiOperation::BlankCheck: return Operation::BlankCheck;
    case MultiOperation::Erase: return Operation::Erase;
    case MultiOperation::ChipId: return Operation::ChipId;
  }
  return Operation::None;
}

const char* MultiOperationName(MultiOperation op) { return OperationName(OperationOf(op)); }

// One board: its session and what its engine reports.
struct MultiBoardRun::Board : BoardSessionListener {
  Board(MultiBoardRun& run, size_t index, MultiBoardEntry e)
      : run(run), index(index), entry(std::move(e)) {}

  MultiBoardRun& run;
  size_t index;
  MultiBoardEntry entry;
  MultiBoardState state;
  std::unique_ptr<BoardSession> session;
  Engine* engine = nullptr;
  std::unique_ptr<Timer> nextStep;  // moves the board on outside the engine's calls
  bool resetOk = false;
  bool linkLost = false;
  bool waitingImage = false;  // the next chip's image (its serial number) is on its way
  // The program run's steps around the programming itself (keep-EEPROM's
  // read before it is the session's).
  enum class Step { Main, VerifyAfter };
  Step stepNow = Step::Main;
  bool startPending = false;  // the next step starts once the engine is idle
  std::optional<Outcome> programmed;  // verify-after: the programming's outcome
  int otherModel = -1;
  std::string lastBox;

  void changed() {
    if (run.m_hooks.changed) run.m_hooks.changed(index);
  }
  void later() { nextStep->start(0); }

  void engineStatus(const std::string& text, bool) override {
    state.status = text;
    changed();
  }
  void engineProgressMax(int max) override {
    state.progressMax = max;
    state.progress = 0;
    changed();
  }
  void engineProgress(int position) override {
    state.progress = position;
    changed();
  }
  // Every question is answered by the consent table; one the table leaves
  // to a user (nobody is there for a single board) takes its safe answer.
  void engineQuestion(const Question& q) override {
    sessionAnswered(q, MsgAnswer::Ok);
    engine->answer(SafeAnswer(q));
  }
  void sessionAnswered(const Question& q, MsgAnswer) override {
    state.messages.push_back(q.text);
    lastBox = q.text;
  }
  void engineBusy() override {}
  void engineIdle(bool) override {
    if (state.phase != MultiBoardState::Phase::Finished) later();
  }
  void engineOutcome(const Outcome& o) override {
    if (state.phase == MultiBoardState::Phase::Finished) return;
    if (state.phase == MultiBoardState::Phase::Connecting) {
      if (o.operation != Operation::Reset) return;
      if (!o.ok()) {
        // A board of another model: the window would switch to it; here
        // every board must be the model the chip was chosen for.
        Outcome failed = o;
        if (o.boardModel >= 0 && o.boardModel != run.m_settings.boardModel) failed.kind = OutcomeKind::WrongModel;
        run.finish(*this, failed);
        return;
      }
      if (o.boardModel >= 0 && o.boardModel != run.m_settings.boardModel) otherModel = o.boardModel;
      resetOk = true;
      later();
      return;
    }
    if (o.operation == Operation::Program) state.eepromKept = session->keptEeprom();
    if (o.eepromNotRead) state.messages.push_back(o.conclusion);
    if (stepNow == Step::Main && run.m_verifyAfter && o.operation == Operation::Program && o.ok()) {
      programmed = o;
      stepNow = Step::VerifyAfter;
      startPending = true;
      later();
      return;
    }
    if (stepNow == Step::VerifyAfter && programmed) {
      if (!o.ok()) {
        // The chip was written before this verify: it may hold the image.
        Outcome failed = o;
        failed.written = true;
        run.finish(*this, failed);
        return;
      }
      Outcome done = *programmed;
      done.messages.insert(done.messages.end(), o.messages.begin(), o.messages.end());
      done.durationMs += o.durationMs;
      done.bytesSent += o.bytesSent;
      done.bytesReceived += o.bytesReceived;
      run.finish(*this, done);
      return;
    }
    if (run.m_auto && o.operation == Operation::Program) {
      (o.ok() ? state.passed : state.failed)++;
      state.outcome = o;
      if (run.m_hooks.chipDone) run.m_hooks.chipDone(index, o);
      return;
    }
    run.finish(*this, o);
  }
  void engineChipInserted() override {
    // Auto Program: every chip starts from the same image.
    if (run.prepareChipImage(*this) != ChipImageReady::Ready) return;
    if (!session->begin(Operation::Program)) later();
  }
  void engineOtherModel(int model) override {
    otherModel = model;
    later();
  }
  void engineLinkLost() override {
    linkLost = true;
    later();
  }

  // The board has moved on, or gone quiet: start the operation once the
  // board has identified itself; conclude a board the engine left without
  // an outcome.
  void step() {
    if (state.phase == MultiBoardState::Phase::Finished) return;
    if (waitingImage) {
      waitingImage = false;
      if (run.m_auto) engineChipInserted();
      else run.beginOperation(*this);
      return;
    }
    if (session->busy() || engine->awaitingAnswer()) return;
    if (startPending && !linkLost) {
      startPending = false;
      if (session->begin(stepNow == Step::VerifyAfter ? Operation::Verify : Operation::Program)) return;
    }
    if (state.phase == MultiBoardState::Phase::Connecting && resetOk && otherModel < 0 && !linkLost) {
      run.beginOperation(*this);
      return;
    }
    Outcome o;
    o.operation = state.phase == MultiBoardState::Phase::Connecting ? Operation::Reset : OperationOf(run.m_op);
    if (run.m_auto && state.phase == MultiBoardState::Phase::Running && !linkLost) {
      // The loop has ended without a word of its own (a chip's run failed).
      o.operation = Operation::AutoProgram;
      o.kind = state.failed > 0 ? OutcomeKind::Mismatch : OutcomeKind::Cancelled;
    } else if (linkLost) {
      o.kind = OutcomeKind::PortError;
    } else if (otherModel >= 0) {
      o.kind = OutcomeKind::WrongModel;
      o.boardModel = otherModel;
    } else {
      o.kind = state.phase == MultiBoardState::Phase::Connecting ? OutcomeKind::ResetFailed : OutcomeKind::ReceiveError;
    }
    o.conclusion = lastBox;
    if (!lastBox.empty()) o.messages.push_back(lastBox);
    run.finish(*this, o);
  }
};

MultiBoardRun::MultiBoardRun(Clock& clock, std::vector<MultiBoardEntry> boards, MultiOperation op, RunMode mode,
                             const RunSettings& settings, const ChipDefinition& chip, std::string chipName,
                             const MemoryImage& image, const Agreement& agreed, Hooks hooks)
    : m_clock(clock),
      m_op(op),
      m_mode(mode),
      m_settings(settings),
      m_chip(chip),
      m_chipName(std::move(chipName)),
      m_agreed(agreed),
      m_image(image),
      m_hooks(std::move(hooks)) {
  for (size_t i = 0; i < boards.size(); ++i) {
    auto b = std::make_unique<Board>(*this, i, std::move(boards[i]));
    b->state.image = image;
    b->session = std::make_unique<BoardSession>(*b->entry.link, m_clock, *b, m_mode);
    b->session->setAgreed(m_agreed);
    b->session->setSettings(m_settings);
    b->session->selectChip(m_chip, m_chipName);
    b->session->useImage(b->state.image);
    b->engine = &b->session->engine();
    Board* raw = b.get();
    b->nextStep = m_clock.createTimer([raw] { raw->step(); }, true);
    m_boards.push_back(std::move(b));
  }
}

MultiBoardRun::~MultiBoardRun() {
  for (auto& b : m_boards) {
    b->nextStep.reset();
    b->session.reset();
  }
}

void MultiBoardRun::start() {
  for (auto& b : m_boards) {
    BoardLink& link = *b->entry.link;
    link.SetPort(b->entry.linkPort);
    link.SetActive(true);
    if (!link.Active()) {
      Outcome o;
      o.operation = Operation::Reset;
      o.kind = OutcomeKind::PortError;
      o.conclusion = kPortProblem;
      o.messages.push_back(kPortProblem);
      b->state.messages.push_back(kPortProblem);
      finish(*b, o);
      continue;
    }
    b->engine->beginReset();
  }
}

void MultiBoardRun::beginOperation(Board& b) {
  b.state.phase = MultiBoardState::Phase::Running;
  if (!m_auto && m_op == MultiOperation::Program && prepareChipImage(b) != ChipImageReady::Ready) return;
  if (!m_auto && KeepsEeprom(m_keepEeprom, m_chip)) {
    // The chip's EEPROM first; the session programs once it has it.
    if (b.session->beginProgramKeepingEeprom(m_hooks.imageEeprom)) return;
    Outcome o;  // nothing is programmed without the chip's EEPROM
    o.operation = Operation::Program;
    o.kind = OutcomeKind::PortError;
    finish(b, o);
    return;
  }
  const bool started = b.session->begin(m_auto ? Operation::AutoProgram : OperationOf(m_op));
  if (!started) {
    Outcome o;
    o.operation = OperationOf(m_op);
    o.kind = OutcomeKind::PortError;
    finish(b, o);
  }
}

ChipImageReady MultiBoardRun::prepareChipImage(Board& b) {
  constexpr int kImageRetryMs = 5;
  b.state.image = m_image;
  std::string why;
  const ChipImageReady ready =
      m_hooks.prepareImage ? m_hooks.prepareImage(b.index, b.state.image, why) : ChipImageReady::Ready;
  if (ready == ChipImageReady::Ready) return ready;
  if (ready == ChipImageReady::Wait) {
    b.waitingImage = true;
    b.nextStep->start(kImageRetryMs);
    return ready;
  }
  if (m_auto) b.engine->stop(false);
  Outcome o;
  o.operation = OperationOf(m_op);
  o.kind = OutcomeKind::Refused;
  o.conclusion = why;
  o.messages.push_back(why);
  b.state.messages.push_back(why);
  finish(b, o);
  return ready;
}

void MultiBoardRun::finish(Board& b, Outcome outcome) {
  if (b.state.phase == MultiBoardState::Phase::Finished) return;
  b.state.phase = MultiBoardState::Phase::Finished;
  // A board that failed while connecting failed the operation it was asked for.
  if (outcome.operation == Operation::Reset) outcome.operation = OperationOf(m_op);
  b.state.verdict = m_auto && outcome.operation == Operation::AutoProgram
                        ? AutoProgramVerdict(b.state.passed, b.state.failed, outcome)
                        : VerdictFor(outcome);
  b.state.exitCode = b.state.verdict.exitCode;
  b.state.outcome = std::move(outcome);
  if (m_hooks.finished) m_hooks.finished(b.index);
}

bool MultiBoardRun::done() const {
  for (const auto& b : m_boards)
    if (b->state.phase != MultiBoardState::Phase::Finished || b->engine->busy()) return false;
  return true;
}

void MultiBoardRun::stopAll() {
  for (auto& b : m_boards) {
    if (b->state.phase == MultiBoardState::Phase::Finished) {
      if (b->engine->busy()) b->engine->stop(false);
      continue;
    }
    b->engine->stop(false);
    Outcome o;
    o.operation = m_auto ? Operation::AutoProgram : OperationOf(m_op);
    o.kind = OutcomeKind::Cancelled;
    finish(*b, o);
  }
}

const MultiBoardState& MultiBoardRun::state(size_t board) const { return m_boards.at(board)->state; }
const std::string& MultiBoardRun::port(size_t board) const { return m_boards.at(board)->entry.port; }

}  // namespace burnwell

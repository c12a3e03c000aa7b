// Several boards at once: each board's engine, listener and timers, and the
// checks made once before any board is contacted.
#include "app/multi_board.h"

#include <utility>

#include "app/controller.h"

namespace burnwell {

namespace {
constexpr const char* kPortProblem = "There appears to be a problem accessing the COM Port";
constexpr const char* kFusesQuestion = "The FUSES are set to the default erased values.";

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
}  // namespace

const char* MultiOperationName(MultiOperation op) { return OperationName(OperationOf(op)); }

MsgAnswer PolicyAnswer(const Question& q, bool yes) {
  if (q.buttons == MsgButtons::Ok) return MsgAnswer::Ok;
  if (q.text.rfind(kFusesQuestion, 0) == 0) return MsgAnswer::No;
  if (yes) return MsgAnswer::Yes;
  return q.buttons == MsgButtons::YesNoCancel ? MsgAnswer::Cancel : MsgAnswer::No;
}

// One board: its engine and what the engine reports.
struct MultiBoardRun::Board : EngineListener {
  Board(MultiBoardRun& run, size_t index, MultiBoardEntry e)
      : run(run), index(index), entry(std::move(e)) {}

  MultiBoardRun& run;
  size_t index;
  MultiBoardEntry entry;
  MultiBoardState state;
  std::unique_ptr<Engine> engine;
  std::unique_ptr<Timer> nextStep;  // moves the board on outside the engine's calls
  bool resetOk = false;
  bool linkLost = false;
  bool waitingImage = false;  // the next chip's image (its serial number) is on its way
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
  void engineQuestion(const Question& q) override {
    state.messages.push_back(q.text);
    lastBox = q.text;
    engine->answer(PolicyAnswer(q, run.m_yes));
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
    if (!engine->beginProgram(run.m_chip, run.m_chipName, state.image)) later();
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
    if (engine->busy() || engine->awaitingAnswer()) return;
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

MultiBoardRun::MultiBoardRun(Clock& clock, std::vector<MultiBoardEntry> boards, MultiOperation op,
                             const EngineSettings& settings, const ChipDefinition& chip, std::string chipName,
                             const MemoryImage& image, bool yes, Hooks hooks)
    : m_clock(clock),
      m_op(op),
      m_settings(settings),
      m_chip(chip),
      m_chipName(std::move(chipName)),
      m_yes(yes),
      m_image(image),
      m_hooks(std::move(hooks)) {
  for (size_t i = 0; i < boards.size(); ++i) {
    auto b = std::make_unique<Board>(*this, i, std::move(boards[i]));
    b->state.image = image;
    b->engine = std::make_unique<Engine>(*b->entry.link, m_clock, *b);
    b->engine->setSettings(m_settings);
    Board* raw = b.get();
    b->nextStep = m_clock.createTimer([raw] { raw->step(); }, true);
    m_boards.push_back(std::move(b));
  }
}

MultiBoardRun::~MultiBoardRun() {
  for (auto& b : m_boards) {
    b->nextStep.reset();
    b->engine.reset();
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
  Engine& e = *b.engine;
  bool started = false;
  if (m_auto) {
    started = e.beginAutoProgram();
  } else switch (m_op) {
    case MultiOperation::Program:
      if (prepareChipImage(b) != ChipImageReady::Ready) return;
      started = e.beginProgram(m_chip, m_chipName, b.state.image); break;
    case MultiOperation::Verify: started = e.beginVerify(m_chip, m_chipName, b.state.image); break;
    case MultiOperation::Read: started = e.beginRead(m_chip, m_chipName, b.state.image); break;
    case MultiOperation::BlankCheck: started = e.beginBlankCheck(m_chip, m_chipName); break;
    case MultiOperation::Erase: started = e.beginErase(m_chip, m_chipName); break;
    case MultiOperation::ChipId: started = e.beginChipId(m_chip, m_chipName); break;
  }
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
  b.state.exitCode = ExitCodeFor(outcome.kind);
  if (m_op == MultiOperation::BlankCheck && outcome.ok() && outcome.operation == Operation::BlankCheck) {
    b.state.blankFlags = b.engine->lastBlankFlags();
    if (b.state.blankFlags != 0) b.state.exitCode = 1;
  }
  if (m_auto && outcome.operation == Operation::AutoProgram)
    b.state.exitCode = b.state.failed > 0 ? 1 : (b.state.passed > 0 ? 0 : ExitCodeFor(outcome.kind));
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

EngineSettings EngineSettingsOf(const Controller& c) {
  EngineSettings s;
  s.boardModel = c.App.BoardModel;
  s.resetIdleLevel = c.App.ResetIdleLevel;
  s.icspMode = c.App.IcspMode;
  s.quickMode = false;  // a production run never closes the program
  s.ignoreBlankCheck = c.App.IgnoreBlankCheck;
  s.calInsertStyle = c.App.CalInsertStyle;
  return s;
}

bool PrepareMultiOperation(Controller& c, MultiOperation op) {
  c.LastOutcome.reset();
  if (c.View.chipIndex < 0) return false;
  switch (op) {
    case MultiOperation::Program: {
      if (c.Image.empty()) {
        c.Info("Nothing to program");
        return false;
      }
      if (c.Chip.CPwarn &&
          c.Message(MsgKind::Confirmation, MsgButtons::YesNo,
                    "WARNING!\r\rThis device has code protection that cannot be erased.\rDo you wish to continue?") !=
              MsgAnswer::Yes)
        return false;
      const int blankWords = c.Chip.FuseCount == 1 ? 1 : c.Chip.FuseCount == 2 ? 2 : 7;
      bool fusesBlank = true;
      for (int k = 1; k <= blankWords; ++k)
        if (c.Image.FuseWords[static_cast<size_t>(k)] != c.Chip.FUSEblank[static_cast<size_t>(k)]) fusesBlank = false;
      if (fusesBlank) {
        const MsgAnswer a = c.Message(
            MsgKind::Confirmation, MsgButtons::YesNoCancel,
            "The FUSES are set to the default erased values.\r\rDo you wish to edit the fuses before programming?");
        if (a == MsgAnswer::Cancel) return false;
        if (a == MsgAnswer::Yes) c.FuseButtClick();
      }
      if (!c.CheckOscalValue()) return false;
      c.SetProgrammingDataSize();
      return true;
    }
    case MultiOperation::Verify:
      if (c.Image.empty()) {
        c.Info("Nothing to verify");
        return false;
      }
      return true;
    case MultiOperation::Read:
      c.ResetCodeMemory(false, true);
      return true;
    case MultiOperation::BlankCheck:
      return true;
    case MultiOperation::Erase:
      if (!c.Chip.FlashChip) return false;
      return c.Message(MsgKind::Confirmation, MsgButtons::YesNo,
                       "This will totally erase the chip.\r\rDo you wish to continue?") == MsgAnswer::Yes;
    case MultiOperation::ChipId:
      if (c.Chip.ChipID == 0xFFFF || c.Chip.CoreType == BIT12_A) {
        c.Info("Chip ID is not supported for this device.");
        return false;
      }
      return true;
  }
  return false;
}

}  // namespace burnwell

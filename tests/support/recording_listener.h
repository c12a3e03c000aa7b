#pragma once
// Stands where a front stands behind one board session (or a bare engine):
// keeps everything the engine reports and answers its questions from a
// script. No test framework here, so the fuzz targets use it too.
//
//   RecordingListener rec;
//   BoardSession session(link, clock, rec);
//   rec.engine = &session.engine();
//   rec.answers = {MsgAnswer::Yes};     // the next question's answer
//   session.begin(Operation::Program);
//   ... rec.lastQuestion(), rec.statusLine, rec.outcomes.back()
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "protocol/engine.h"
#include "session/board_session.h"

namespace burnwell::testing {

struct RecordedQuestion {
  QuestionId id = QuestionId::Notice;
  MsgKind kind = MsgKind::Information;
  MsgButtons buttons = MsgButtons::Ok;
  std::string text;
  MsgAnswer answer = MsgAnswer::Ok;
  bool bySession = false;  // answered by the session's consent rules, not by the listener
};

class RecordingListener : public BoardSessionListener {
 public:
  // ---- How questions are answered.
  // The engine that gets the answers (the session's, or a bare one).
  Engine* engine = nullptr;
  // The answers to the next questions with more than an OK button, in order.
  std::deque<MsgAnswer> answers;
  // A question with more than an OK button and no scripted answer left:
  // `unscripted` decides (nothing: the question stays pending). Unset: the
  // safe answer (Cancel where offered, else No).
  std::function<std::optional<MsgAnswer>(const Question&)> unscripted;
  // Leaves every question pending (answered later with Engine::answer).
  bool holdQuestions = false;
  // Sees each question once it is recorded, before it is answered.
  std::function<void(const RecordedQuestion&)> onQuestion;
  // Runs on the engine's events that call for a front's reaction.
  std::function<void()> onChipInserted;
  std::function<void()> onBoardConnected;

  // ---- What was reported.
  std::vector<RecordedQuestion> questions;  // in order, answered or pending
  std::vector<Outcome> outcomes;
  // The status line as a front shows it: the engine's last status text, or
  // "Ready" once the engine went idle asking for it.
  std::string statusLine;
  std::vector<std::string> statusTexts;  // every status text, in order
  int progressMax = 0;
  int progress = 0;
  int busyCount = 0;
  int idleCount = 0;
  // Between the engine's busy and idle reports: a front keeps its commands disabled.
  bool commandsDisabled = false;
  int imageChanges = 0;      // engineImageChanged calls
  int wordsReadChanges = 0;  // of them, words read from the chip
  std::string oscal, bandgap;  // the last calibration read
  int boardsConnected = 0;
  int linksLost = 0;
  int quickRunsEnded = 0;
  std::vector<int> otherModels;
  int chipsInserted = 0;
  std::string autoStatus;
  std::vector<uint8_t> sent, received;  // the traffic, both ways

  const std::string& lastQuestion() const {
    static const std::string none;
    return questions.empty() ? none : questions.back().text;
  }
  bool asked(const std::string& text) const {
    for (const auto& q : questions)
      if (q.text == text) return true;
    return false;
  }
  // The last outcome, none while no operation has ended.
  std::optional<Outcome> lastOutcome() const {
    if (outcomes.empty()) return std::nullopt;
    return outcomes.back();
  }

  // ---- EngineListener.
  void engineStatus(const std::string& text, bool) override {
    statusLine = text;
    statusTexts.push_back(text);
  }
  void engineProgressMax(int max) override { progressMax = max; }
  void engineProgress(int position) override { progress = position; }
  void engineQuestion(const Question& q) override {
    questions.push_back({q.id, q.kind, q.buttons, q.text, MsgAnswer::Ok, false});
    if (onQuestion) onQuestion(questions.back());
    if (holdQuestions) return;
    std::optional<MsgAnswer> a = MsgAnswer::Ok;
    if (q.buttons != MsgButtons::Ok) {
      if (!answers.empty()) {
        a = answers.front();
        answers.pop_front();
      } else if (unscripted) {
        a = unscripted(q);
      } else {
        a = q.buttons == MsgButtons::YesNoCancel ? MsgAnswer::Cancel : MsgAnswer::No;
      }
    }
    if (!a) return;
    questions.back().answer = *a;
    if (engine) engine->answer(*a);
  }
  void sessionAnswered(const Question& q, MsgAnswer a) override {
    questions.push_back({q.id, q.kind, q.buttons, q.text, a, true});
    if (onQuestion) onQuestion(questions.back());
  }
  void engineBusy() override {
    ++busyCount;
    commandsDisabled = true;
  }
  void engineIdle(bool showReady) override {
    ++idleCount;
    commandsDisabled = false;
    progress = 0;
    if (showReady) statusLine = "Ready";
  }
  void engineOutcome(const Outcome& o) override { outcomes.push_back(o); }
  void engineImageChanged(bool wordsRead) override {
    ++imageChanges;
    if (wordsRead) ++wordsReadChanges;
  }
  void engineCalibrationRead(const std::string& o, const std::string& b) override {
    oscal = o;
    bandgap = b;
  }
  void engineBoardConnected() override {
    ++boardsConnected;
    if (onBoardConnected) onBoardConnected();
  }
  void engineLinkLost() override { ++linksLost; }
  void engineQuickRunEnded() override { ++quickRunsEnded; }
  void engineOtherModel(int model) override { otherModels.push_back(model); }
  void engineChipInserted() override {
    ++chipsInserted;
    if (onChipInserted) onChipInserted();
  }
  void engineAutoStatus(const std::string& text) override { autoStatus = text; }
  void engineTraffic(bool bySender, const uint8_t* data, size_t size, const char*) override {
    auto& to = bySender ? sent : received;
    to.insert(to.end(), data, data + size);
  }
};

}  // namespace burnwell::testing

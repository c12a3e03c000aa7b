#pragma once
// Who answers a question, and how, for each way of running a board command.
// One table, question by question; nothing here reads a question's text.
#include <optional>
#include <utility>
#include <vector>

#include "protocol/outcome.h"
#include "protocol/question.h"

namespace burnwell {

enum class RunMode {
  Interactive,       // the main window: the user answers every box
  CommandLine,       // burnwell-cli on one board, without --yes
  CommandLineYes,    // burnwell-cli on one board, with --yes
  Gang,              // burnwell-cli on several boards (or with --log)
  ProductionWindow,  // the Production window's boards
};

// What a cell of the table says.
enum class Consent {
  AskUser,        // show the box; the user answers
  Ok,             // an OK box: acknowledged
  Yes,
  No,
  Safe,           // Cancel where the box offers it, else No
  // Yes when the chip is in its factory state (the run's blank check found
  // nothing but the calibration word), else Safe.
  YesInFactoryState,
  // Yes when the question cannot risk the chip because the chip's own
  // calibration value replaces the image's (Question::chipCalibrationKept),
  // else Safe.
  YesWhenChipCalibrationKept,
  // Gang and Production window: the CommandLineYes cell when the question
  // was agreed to beforehand (--yes, a consent box of the Production
  // window), else the CommandLine cell.
  AsAgreed,
};

struct ConsentRow {
  QuestionId id;
  Consent interactive;
  Consent commandLine;
  Consent commandLineYes;
  Consent gang;
  Consent productionWindow;
};

// What a run was agreed to beforehand: every question (burnwell-cli's
// --yes), or some of them, one by one (the Production window's boxes).
struct Agreement {
  Agreement() = default;
  // --yes agrees to every question, or to none; a plain flag reads as that.
  Agreement(bool everything) : all(everything) {}  // NOLINT(google-explicit-constructor)
  explicit Agreement(std::vector<QuestionId> ids) : questions(std::move(ids)) {}
  bool agrees(QuestionId id) const;

  bool all = false;
  std::vector<QuestionId> questions;
};

// The table, one row per QuestionId.
const ConsentRow* ConsentTable(size_t& rows);
const ConsentRow& ConsentRowFor(QuestionId id);
Consent ConsentCell(const ConsentRow& row, RunMode mode);

// The safe answer to `question`: OK for an OK box, Cancel where the box
// offers it, else No. A box nobody answers takes it.
MsgAnswer SafeAnswer(const Question& question);

// The answer `mode` gives to `question` without asking, or nothing when the
// user is asked. `agreed`: what the run was agreed to beforehand (gang,
// Production window); `run`: what the running operation has found so far.
std::optional<MsgAnswer> ConsentAnswer(const Question& question, RunMode mode, const Agreement& agreed,
                                       const Outcome& run);

}  // namespace burnwell

#include "session/consent.h"

#include <algorithm>
#include <iterator>

#include "session/verdict.h"

namespace burnwell {

namespace {

using C = Consent;

// Naming a command on the command line consents to what it plainly does:
// a program run over a chip in its factory state erases and programs it,
// keeping the calibration. Anything else that asks needs --yes. The fuse
// editor cannot be shown without a window, so that question always takes No.
// A box with buttons that names no question of its own is a Notice: it
// takes the safe answer unless agreed to.
constexpr ConsentRow kRows[] = {
    //  question                       window      CLI                   CLI --yes  gang         Production
    {QuestionId::Notice,             C::AskUser, C::Safe,              C::Yes,    C::AsAgreed, C::AsAgreed},
    {QuestionId::UnrecognisedChip,   C::AskUser, C::Safe,              C::Yes,    C::AsAgreed, C::AsAgreed},
    {QuestionId::CalibrationDiffers, C::AskUser, C::Safe,              C::Yes,    C::AsAgreed, C::AsAgreed},
    {QuestionId::ProgramNotBlank,    C::AskUser, C::YesInFactoryState, C::Yes,    C::AsAgreed, C::AsAgreed},
    // Asked once before any board is contacted. Nobody answers a box for a
    // run of several boards, the Production window's included: what was
    // not agreed to takes the command line's answer.
    {QuestionId::CodeProtection,     C::AskUser, C::Safe,              C::Yes,    C::AsAgreed, C::AsAgreed},
    {QuestionId::ErasedFuses,        C::AskUser, C::No,                C::No,     C::No,       C::No},
    {QuestionId::CalibrationWordOdd, C::AskUser, C::YesWhenChipCalibrationKept, C::Yes, C::AsAgreed, C::AsAgreed},
    {QuestionId::EraseChip,          C::AskUser, C::Safe,              C::Yes,    C::AsAgreed, C::AsAgreed},
    {QuestionId::DataChanged,        C::AskUser, C::Safe,              C::Yes,    C::AsAgreed, C::AsAgreed},
    {QuestionId::WriteDebugVector,   C::AskUser, C::Safe,              C::Yes,    C::AsAgreed, C::AsAgreed},
    // The command line refuses such files before this (unless --truncate).
    {QuestionId::DataBeyondChip,     C::AskUser, C::Safe,              C::Yes,    C::AsAgreed, C::AsAgreed},
};

}  // namespace

bool Agreement::agrees(QuestionId id) const {
  return all || std::find(questions.begin(), questions.end(), id) != questions.end();
}

MsgAnswer SafeAnswer(const Question& q) {
  if (q.buttons == MsgButtons::Ok) return MsgAnswer::Ok;
  return q.buttons == MsgButtons::YesNoCancel ? MsgAnswer::Cancel : MsgAnswer::No;
}

const ConsentRow* ConsentTable(size_t& rows) {
  rows = std::size(kRows);
  return kRows;
}

const ConsentRow& ConsentRowFor(QuestionId id) {
  for (const auto& row : kRows)
    if (row.id == id) return row;
  return kRows[0];
}

Consent ConsentCell(const ConsentRow& row, RunMode mode) {
  switch (mode) {
    case RunMode::Interactive: return row.interactive;
    case RunMode::CommandLine: return row.commandLine;
    case RunMode::CommandLineYes: return row.commandLineYes;
    case RunMode::Gang: return row.gang;
    case RunMode::ProductionWindow: return row.productionWindow;
  }
  return row.interactive;
}

std::optional<MsgAnswer> ConsentAnswer(const Question& q, RunMode mode, const Agreement& agreed, const Outcome& run) {
  // An OK box has one answer, whoever gives it; the window shows it.
  if (q.buttons == MsgButtons::Ok) {
    if (mode == RunMode::Interactive) return std::nullopt;
    return MsgAnswer::Ok;
  }
  const ConsentRow& row = ConsentRowFor(q.id);
  Consent c = ConsentCell(row, mode);
  if (c == Consent::AsAgreed) c = agreed.agrees(q.id) ? row.commandLineYes : row.commandLine;
  switch (c) {
    case Consent::AskUser: return std::nullopt;
    case Consent::Ok: return MsgAnswer::Ok;
    case Consent::Yes: return MsgAnswer::Yes;
    case Consent::No: return MsgAnswer::No;
    case Consent::Safe: return SafeAnswer(q);
    case Consent::YesInFactoryState:
      if (run.blank && OnlyCalibrationNotErased(*run.blank)) return MsgAnswer::Yes;
      return SafeAnswer(q);
    case Consent::YesWhenChipCalibrationKept:
      if (q.chipCalibrationKept) return MsgAnswer::Yes;
      return SafeAnswer(q);
    case Consent::AsAgreed: break;
  }
  return SafeAnswer(q);
}

}  // namespace burnwell

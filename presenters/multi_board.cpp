#include "presenters/multi_board.h"

#include "presenters/controller.h"

namespace burnwell {

bool PrepareMultiOperation(Controller& c, MultiOperation op) {
  CommandGuard& guard = c;
  guard.ForgetLastOutcome();
  if (c.view().chipIndex < 0) return false;
  const Operation operation = OperationOf(op);
  PreStartFront front;
  front.ask = [&c](const Question& q) { return c.context().Op.AskNow(q); };
  front.editFuses = [&c] { c.fuses().FuseButtClick(); };
  front.imageChanged = [&c] {
    c.codeView().CreateCodeData();
    c.context().Op.ViewChanged(kAreaCodeView);
  };
  if (CheckBeforeStart(operation, c.chip(), c.image(), front)) return false;
  if (op == MultiOperation::Program) c.files().SetProgrammingDataSize();
  if (op == MultiOperation::Read) c.files().ResetCodeMemory(false, true);
  return true;
}

}  // namespace burnwell

#include "app/multi_board.h"

#include "app/controller.h"

namespace burnwell {

bool PrepareMultiOperation(Controller& c, MultiOperation op) {
  c.LastOutcome.reset();
  if (c.View.chipIndex < 0) return false;
  const Operation operation = OperationOf(op);
  PreStartFront front;
  front.ask = [&c](const Question& q) { return c.Op.AskNow(q); };
  front.editFuses = [&c] { c.fuses().FuseButtClick(); };
  front.imageChanged = [&c] {
    c.codeView().CreateCodeData();
    c.Op.ViewChanged(kAreaCodeView);
  };
  if (CheckBeforeStart(operation, c.Chip, c.Image, front)) return false;
  if (op == MultiOperation::Program) c.SetProgrammingDataSize();
  if (op == MultiOperation::Read) c.ResetCodeMemory(false, true);
  return true;
}

}  // namespace burnwell

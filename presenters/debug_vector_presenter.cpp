// The debug vector dialog and its board commands.
#include "presenters/debug_vector_presenter.h"

#include "session/questions.h"
#include "presenters/controller.h"

namespace burnwell {

void DebugVectorPresenter::DebugFormClose() {
  m_dialog.Close();
  m_c.Changed(kAreaDialogs);
}

void DebugVectorPresenter::WriteDebugClick() {
  if (!m_c.BeginCommand(Operation::WriteDebug, true)) return;
  const bool ok = m_c.m_ctx.Op.ShowDebugDialog();
  DebugFormClose();  // the dialog's close computes the bytes, whichever button closed it
  if (!ok) {
    m_c.Refuse(Operation::WriteDebug);
    return;
  }
  if (m_c.m_ctx.Op.AskNow(WriteDebugVectorQuestion(m_dialog.display)) != MsgAnswer::Yes) {
    m_c.Refuse(Operation::WriteDebug);
    return;
  }
  m_c.StartOperation(Operation::WriteDebug, [this](Engine& e) {
    return e.beginWriteDebug(m_c.Chip, m_c.chipList().ChipSelectText(),
                             {m_dialog.bytes[0], m_dialog.bytes[1], m_dialog.bytes[2]});
  });
}

void DebugVectorPresenter::ReadDebugClick() {
  if (!m_c.BeginCommand(Operation::ReadDebug, true)) return;
  m_c.StartOperation(Operation::ReadDebug,
                     [this](Engine& e) { return e.beginReadDebug(m_c.Chip, m_c.chipList().ChipSelectText()); });
}

}  // namespace burnwell

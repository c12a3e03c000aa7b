// The debug vector dialog and its board commands.
#include "presenters/debug_vector_presenter.h"

#include "chips/chip_definition.h"
#include "presenters/chip_list_presenter.h"
#include "presenters/view_state.h"
#include "protocol/engine.h"
#include "session/questions.h"

namespace burnwell {

void DebugVectorPresenter::DebugFormClose() {
  m_dialog.Close();
  m_window.Changed(kAreaDialogs);
}

void DebugVectorPresenter::WriteDebugClick() {
  if (!m_guard.BeginCommand(Operation::WriteDebug, true)) return;
  const bool ok = m_ctx.Op.ShowDebugDialog();
  DebugFormClose();  // the dialog's close computes the bytes, whichever button closed it
  if (!ok) {
    m_guard.Refuse(Operation::WriteDebug);
    return;
  }
  if (m_ctx.Op.AskNow(WriteDebugVectorQuestion(m_dialog.display)) != MsgAnswer::Yes) {
    m_guard.Refuse(Operation::WriteDebug);
    return;
  }
  m_guard.StartOperation(Operation::WriteDebug, [this](Engine& e) {
    return e.beginWriteDebug(m_chip, m_chipList.ChipSelectText(),
                             {m_dialog.bytes[0], m_dialog.bytes[1], m_dialog.bytes[2]});
  });
}

void DebugVectorPresenter::ReadDebugClick() {
  if (!m_guard.BeginCommand(Operation::ReadDebug, true)) return;
  m_guard.StartOperation(Operation::ReadDebug,
                         [this](Engine& e) { return e.beginReadDebug(m_chip, m_chipList.ChipSelectText()); });
}

}  // namespace burnwell

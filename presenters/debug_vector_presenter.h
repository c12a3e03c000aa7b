#pragma once
// The debug vector's flow (TDebugFm): the dialog's target, the question
// before the write, and the write and read commands on the board.
#include "fuses/debug_vector.h"
#include "presenters/window_services.h"

namespace burnwell {

struct ChipDefinition;
class ChipListPresenter;

class DebugVectorPresenter {
 public:
  DebugVectorPresenter(WindowView& window, CommandGuard& guard, const ControllerContext& ctx,
                       const ChipDefinition& chip, ChipListPresenter& chipList)
      : m_window(window), m_guard(guard), m_ctx(ctx), m_chip(chip), m_chipList(chipList) {}
  DebugVectorPresenter(const DebugVectorPresenter&) = delete;
  DebugVectorPresenter& operator=(const DebugVectorPresenter&) = delete;

  // What the dialog edits and what the write sends.
  DebugVectorEditor& dialog() { return m_dialog; }
  const DebugVectorEditor& dialog() const { return m_dialog; }

  void WriteDebugClick();
  void ReadDebugClick();
  void DebugFormClose();

 private:
  WindowView& m_window;
  CommandGuard& m_guard;
  const ControllerContext& m_ctx;
  const ChipDefinition& m_chip;
  ChipListPresenter& m_chipList;
  DebugVectorEditor m_dialog;
};

}  // namespace burnwell

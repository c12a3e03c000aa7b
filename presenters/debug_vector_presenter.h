#pragma once
// The debug vector's flow (TDebugFm): the dialog's target, the question
// before the write, and the write and read commands on the board.
#include "fuses/debug_vector.h"

namespace burnwell {

class Controller;

class DebugVectorPresenter {
 public:
  explicit DebugVectorPresenter(Controller& c) : m_c(c) {}
  DebugVectorPresenter(const DebugVectorPresenter&) = delete;
  DebugVectorPresenter& operator=(const DebugVectorPresenter&) = delete;

  // What the dialog edits and what the write sends.
  DebugVectorEditor& dialog() { return m_dialog; }
  const DebugVectorEditor& dialog() const { return m_dialog; }

  void WriteDebugClick();
  void ReadDebugClick();
  void DebugFormClose();

 private:
  Controller& m_c;
  DebugVectorEditor m_dialog;
};

}  // namespace burnwell

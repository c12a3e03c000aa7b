#pragma once
// The board commands of the main window: Program, Read, Verify, Blank (and
// Erase), Read Chip Info, Cancel, Auto Program, Reset Programmer, the
// Protocol query and the board model entries. Each checks what it needs,
// asks what it must ask before anything is sent, and hands the operation to
// the board's engine.
#include "presenters/dialog_models.h"

namespace burnwell {

class Controller;

class BoardCommandsPresenter {
 public:
  explicit BoardCommandsPresenter(Controller& c) : m_c(c) {}
  BoardCommandsPresenter(const BoardCommandsPresenter&) = delete;
  BoardCommandsPresenter& operator=(const BoardCommandsPresenter&) = delete;

  // What the Blank command's dialog (TEraseFm) edits.
  EraseDialogModel& eraseDialog() { return m_eraseDialog; }

  void ProgButtClick();
  void ReadButtClick();
  void VerfButtClick();
  void BlankButtClick();
  void ReadChipID1Click();
  void CanButtClick();
  void AutoProgramClick();
  void Reset1Click();
  void Version1Click();
  void ModelClick(int model);  // a Programmer submenu entry
  // Makes `model` the board model on the menus and the caption; `apply` also
  // reloads the chip list for it and resets the board.
  void SetProgramVersion(int model, bool apply);
  // The Program command past the busy check; also the Auto Program loop's
  // step once a chip sits in the socket.
  void ProgramCommand();

 private:
  Controller& m_c;
  EraseDialogModel m_eraseDialog;
};

}  // namespace burnwell

#pragma once
// The board commands of the main window: Program, Read, Verify, Blank (and
// Erase), Read Chip Info, Cancel, Auto Program, Reset Programmer, the
// Protocol query and the board model entries. Each checks what it needs,
// asks what it must ask before anything is sent, and hands the operation to
// the board's engine.
#include <optional>
#include <string>

#include "presenters/dialog_models.h"
#include "protocol/outcome.h"
#include "protocol/question.h"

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
  // The checks and questions `op` makes before anything is sent, the ones
  // every front makes (session/questions.h): nothing when it may start, else
  // the text that stopped it ("" when a question did). `asked`: the last
  // question asked.
  std::optional<std::string> CheckFirst(Operation op, QuestionId* asked = nullptr);

  Controller& m_c;
  EraseDialogModel m_eraseDialog;
  // The Auto Program loop going has been agreed to leave out what the chip
  // has no room for.
  bool m_beyondAgreedForLoop = false;
};

}  // namespace burnwell

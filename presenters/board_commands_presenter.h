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
#include "presenters/window_services.h"

namespace burnwell {

struct AppState;
struct ViewState;
struct ChipDefinition;
struct MemoryImage;
class ChipListPresenter;
class CodeViewPresenter;
class FilesPresenter;
class FusePresenter;
class PortPresenter;
class ProductionPresenter;

class BoardCommandsPresenter {
 public:
  BoardCommandsPresenter(WindowView& window, CommandGuard& guard, const ControllerContext& ctx, AppState& app,
                         ViewState& view, const ChipDefinition& chip, MemoryImage& image, ChipListPresenter& chipList,
                         FilesPresenter& files, FusePresenter& fuses, CodeViewPresenter& codeView, PortPresenter& ports,
                         ProductionPresenter& production)
      : m_window(window),
        m_guard(guard),
        m_ctx(ctx),
        m_app(app),
        m_view(view),
        m_chip(chip),
        m_image(image),
        m_chipList(chipList),
        m_files(files),
        m_fuses(fuses),
        m_codeView(codeView),
        m_ports(ports),
        m_production(production) {}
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

  WindowView& m_window;
  CommandGuard& m_guard;
  const ControllerContext& m_ctx;
  AppState& m_app;
  ViewState& m_view;
  const ChipDefinition& m_chip;
  MemoryImage& m_image;
  ChipListPresenter& m_chipList;
  FilesPresenter& m_files;
  FusePresenter& m_fuses;
  CodeViewPresenter& m_codeView;
  PortPresenter& m_ports;
  ProductionPresenter& m_production;
  EraseDialogModel m_eraseDialog;
  // The Auto Program loop going has been agreed to leave out what the chip
  // has no room for.
  bool m_beyondAgreedForLoop = false;
};

}  // namespace burnwell

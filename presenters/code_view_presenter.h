#pragma once
// The code view of the main window (its rows, scroll bar and mouse wheel) and
// the code editor's flow (TCodeEditFm): the grids filled from the image, the
// cells written back. The rules of the grids live in CodeEditor.
#include "image/code_edit.h"
#include "presenters/window_services.h"

namespace burnwell {

struct AppState;
struct ViewState;
struct ChipDefinition;
struct MemoryImage;

class CodeViewPresenter {
 public:
  CodeViewPresenter(WindowView& window, const ControllerContext& ctx, AppState& app, ViewState& view,
                    const ChipDefinition& chip, MemoryImage& image)
      : m_window(window), m_ctx(ctx), m_app(app), m_view(view), m_chip(chip), m_image(image) {}
  CodeViewPresenter(const CodeViewPresenter&) = delete;
  CodeViewPresenter& operator=(const CodeViewPresenter&) = delete;

  // What the code editor shows and edits.
  CodeEditor& editor() { return m_editor; }
  const CodeEditor& editor() const { return m_editor; }

  void CreateCodeData();  // the view follows the image
  void ClearCodeView();
  // The code view shows `rows` rows (the window was resized).
  void CodeViewRowsChange(int rows);
  void MouseWheel(int delta);
  void CodeScrollChange(int position);
  void CodeScrollEnter();
  void CodeScrollExit();
  void EditHEXCode1Click();
  void CodeEditorShown();  // the editor's opening step (address cells, no current cell)

 private:
  WindowView& m_window;
  const ControllerContext& m_ctx;
  AppState& m_app;
  ViewState& m_view;
  const ChipDefinition& m_chip;
  MemoryImage& m_image;
  CodeEditor m_editor;
};

}  // namespace burnwell

#pragma once
// The calibration dialog's flow (TOscCalFm): the check of the calibration
// word's form, the values shown (the image's or the chip's), OK's questions
// and the write into the image, the read from the chip, and the calibration
// insert style of the Options menu. The rules live in fuses/ (OscalEditor
// and calibration.h); this class only runs the dialog.
#include <string>

#include "fuses/fuse_editor.h"
#include "presenters/window_services.h"

namespace burnwell {

struct AppState;
struct ViewState;
struct ChipDefinition;
struct MemoryImage;
class ChipListPresenter;
class CodeViewPresenter;
class FusePresenter;
class MenuPresenter;

class CalibrationPresenter {
 public:
  CalibrationPresenter(WindowView& window, CommandGuard& guard, const ControllerContext& ctx, AppState& app,
                       ViewState& view, const ChipDefinition& chip, MemoryImage& image, ChipListPresenter& chipList,
                       FusePresenter& fuses, CodeViewPresenter& codeView, MenuPresenter& menus)
      : m_window(window),
        m_guard(guard),
        m_ctx(ctx),
        m_app(app),
        m_view(view),
        m_chip(chip),
        m_image(image),
        m_chipList(chipList),
        m_fuses(fuses),
        m_codeView(codeView),
        m_menus(menus) {}
  CalibrationPresenter(const CalibrationPresenter&) = delete;
  CalibrationPresenter& operator=(const CalibrationPresenter&) = delete;

  // What the dialog shows and edits.
  OscalEditor& dialog() { return m_dialog; }
  const OscalEditor& dialog() const { return m_dialog; }

  // Puts a calibration word in the wrong form right after asking; false
  // when the question was cancelled.
  bool CheckOscalValue();
  // The dialog's values from the image (after that check when `check`).
  bool SetOscalFmValues(bool check);
  // The dialog's values into the image; false when it holds no calibration word.
  bool SetCalibrationValues();
  // The chip's values as a read found them.
  void ShowChipValues(const std::string& oscal, const std::string& bandgap);
  void OscalButtClick();
  bool OscalOkClick(bool& closeWithOk);  // false keeps the dialog open
  void OscalReadButtClick();
  void ReadCalibrationAndBG();  // the chip's calibration word and bandgap bits, from the board
  void CalStyleClick(int style);
  void SetCalInsertStyle();  // the menu marks for the style in use

 private:
  WindowView& m_window;
  CommandGuard& m_guard;
  const ControllerContext& m_ctx;
  AppState& m_app;
  ViewState& m_view;
  const ChipDefinition& m_chip;
  MemoryImage& m_image;
  ChipListPresenter& m_chipList;
  FusePresenter& m_fuses;
  CodeViewPresenter& m_codeView;
  MenuPresenter& m_menus;
  OscalEditor m_dialog;
};

}  // namespace burnwell

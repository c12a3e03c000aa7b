#pragma once
// The fuse editor's flow (TFuseEditFM) and the fuse value box (TFuseValFm):
// the editor's option slots against the image's fuse words and ID, what the
// Fuses button asks before the editor opens, and what Cancel puts back. The
// rules of the slots live in FuseEditor; this class only runs the dialogs.
#include "fuses/fuse_editor.h"
#include "fuses/fuse_model.h"
#include "presenters/window_services.h"

namespace burnwell {

struct AppState;
struct ChipDefinition;
struct MemoryImage;
class ChipListPresenter;
class MenuPresenter;

class FusePresenter {
 public:
  FusePresenter(WindowView& window, const ControllerContext& ctx, AppState& app, const ChipDefinition& chip,
                MemoryImage& image, ChipListPresenter& chipList, MenuPresenter& menus)
      : m_window(window), m_ctx(ctx), m_app(app), m_chip(chip), m_image(image), m_chipList(chipList), m_menus(menus) {}
  FusePresenter(const FusePresenter&) = delete;
  FusePresenter& operator=(const FusePresenter&) = delete;

  // The editor's option slots and the ID's visibility.
  FuseSlots& selections() { return m_editor.FuseEdits; }
  const FuseSlots& selections() const { return m_editor.FuseEdits; }
  // The fuse value box (its values, captions and rows).
  FuseValueModel& values() { return m_values; }
  const FuseValueModel& values() const { return m_values; }

  void CreateFuseValueFromFuseEdits();  // the selections into the image's fuse words
  void UpdateFuses16();                 // the image's fuse words into the selections
  void UpdateFuses1214();
  void UpdateIDedit();                  // the ID padded at its front
  void ResetFuseEdits();                // every slot hidden
  void ShowLists(const std::vector<OptionList>& lists);  // a slot for each of the chip's lists
  void SelectFirstEntries();            // each list back on its first option
  void FuseButtClick();
  void FuseValue1Click();
  void ReadCalibrationWords1Click();    // the fuse value box with the calibration words
  void DefButtClick();
  void FuseEditorActivate();  // FormActivate: pad the ID at its end
  void FuseEditorClose();     // FormClose: pad the ID at its front

 private:
  WindowView& m_window;
  const ControllerContext& m_ctx;
  AppState& m_app;
  const ChipDefinition& m_chip;
  MemoryImage& m_image;
  ChipListPresenter& m_chipList;
  MenuPresenter& m_menus;
  FuseEditor m_editor;
  FuseValueModel m_values;
};

}  // namespace burnwell

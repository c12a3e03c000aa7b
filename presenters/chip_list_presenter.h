#pragma once
// The chip list and the selected chip: the chip file loaded into the
// selector, a chip selected (its record read, the commands and the fuse
// editor's lists following it), the socket picture; the chip list editor's
// flow (TEditFm): the list in use opened for editing, the rows' marks
// toggled, the question on closing, the edited list saved and loaded again;
// and the device list written out. The rules of the list live in
// ChipCatalogue and ChipListEditor.
#include <string>

#include "production/checksum_rules.h"
#include "chips/chip_catalogue.h"
#include "chips/chip_editor.h"
#include "presenters/window_services.h"

namespace burnwell {

struct AppState;
struct ViewState;
class FilesPresenter;
class FusePresenter;
class MenuPresenter;

class ChipListPresenter {
 public:
  // The checksum rules beside the chip list are read here.
  ChipListPresenter(WindowView& window, const ControllerContext& ctx, AppState& app, ViewState& view,
                    FilesPresenter& files, FusePresenter& fuses, MenuPresenter& menus);
  ChipListPresenter(const ChipListPresenter&) = delete;
  ChipListPresenter& operator=(const ChipListPresenter&) = delete;

  // What the editor shows and edits.
  ChipListEditor& editor() { return m_editor; }
  const ChipListEditor& editor() const { return m_editor; }

  // The chip file's lines and the selected chip's record.
  ChipCatalogue& catalogue() { return m_catalogue; }
  const ChipCatalogue& catalogue() const { return m_catalogue; }
  // The selected chip's definition.
  ChipDefinition& chip() { return m_catalogue.Chip; }
  const ChipDefinition& chip() const { return m_catalogue.Chip; }
  // The checksum rules beside the chip list.
  LoadedChecksumRules& checksumRules() { return m_checksumRules; }
  const LoadedChecksumRules& checksumRules() const { return m_checksumRules; }

  // ---- The chip file and the selection ----
  std::string ChipSelectText() const;  // the chip selector's current entry, "" when none
  bool CheckAndLoadChipData();
  void ChipSelectChange(int index);
  void PreSelectChip();
  void SelectTheChip();
  void ExtractChipInfo();
  int FindChipCBText(const std::string& name) const;
  bool IsChipSelected();  // false, after saying so, when none is
  void DrawTheSocket();
  void DrawBlankSocket();

  // ---- The chip list editor and the device list ----
  void Edit1Click();
  void ChipGridSelectCell(int row);
  void ChipGridDblClick();
  void ChipEditorCloseQuery();
  void DevList1Click();

 private:
  WindowView& m_window;
  const ControllerContext& m_ctx;
  AppState& m_app;
  ViewState& m_view;
  FilesPresenter& m_files;
  FusePresenter& m_fuses;
  MenuPresenter& m_menus;
  // The chip file's lines and the selected chip; the checksum rules beside it.
  ChipCatalogue m_catalogue;
  ChipDefinition& m_chip = m_catalogue.Chip;
  LoadedChecksumRules m_checksumRules;
  ChipListEditor m_editor;
};

}  // namespace burnwell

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

namespace burnwell {

class Controller;

class ChipListPresenter {
 public:
  explicit ChipListPresenter(Controller& c) : m_c(c) {}
  ChipListPresenter(const ChipListPresenter&) = delete;
  ChipListPresenter& operator=(const ChipListPresenter&) = delete;

  // What the editor shows and edits.
  ChipListEditor& editor() { return m_editor; }
  const ChipListEditor& editor() const { return m_editor; }

  // The chip file's lines and the selected chip's record.
  ChipCatalogue& catalogue();
  // The checksum rules beside the chip list.
  LoadedChecksumRules& checksumRules();
  const LoadedChecksumRules& checksumRules() const;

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
  Controller& m_c;
  ChipListEditor m_editor;
};

}  // namespace burnwell

#pragma once
// TEditCodeFm: "Code Editor", program words and EEPROM bytes cell by cell.
// The grids are views over the controller's value cells, so a chip of 32K
// words opens as fast as a small one.
#include <QAbstractTableModel>
#include <QDialog>
#include <QStyledItemDelegate>

#include <array>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

class TEditCodeFm;

namespace burnwell {
class Controller;
}

namespace burnwell::ui {

// One grid: column 0 the address cell, column 1 the value cell (row r of the
// grid is entry r of the values; the heading row is the table's header).
class CodeGridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  CodeGridModel(std::vector<std::string>& values, const std::array<std::string, 2>& headings, QObject* parent);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  // The opening step: every address cell rewritten from its value cell.
  void reload();
  // Texts may have changed under the grid (same number of rows).
  void refresh();
  std::string value(int row) const;
  // Set the value cell (quietly while an editor shows it) and, when asked,
  // rewrite the row's address cell from it.
  void setValue(int row, const std::string& text, bool rewriteAddress, bool notify);

 private:
  std::vector<std::string>& m_values;
  const std::array<std::string, 2>& m_headings;
  // The value text each address cell was last written from: the address cell
  // follows the value only on Enter and when the editor opens.
  std::vector<std::string> m_addressFrom;
};

// The value cells' editor: keys go through the grid's cell rule first.
class CodeCellDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  CodeCellDelegate(bool rom, ::TEditCodeFm& form, QObject* parent);
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override;

 private:
  bool m_rom;
  ::TEditCodeFm& m_form;
};

}  // namespace burnwell::ui

class TEditCodeFm : public QDialog {
  Q_OBJECT
 public:
  explicit TEditCodeFm(burnwell::Controller& controller, QWidget* parent = nullptr);

  void syncFromModel();

  QTableView* ROMGrid = nullptr;
  QTableView* EEPROMGrid = nullptr;
  burnwell::ui::CodeGridModel* RomModel = nullptr;
  burnwell::ui::CodeGridModel* EepromModel = nullptr;
  QPushButton* OKButt = nullptr;
  QPushButton* CancelButt = nullptr;
  QPushButton* HelpButt = nullptr;
  QLineEdit* GotoEdit = nullptr;  // Ctrl+G: a program word address in hex

  // Moves the ROM grid's current cell to the word at `hexAddress`; false
  // (the box turns red) for text that is not an address of the chip.
  bool goToAddress(const QString& hexAddress);

  // A key in a value cell of a grid, through the cell rule. `cell` is the
  // cell's current text (the editor's while one is open) and is rewritten when
  // the rule applies the key. Returns the rule's verdict; on Applied the model
  // and, where the rule says so, the address cell have been updated.
  int cellKey(bool rom, int row, char key, std::string& cell);
  int editMask() const;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* object, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QTableView* makeGrid(burnwell::ui::CodeGridModel* model, bool rom);
  void layoutGrids(QSize size);
  QLabel* m_romLabel = nullptr;
  QLabel* m_eepromLabel = nullptr;

  burnwell::Controller& m_controller;
  std::string m_remembered;  // the current cell's text when it was entered
};

#include "ui/codeedit.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QTableView>

#include <algorithm>
#include <cctype>

#include "image/code_edit.h"
#include "presenters/controller.h"
#include "ui/widgets.h"

using namespace burnwell;
using namespace burnwell::ui;

namespace {
constexpr int kCodeRowHeight = 18;
constexpr int kWidth = 315;  // the dialog's own size
constexpr int kHeight = 303;
const char* const kRowProperty = "codeRow";

QFont GridFont() {
  QFont f("Courier New");
  f.setStyleHint(QFont::TypeWriter);
  if (!QFontInfo(f).fixedPitch()) f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  f.setPointSize(9);
  return f;
}
}  // namespace

// ---- CodeGridModel ----

CodeGridModel::CodeGridModel(std::vector<std::string>& values, const std::array<std::string, 2>& headings,
                             QObject* parent)
    : QAbstractTableModel(parent), m_values(values), m_headings(headings) {}

int CodeGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_values.size());
}

int CodeGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant CodeGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
  const auto row = static_cast<size_t>(index.row());
  if (row >= m_values.size()) return {};
  if (index.column() == 1) return Q(m_values[row]);
  const std::string& from = row < m_addressFrom.size() ? m_addressFrom[row] : m_values[row];
  return Q(AddressCellText(index.row() + 1, from));
}

QVariant CodeGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 1) return {};
  return Q(m_headings[static_cast<size_t>(section)]);
}

Qt::ItemFlags CodeGridModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.column() == 1) f |= Qt::ItemIsEditable;
  return f;
}

bool CodeGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || index.column() != 1) return false;
  setValue(index.row(), S(value.toString()), false, true);
  return true;
}

void CodeGridModel::reload() {
  beginResetModel();
  m_addressFrom = m_values;
  endResetModel();
}

void CodeGridModel::refresh() {
  if (m_addressFrom.size() != m_values.size()) {
    reload();
    return;
  }
  if (!m_values.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, 1));
  emit headerDataChanged(Qt::Horizontal, 0, 1);
}

std::string CodeGridModel::value(int row) const {
  const auto r = static_cast<size_t>(row);
  return r < m_values.size() ? m_values[r] : std::string();
}

void CodeGridModel::setValue(int row, const std::string& text, bool rewriteAddress, bool notify) {
  const auto r = static_cast<size_t>(row);
  if (r >= m_values.size()) return;
  m_values[r] = text;
  if (rewriteAddress) {
    if (m_addressFrom.size() != m_values.size()) m_addressFrom = m_values;
    m_addressFrom[r] = text;
    emit dataChanged(index(row, 0), index(row, 0));
  }
  if (notify) emit dataChanged(index(row, 1), index(row, 1));
}

// ---- CodeCellDelegate ----

CodeCellDelegate::CodeCellDelegate(bool rom, TEditCodeFm& form, QObject* parent)
    : QStyledItemDelegate(parent), m_rom(rom), m_form(form) {}

QWidget* CodeCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
  auto* editor = new QLineEdit(parent);
  editor->setFont(GridFont());
  editor->setFrame(false);
  editor->setProperty(kRowProperty, index.row());
  // Typed text is the cell's text at once, as a grid cell's would be: OK takes
  // it even without Enter.
  auto* model = qobject_cast<CodeGridModel*>(const_cast<QAbstractItemModel*>(index.model()));
  const int row = index.row();
  connect(editor, &QLineEdit::textEdited, editor,
          [model, row](const QString& text) { model->setValue(row, S(text), false, false); });
  return editor;
}

void CodeCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  auto* line = qobject_cast<QLineEdit*>(editor);
  const QString text = index.data(Qt::EditRole).toString();
  if (line && line->text() != text) {
    line->setText(text);
    // Typing over a cell replaces it, as in any grid; arrows or Home keep it.
    line->selectAll();
  }
}

bool CodeCellDelegate::eventFilter(QObject* object, QEvent* event) {
  auto* editor = qobject_cast<QLineEdit*>(object);
  if (editor && event->type() == QEvent::KeyPress) {
    const char key = KeyChar(static_cast<QKeyEvent*>(event));
    if (key != 0) {
      // A character typed over the whole selected cell starts it afresh.
      if (key != 8 && key != 13 && key != 27 && editor->hasSelectedText() &&
          editor->selectedText() == editor->text())
        editor->clear();
      std::string cell = S(editor->text());
      const int row = editor->property(kRowProperty).toInt();
      const auto verdict = static_cast<CellKey>(m_form.cellKey(m_rom, row, key, cell));
      switch (verdict) {
        case CellKey::Drop:
          return true;
        case CellKey::Applied:
          editor->setText(Q(cell));
          emit commitData(editor);
          emit closeEditor(editor, QAbstractItemDelegate::NoHint);
          return true;
        case CellKey::Pass:
          if (key == 8) break;  // the editor deletes as usual
          if (key == 13 || key == 27) return true;
          editor->insert(QString(QLatin1Char(static_cast<char>(std::toupper(static_cast<unsigned char>(key))))));
          emit editor->textEdited(editor->text());
          return true;
      }
    }
  }
  return QStyledItemDelegate::eventFilter(object, event);
}

// ---- TEditCodeFm ----

TEditCodeFm::TEditCodeFm(Controller& controller, QWidget* parent) : QDialog(parent), m_controller(controller) {
  setWindowTitle("Code Editor");
  setModal(true);
  // At least its own size; a larger dialog gives the grids the room.
  setMinimumSize(kWidth, kHeight);
  resize(kWidth, kHeight);

  m_romLabel = new QLabel("ROM", this);
  m_eepromLabel = new QLabel("EEPROM", this);

  RomModel = new CodeGridModel(m_controller.codeView().editor().romValues, m_controller.codeView().editor().romHeadings, this);
  EepromModel = new CodeGridModel(m_controller.codeView().editor().eepromValues, m_controller.codeView().editor().eepromHeadings, this);
  ROMGrid = makeGrid(RomModel, true);
  ROMGrid->setObjectName("ROMGrid");
  ROMGrid->setToolTip("Ctrl+G: go to an address");
  EEPROMGrid = makeGrid(EepromModel, false);
  EEPROMGrid->setObjectName("EEPROMGrid");

  // Go to: a word address (hex) of program memory, shown on Ctrl+G.
  GotoEdit = new QLineEdit(this);
  GotoEdit->setObjectName("GotoEdit");
  GotoEdit->setPlaceholderText("Go to (hex)");
  GotoEdit->setMaxLength(6);
  GotoEdit->hide();
  GotoEdit->installEventFilter(this);
  connect(GotoEdit, &QLineEdit::returnPressed, this, [this] { goToAddress(GotoEdit->text()); });
  auto* gotoShortcut = new QShortcut(QKeySequence("Ctrl+G"), this);
  connect(gotoShortcut, &QShortcut::activated, this, [this] {
    GotoEdit->show();
    GotoEdit->setFocus();
    GotoEdit->selectAll();
  });

  OKButt = new QPushButton("&OK", this);
  CancelButt = new QPushButton("&Cancel", this);
  HelpButt = new QPushButton("Help", this);
  layoutGrids(size());
  OKButt->setAutoDefault(false);
  CancelButt->setAutoDefault(false);
  HelpButt->setAutoDefault(false);

  connect(OKButt, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButt, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpButt, &QPushButton::clicked, this, [this] { m_controller.menus().HelpButtonClick(1); });
}

QTableView* TEditCodeFm::makeGrid(CodeGridModel* model, bool rom) {
  auto* grid = new QTableView(this);
  grid->setModel(model);
  grid->setItemDelegateForColumn(1, new CodeCellDelegate(rom, *this, grid));
  grid->setFont(GridFont());
  grid->verticalHeader()->hide();
  grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid->verticalHeader()->setDefaultSectionSize(kCodeRowHeight);
  grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid->horizontalHeader()->setFixedHeight(kCodeRowHeight + 2);
  grid->horizontalHeader()->setHighlightSections(false);
  grid->setColumnWidth(0, 78);
  grid->setColumnWidth(1, 46);
  grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::AnyKeyPressed);
  grid->setWordWrap(false);
  grid->installEventFilter(this);
  connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this, model](const QModelIndex& current, const QModelIndex&) {
            m_remembered = current.isValid() ? S(model->data(current, Qt::EditRole).toString()) : std::string();
          });
  return grid;
}

int TEditCodeFm::editMask() const { return m_controller.codeView().editor().EditMask; }

int TEditCodeFm::cellKey(bool rom, int row, char key, std::string& cell) {
  bool addressChanged = false;
  const CellKey verdict = rom ? RomGridKey(key, cell, m_remembered, editMask(), addressChanged)
                              : EepromGridKey(key, cell, m_remembered, addressChanged);
  if (verdict == CellKey::Applied) (rom ? RomModel : EepromModel)->setValue(row, cell, addressChanged, true);
  return static_cast<int>(verdict);
}

void TEditCodeFm::layoutGrids(QSize size) {
  // At 315 x 303 exactly the fixed layout; extra room is shared by the grids.
  const int dw = std::max(0, size.width() - kWidth);
  const int dh = std::max(0, size.height() - kHeight);
  const int half = dw / 2;
  m_romLabel->setGeometry(8, 4, 140, 16);
  m_eepromLabel->setGeometry(161 + half, 4, 140, 16);
  GotoEdit->setGeometry(48, 2, 106 + half, 19);
  ROMGrid->setGeometry(8, 22, 146 + half, 236 + dh);
  EEPROMGrid->setGeometry(161 + half, 22, 146 + half, 236 + dh);
  for (QTableView* grid : {ROMGrid, EEPROMGrid}) grid->setColumnWidth(1, 46 + half);
  OKButt->setGeometry(38 + half, 268 + dh, 75, 27);
  CancelButt->setGeometry(120 + half, 268 + dh, 75, 27);
  HelpButt->setGeometry(202 + half, 268 + dh, 75, 27);
}

void TEditCodeFm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (HelpButt) layoutGrids(size());
}

bool TEditCodeFm::goToAddress(const QString& text) {
  bool ok = false;
  const uint value = text.trimmed().toUInt(&ok, 16);
  if (!ok || static_cast<qsizetype>(value) >= RomModel->rowCount()) {
    GotoEdit->setStyleSheet("color: red");
    return false;
  }
  GotoEdit->setStyleSheet(QString());
  const QModelIndex cell = RomModel->index(static_cast<int>(value), 1);
  ROMGrid->setCurrentIndex(cell);
  ROMGrid->scrollTo(cell, QAbstractItemView::PositionAtCenter);
  ROMGrid->setFocus();
  return true;
}

bool TEditCodeFm::eventFilter(QObject* object, QEvent* event) {
  // Escape in the go-to box closes the box, not the dialog.
  if (object == GotoEdit && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    GotoEdit->hide();
    ROMGrid->setFocus();
    return true;
  }
  // Enter and Escape on a value cell that is not being edited go through the
  // cell rule as well (an open editor receives its keys itself).
  auto* grid = qobject_cast<QTableView*>(object);
  if (grid && event->type() == QEvent::KeyPress) {
    const char key = KeyChar(static_cast<QKeyEvent*>(event));
    const QModelIndex current = grid->currentIndex();
    if ((key == 13 || key == 27) && current.isValid() && current.column() == 1) {
      const bool rom = grid == ROMGrid;
      std::string cell = (rom ? RomModel : EepromModel)->value(current.row());
      cellKey(rom, current.row(), key, cell);
      return true;
    }
  }
  return QDialog::eventFilter(object, event);
}

void TEditCodeFm::syncFromModel() {
  RomModel->refresh();
  EepromModel->refresh();
}

void TEditCodeFm::showEvent(QShowEvent* event) {
  m_controller.codeView().CodeEditorShown();
  RomModel->reload();
  EepromModel->reload();
  for (QTableView* grid : {ROMGrid, EEPROMGrid}) {
    grid->clearSelection();
    grid->selectionModel()->clearCurrentIndex();
    grid->scrollToTop();
  }
  m_remembered.clear();
  GotoEdit->hide();
  GotoEdit->setStyleSheet(QString());
  QDialog::showEvent(event);
}

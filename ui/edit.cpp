#include "ui/edit.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "presenters/controller.h"
#include "ui/widgets.h"

using namespace burnwell;
using namespace burnwell::ui;

TEditFm::TEditFm(Controller& controller, QWidget* parent) : QDialog(parent), m_controller(controller) {
  setWindowTitle("Chip Editor");
  setModal(true);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  setFixedSize(224, 286);

  ChipGrid = new QTableWidget(0, 2, this);
  ChipGrid->setGeometry(0, 0, 224, 248);
  ChipGrid->setHorizontalHeaderLabels({"Chip", "Included"});
  ChipGrid->verticalHeader()->hide();
  ChipGrid->verticalHeader()->setDefaultSectionSize(24);
  ChipGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  ChipGrid->horizontalHeader()->setFixedHeight(24);
  ChipGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  ChipGrid->horizontalHeader()->setHighlightSections(false);
  ChipGrid->setColumnWidth(0, 135);
  ChipGrid->setColumnWidth(1, 67);
  ChipGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  ChipGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ChipGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ChipGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  ChipGrid->setShowGrid(true);

  RefusalLabel = new QLabel(this);
  RefusalLabel->setGeometry(4, 198, 216, 52);
  RefusalLabel->setWordWrap(true);
  RefusalLabel->setStyleSheet("color: #a00000");
  RefusalLabel->hide();

  CloseButt = new QPushButton("Close", this);
  CloseButt->setGeometry(36, 254, 75, 26);
  HelpButt = new QPushButton("Help", this);
  HelpButt->setGeometry(117, 254, 75, 26);

  connect(ChipGrid, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
    if (row >= 0) m_controller.chipList().ChipGridSelectCell(row + 1);  // grid row 0 is the header
  });
  connect(ChipGrid, &QTableWidget::cellDoubleClicked, this, [this](int, int) {
    m_controller.chipList().ChipGridDblClick();
    syncFromModel();
  });
  connect(CloseButt, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpButt, &QPushButton::clicked, this, [this] { m_controller.menus().HelpButtonClick(2); });
}

void TEditFm::syncFromModel() {
  const ChipListEditor& m = m_controller.chipList().editor();
  const QSignalBlocker block(ChipGrid);
  const int rows = static_cast<int>(m.rows.size());
  if (ChipGrid->rowCount() != rows) ChipGrid->setRowCount(rows);
  for (int r = 0; r < rows; ++r) {
    const auto& row = m.rows[static_cast<size_t>(r)];
    for (int c = 0; c < 2; ++c) {
      const QString text = Q(c == 0 ? row.chip : row.included);
      QTableWidgetItem* item = ChipGrid->item(r, c);
      if (!item) {
        item = new QTableWidgetItem;
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        ChipGrid->setItem(r, c, item);
      }
      if (item->text() != text) item->setText(text);
    }
  }
  RefusalLabel->setText(Q(m.refusal));
  RefusalLabel->setVisible(!m.refusal.empty());
  // The reason the file cannot be edited safely takes the room under the grid.
  ChipGrid->setFixedHeight(m.refusal.empty() ? 248 : 196);
}

void TEditFm::showEvent(QShowEvent* event) {
  syncFromModel();
  // Shown with no row selected: a double click needs a selection first.
  {
    const QSignalBlocker block(ChipGrid);
    ChipGrid->setCurrentCell(-1, -1);
    ChipGrid->clearSelection();
  }
  QDialog::showEvent(event);
}

void TEditFm::done(int result) {
  // Closing always succeeds; the controller asks whether to save.
  m_controller.chipList().ChipEditorCloseQuery();
  QDialog::done(result);
}

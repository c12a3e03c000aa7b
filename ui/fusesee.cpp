#include "ui/fusesee.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "presenters/controller.h"
#include "ui/widgets.h"

using namespace burnwell;
using namespace burnwell::ui;

TFuseValFm::TFuseValFm(Controller& controller, QWidget* parent) : QDialog(parent), m_controller(controller) {
  setWindowTitle("Fuse Value");
  setModal(true);

  auto* grid = new QGridLayout;
  grid->setColumnMinimumWidth(0, 70);
  grid->setColumnMinimumWidth(1, 70);
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  fixed.setBold(true);
  for (int i = 0; i < 7; ++i) {
    RowCaptions[static_cast<size_t>(i)] = new QLabel(this);
    auto* value = new QLabel(this);
    value->setFont(fixed);
    value->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    value->setAlignment(Qt::AlignCenter);
    value->setMinimumWidth(60);
    Values[static_cast<size_t>(i)] = value;
    grid->addWidget(RowCaptions[static_cast<size_t>(i)], i, 0);
    grid->addWidget(value, i, 1);
  }

  OKButt = new QPushButton("OK", this);
  OKButt->setDefault(true);
  HelpButt = new QPushButton("Help", this);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(OKButt);
  buttons->addWidget(HelpButt);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addStretch();
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(OKButt, &QPushButton::clicked, this, &QDialog::accept);
  connect(HelpButt, &QPushButton::clicked, this, [this] { m_controller.menus().HelpButtonClick(7); });
}

void TFuseValFm::syncFromModel() {
  const FuseValueModel& m = m_controller.fuses().values();
  setWindowTitle(Q(m.caption));
  for (size_t i = 0; i < 7; ++i) {
    RowCaptions[i]->setText(Q(m.rowCaptions[i]));
    Values[i]->setText(Q(m.values[i]));
    RowCaptions[i]->setVisible(m.rowVisible[i]);
    Values[i]->setVisible(m.rowVisible[i]);
  }
}

void TFuseValFm::showEvent(QShowEvent* event) {
  syncFromModel();
  QDialog::showEvent(event);
}

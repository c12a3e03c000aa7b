#include "ui/eraser.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "presenters/controller.h"

using namespace burnwell;

TEraseFm::TEraseFm(Controller& controller, QWidget* parent) : QDialog(parent), m_controller(controller) {
  setWindowTitle("Erase");
  setModal(true);

  auto* box = new QGroupBox(this);
  Echeck = new QRadioButton("Erase Check", box);
  Echip = new QRadioButton("Erase Chip", box);
  Echeck->setChecked(true);
  auto* boxLayout = new QVBoxLayout(box);
  boxLayout->addWidget(Echeck);
  boxLayout->addWidget(Echip);

  OKButt = new QPushButton("OK", this);
  OKButt->setDefault(true);
  CancelButt = new QPushButton("Cancel", this);
  HelpButt = new QPushButton("Help", this);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(OKButt);
  buttons->addWidget(CancelButt);
  buttons->addWidget(HelpButt);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(box);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(Echip, &QRadioButton::toggled, this,
          [this](bool on) { m_controller.commands().eraseDialog().eraseChip = on; });
  connect(OKButt, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButt, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpButt, &QPushButton::clicked, this, [this] { m_controller.menus().HelpButtonClick(3); });
}

void TEraseFm::syncFromModel() {
  (m_controller.commands().eraseDialog().eraseChip ? Echip : Echeck)->setChecked(true);
}

void TEraseFm::showEvent(QShowEvent* event) {
  syncFromModel();
  QDialog::showEvent(event);
}

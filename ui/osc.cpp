#include "ui/osc.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "fuses/edit_keys.h"
#include "presenters/controller.h"
#include "ui/widgets.h"

using namespace burnwell;
using namespace burnwell::ui;

TOscCalFm::TOscCalFm(Controller& controller, QWidget* parent) : QDialog(parent), m_controller(controller) {
  setWindowTitle("OSCAL");
  setModal(true);

  MainPanel = new QFrame(this);
  MainPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);

  auto* oscCaption = new QLabel("OSCAL", MainPanel);
  InstructionLabel = new QLabel(MainPanel);
  InstructionLabel->setObjectName("InstructionLabel");
  QFont bold = InstructionLabel->font();
  bold.setBold(true);
  InstructionLabel->setFont(bold);
  InstructionLabel->setStyleSheet("color: red");
  InstructionLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  OscEdit = new FilteredEdit(MainPanel);
  OscEdit->setMaxLength(2);
  OscEdit->setFixedWidth(40);
  OscEdit->setKeyFilter([](char& key) { return OscEditKeyPress(key); });
  BGlabel = new QLabel("Bandgap", MainPanel);
  BGedit = new FilteredEdit(MainPanel);
  BGedit->setMaxLength(2);
  BGedit->setFixedWidth(40);
  BGedit->setKeyFilter([](char& key) { return BGeditKeyPress(key); });

  OKbutt = new QPushButton("OK", MainPanel);
  OKbutt->setDefault(true);
  ReadButt = new QPushButton("&Read", MainPanel);
  ReadButt->setToolTip("Read chip");

  auto* grid = new QGridLayout(MainPanel);
  grid->addWidget(oscCaption, 0, 0);
  grid->addWidget(InstructionLabel, 0, 1);
  grid->addWidget(OscEdit, 0, 2);
  grid->addWidget(BGlabel, 1, 0);
  grid->addWidget(BGedit, 1, 2);
  // Which value the edit holds: the image's or the chip's.
  SourceLabel = new QLabel(MainPanel);
  SourceLabel->setObjectName("SourceLabel");
  // Room for both lines from the start, whichever values they name.
  const QFontMetrics metrics(SourceLabel->font());
  SourceLabel->setMinimumSize(metrics.horizontalAdvance("Chip: not read (shown)"), 2 * metrics.lineSpacing());
  grid->addWidget(SourceLabel, 2, 0, 1, 3);
  auto* panelButtons = new QHBoxLayout;
  panelButtons->addWidget(OKbutt);
  panelButtons->addWidget(ReadButt);
  grid->addLayout(panelButtons, 3, 0, 1, 3);
  grid->setColumnStretch(0, 1);

  CancelButt = new QPushButton("Cancel", this);
  HelpButt = new QPushButton("Help", this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(CancelButt);
  buttons->addWidget(HelpButt);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(MainPanel);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(OscEdit, &QLineEdit::textChanged, this, [this](const QString& t) { m_controller.calibration().dialog().oscal = S(t); });
  connect(BGedit, &QLineEdit::textChanged, this, [this](const QString& t) { m_controller.calibration().dialog().bandgap = S(t); });
  connect(OKbutt, &QPushButton::clicked, this, &TOscCalFm::OKbuttClick);
  connect(CancelButt, &QPushButton::clicked, this, &QDialog::reject);
  connect(ReadButt, &QPushButton::clicked, this, [this] {
    m_controller.calibration().OscalReadButtClick();
    syncFromModel();
  });
  connect(HelpButt, &QPushButton::clicked, this, [this] { m_controller.menus().HelpButtonClick(6); });
}

void TOscCalFm::syncFromModel() {
  const OscalEditor& m = m_controller.calibration().dialog();
  InstructionLabel->setText(Q(m.instruction));
  SourceLabel->setText(Q(m.SourceText()));
  SetTextIfChanged(OscEdit, m.oscal);
  SetTextIfChanged(BGedit, m.bandgap);
  BGlabel->setVisible(m.bandgapVisible);
  BGedit->setVisible(m.bandgapVisible);
  MainPanel->setEnabled(m.panelEnabled);
}

void TOscCalFm::showEvent(QShowEvent* event) {
  syncFromModel();
  m_controller.calibration().dialog().activatedOscal = m_controller.calibration().dialog().oscal;
  m_controller.calibration().dialog().activatedBandgap = m_controller.calibration().dialog().bandgap;
  QDialog::showEvent(event);
  OscEdit->setFocus();
}

void TOscCalFm::OKbuttClick() {
  bool closeWithOk = true;
  if (!m_controller.calibration().OscalOkClick(closeWithOk)) return;
  if (closeWithOk)
    accept();
  else
    reject();
}

#include "ui/serport.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "protocol/controller.h"
#include "ui/widgets.h"

using namespace burnwell;
using namespace burnwell::ui;

TPortFm::TPortFm(Controller& controller, BoardLink& link, QWidget* parent)
    : QDialog(parent), m_controller(controller), m_link(link) {
  setWindowTitle("Serial Port Change");
  setModal(true);

  auto* prompt = new QLabel("Enter Port Value", this);
  PortEdit = new FilteredEdit(this);
  PortEdit->setMaxLength(1);
  PortEdit->setFixedWidth(32);
  PortEdit->setAlignment(Qt::AlignCenter);
  PortEdit->setKeyFilter([this](char& key) { return m_controller.PortDialogKey(key); }, true);
  DeviceLabel = new QLabel(this);
  DeviceLabel->setObjectName("DeviceLabel");
  QFont small = DeviceLabel->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  DeviceLabel->setFont(small);
  DeviceLabel->setStyleSheet("color: #505050");

  OKButt = new QPushButton("OK", this);
  OKButt->setDefault(true);
  CancelButt = new QPushButton("Cancel", this);

  auto* row = new QHBoxLayout;
  row->addWidget(prompt);
  row->addWidget(PortEdit);
  row->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKButt);
  buttons->addWidget(CancelButt);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(DeviceLabel);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(PortEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
    m_controller.PortDialog.text = S(text);
    showDevice();
  });
  connect(OKButt, &QPushButton::clicked, this, &TPortFm::OKButtClick);
  connect(CancelButt, &QPushButton::clicked, this, &QDialog::reject);
}

void TPortFm::syncFromModel() {
  SetTextIfChanged(PortEdit, m_controller.PortDialog.text);
  showDevice();
}

void TPortFm::showDevice() {
  const std::string& text = m_controller.PortDialog.text;
  if (text.size() == 1 && text[0] >= '1' && text[0] <= '9') {
    const int port = text[0] - '0';
    const std::string device = m_link.DeviceName(port);
    DeviceLabel->setText(device.empty() ? QString("Port %1: no device").arg(port)
                                        : QString("Port %1: %2").arg(port).arg(Q(device)));
  } else {
    DeviceLabel->setText("Ports 1 to 9");
  }
}

void TPortFm::showEvent(QShowEvent* event) {
  syncFromModel();
  QDialog::showEvent(event);
  PortEdit->setFocus();
  PortEdit->selectAll();
}

void TPortFm::OKButtClick() {
  m_controller.PortDialog.text = S(PortEdit->text());
  if (m_controller.PortDialogOkClick()) accept();
}

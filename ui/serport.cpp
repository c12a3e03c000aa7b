#include "ui/serport.h"

#include <QColor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "presenters/controller.h"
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
  PortEdit->setKeyFilter([this](char& key) { return m_controller.ports().PortDialogKey(key); }, true);
  DeviceLabel = new QLabel(this);
  DeviceLabel->setObjectName("DeviceLabel");
  QFont small = DeviceLabel->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  DeviceLabel->setFont(small);
  DeviceLabel->setStyleSheet("color: #505050");

  PortList = new QTreeWidget(this);
  PortList->setObjectName("PortList");
  PortList->setColumnCount(3);
  PortList->setHeaderLabels({"Port", "Device", "Description"});
  PortList->setRootIsDecorated(false);
  PortList->setSelectionMode(QAbstractItemView::SingleSelection);
  PortList->setFocusPolicy(Qt::NoFocus);  // the edit keeps the focus and the keys
  PortList->header()->setStretchLastSection(true);
  PortList->setColumnWidth(0, 40);
  PortList->setColumnWidth(1, 210);
  PortList->setMinimumSize(620, 250);
  HintLabel = new QLabel(this);
  HintLabel->setObjectName("HintLabel");
  HintLabel->setWordWrap(true);
  HintLabel->setFont(small);
  HintLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  HintLabel->setMaximumWidth(620);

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
  layout->addWidget(PortList);
  layout->addWidget(HintLabel);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(PortEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
    m_controller.ports().dialog().text = S(text);
    showDevice();
  });
  // Picking a numbered row enters its digit.
  connect(PortList, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
    const QString digit = item->text(0);
    if (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') PortEdit->setText(digit);
  });
  connect(OKButt, &QPushButton::clicked, this, &TPortFm::OKButtClick);
  connect(CancelButt, &QPushButton::clicked, this, &QDialog::reject);
}

void TPortFm::syncFromModel() {
  SetTextIfChanged(PortEdit, m_controller.ports().dialog().text);
  showDevice();
}

void TPortFm::showDevice() {
  const std::string& text = m_controller.ports().dialog().text;
  QString hint;
  if (text.size() == 1 && text[0] >= '1' && text[0] <= '9') {
    const int port = text[0] - '0';
    const std::string device = m_link.DeviceName(port);
    DeviceLabel->setText(device.empty() ? QString("Port %1: no device").arg(port)
                                        : QString("Port %1: %2").arg(port).arg(Q(device)));
    if (const ports::PortEntry* e = m_report.ForPort(port)) hint = Q(e->hint);
    for (int row = 0; row < PortList->topLevelItemCount(); ++row) {
      QTreeWidgetItem* item = PortList->topLevelItem(row);
      if (item->text(0) == QString::number(port)) PortList->setCurrentItem(item);
    }
  } else {
    DeviceLabel->setText("Ports 1 to 9");
    PortList->clearSelection();
  }
  // Findings about the machine (brltty, processes not examined) follow.
  for (const auto& note : m_report.notes) hint += (hint.isEmpty() ? "" : "\n") + Q(note);
  HintLabel->setText(hint);
  HintLabel->setVisible(!hint.isEmpty());
}

namespace {

// "FTDI FT232R USB UART (A50285BI), 0403:6001: ok", or why it cannot be used.
QString Description(const ports::PortEntry& e) {
  QString what = Q(e.manufacturer + (e.manufacturer.empty() || e.product.empty() ? "" : " ") + e.product);
  if (!e.serial.empty()) what += QString(" (%1)").arg(Q(e.serial));
  if (!e.usbId.empty()) what += (what.isEmpty() ? "USB " : ", ") + Q(e.usbId);
  switch (e.access) {
    case ports::Access::Ok: return what.isEmpty() ? "ready" : what;
    case ports::Access::Denied: return (what.isEmpty() ? "" : what + ": ") + "no permission";
    case ports::Access::Busy: return (what.isEmpty() ? "" : what + ": ") + "held by another program";
    case ports::Access::Missing: break;
  }
  return (what.isEmpty() ? "" : what + ": ") + "not present";
}

}  // namespace

void TPortFm::refreshList() {
  m_report = ReportSource ? ReportSource() : ports::Report{};
  PortList->clear();
  auto add = [this](const QString& port, const QString& device, const QString& description, const std::string& hint,
                    bool usable) {
    auto* item = new QTreeWidgetItem(PortList, {port, device, description});
    if (!hint.empty()) {
      for (int col = 0; col < 3; ++col) item->setToolTip(col, Q(hint));
    }
    if (!usable) item->setForeground(2, QColor(0x90, 0x30, 0x30));
  };
  for (int n = 1; n <= 9; ++n) {
    const std::string& target = m_report.map[static_cast<size_t>(n)];
    const QString number = QString::number(n);
    if (target == "virtual") {
      add(number, Q(m_link.DeviceName(n)), "virtual board (no hardware)", {}, true);
    } else if (const ports::PortEntry* e = m_report.ForPort(n)) {
      add(number, Q(e->path.empty() ? target : e->path), Description(*e), e->hint, e->access == ports::Access::Ok);
    } else if (!target.empty()) {
      add(number, Q(target), "not present", {}, false);
    } else {
      const std::string device = m_link.DeviceName(n);
      add(number, Q(device), ReportSource ? "nothing plugged in" : "", {}, true);
    }
  }
  for (const auto& e : m_report.ports) {
    if (e.port != 0) continue;
    add("", Q(e.path.empty() ? "(no device node)" : e.path), Description(e), e.hint, e.access == ports::Access::Ok);
  }
}

void TPortFm::showEvent(QShowEvent* event) {
  refreshList();
  syncFromModel();
  QDialog::showEvent(event);
  PortEdit->setFocus();
  PortEdit->selectAll();
}

void TPortFm::OKButtClick() {
  m_controller.ports().dialog().text = S(PortEdit->text());
  if (m_controller.ports().PortDialogOkClick()) accept();
}

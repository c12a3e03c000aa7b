#include "ui/debug.h"

#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "fuses/edit_keys.h"
#include "presenters/controller.h"
#include "ui/widgets.h"

using namespace burnwell;
using namespace burnwell::ui;

TDebugFm::TDebugFm(Controller& controller, QWidget* parent) : QDialog(parent), m_controller(controller) {
  setWindowTitle("DEBUG Vector");
  setModal(true);
  setFixedSize(294, 121);

  QFont big = font();
  big.setPointSizeF(big.pointSizeF() * 1.2);
  auto* label = new QLabel("GOTO 0x", this);
  label->setFont(big);
  label->setGeometry(40, 16, 90, 28);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  DbEdit = new FilteredEdit(this);
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  fixed.setPointSizeF(big.pointSizeF());
  DbEdit->setFont(fixed);
  DbEdit->setGeometry(134, 16, 70, 28);
  DbEdit->setMaxLength(4);
  DbEdit->setKeyFilter([](char& key) { return DbEditKeyPress(key); });

  auto* bevel = new QFrame(this);
  bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
  bevel->setGeometry(8, 62, 278, 51);
  OKButt = new QPushButton("OK", bevel);
  OKButt->setGeometry(14, 12, 75, 27);
  OKButt->setDefault(true);
  CancelButt = new QPushButton("Cancel", bevel);
  CancelButt->setGeometry(101, 12, 75, 27);
  HelpButt = new QPushButton("Help", bevel);
  HelpButt->setGeometry(188, 12, 75, 27);

  connect(DbEdit, &QLineEdit::textChanged, this, [this](const QString& t) { m_controller.debugVector().dialog().address = S(t); });
  connect(OKButt, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButt, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpButt, &QPushButton::clicked, this, [this] { m_controller.menus().HelpButtonClick(4); });
}

void TDebugFm::syncFromModel() { SetTextIfChanged(DbEdit, m_controller.debugVector().dialog().address); }

void TDebugFm::showEvent(QShowEvent* event) {
  syncFromModel();
  QDialog::showEvent(event);
  DbEdit->setFocus();
}

void TDebugFm::done(int result) {
  // OK, Cancel and the close box all pad the address and recompute the bytes.
  m_controller.debugVector().dialog().address = S(DbEdit->text());
  m_controller.debugVector().DebugFormClose();
  syncFromModel();
  QDialog::done(result);
}

#include "ui/fuseedit.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "fuses/edit_keys.h"
#include "app/controller.h"
#include "ui/widgets.h"

using namespace burnwell;
using namespace burnwell::ui;

namespace {
constexpr int kCaptionWidth = 144;
constexpr int kListWidth = 130;
constexpr int kRowHeight = 24;
constexpr int kRows = 17;
constexpr int kMargin = 8;
constexpr int kColumnWidth = kCaptionWidth + 6 + kListWidth;
constexpr int kColumnGap = 16;
}  // namespace

TFuseEditFM::TFuseEditFM(Controller& controller, QWidget* parent) : QDialog(parent), m_controller(controller) {
  setWindowTitle("FUSE Edit");
  setModal(true);

  const int panelWidth = 2 * kMargin + 2 * kColumnWidth + kColumnGap;
  const int slotsHeight = kMargin + kRows * kRowHeight;
  const int panelHeight = slotsHeight + 44;
  setFixedSize(panelWidth + 8, panelHeight + 8);

  auto* panel = new QFrame(this);
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panel->setGeometry(4, 4, panelWidth, panelHeight);

  for (int n = 1; n <= kSlots; ++n) {
    const int column = (n - 1) % 2;  // odd slots left, even right
    const int row = (n - 1) / 2;
    const int x = kMargin + column * (kColumnWidth + kColumnGap);
    const int y = kMargin + row * kRowHeight;
    auto* caption = new QLabel(panel);
    caption->setGeometry(x, y, kCaptionWidth, kRowHeight - 2);
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* list = new NarrowCombo(panel);
    list->setGeometry(x + kCaptionWidth + 6, y, kListWidth, kRowHeight - 2);
    list->setEditable(false);
    list->hide();
    connect(list, &QComboBox::activated, this, [this, n](int index) {
      m_controller.FuseEdits.slot[static_cast<size_t>(n)].selected = index;
    });
    Captions[static_cast<size_t>(n)] = caption;
    Lists[static_cast<size_t>(n)] = list;
  }

  const int bottom = slotsHeight + 10;
  IDlabel = new QLabel("ID", panel);
  IDlabel->setGeometry(kMargin, bottom, 20, 24);
  IDlabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  IDedit = new FilteredEdit(panel);
  IDedit->setGeometry(kMargin + 26, bottom, 90, 24);
  IDedit->setKeyFilter([](char& key) { return IDeditKeyPress(key); });
  IDlabel->hide();
  IDedit->hide();
  connect(IDedit, &QLineEdit::textChanged, this, [this](const QString& text) { m_controller.Image.IdDigits = S(text); });

  const int buttonWidth = 80;
  int x = panelWidth - kMargin - 4 * buttonWidth - 3 * 6;
  auto addButton = [&](const char* text) {
    auto* b = new QPushButton(text, panel);
    b->setGeometry(x, bottom, buttonWidth, 26);
    x += buttonWidth + 6;
    return b;
  };
  DefButt = addButton("Default");
  OKButt = addButton("OK");
  CancelButt = addButton("Cancel");
  HelpButt = addButton("Help");
  OKButt->setDefault(true);

  connect(DefButt, &QPushButton::clicked, this, [this] {
    m_controller.Image.IdDigits = S(IDedit->text());
    m_controller.DefButtClick();
    syncFromModel();
  });
  connect(OKButt, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButt, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpButt, &QPushButton::clicked, this, [this] { m_controller.HelpButtonClick(5); });
}

void TFuseEditFM::syncFromModel() {
  const FuseSlots& fuse = m_controller.FuseEdits;
  for (int n = 1; n <= kSlots; ++n) {
    const auto i = static_cast<size_t>(n);
    const FuseSlot& s = fuse.slot[i];
    Captions[i]->setText(Q(s.caption));
    NarrowCombo* list = Lists[i];
    const QSignalBlocker block(list);
    if (m_shownEntries[i] != s.entries) {
      list->clear();
      for (const auto& e : s.entries) list->addItem(Q(e));
      m_shownEntries[i] = s.entries;
    }
    list->setCurrentIndex(s.selected >= 0 && s.selected < list->count() ? s.selected : -1);
    list->setVisible(s.visible);
  }
  IDlabel->setVisible(fuse.idVisible);
  IDedit->setVisible(fuse.idVisible);
  const QSignalBlocker block(IDedit);
  IDedit->setMaxLength(m_controller.Image.IdMaxLength);
  SetTextIfChanged(IDedit, m_controller.Image.IdDigits);
}

void TFuseEditFM::showEvent(QShowEvent* event) {
  syncFromModel();
  m_controller.FuseEditorActivate();
  syncFromModel();
  QDialog::showEvent(event);
}

void TFuseEditFM::done(int result) {
  // Every way of closing (OK, Cancel, Escape, the close box) passes here.
  m_controller.Image.IdDigits = S(IDedit->text());
  m_controller.FuseEditorClose();
  syncFromModel();
  QDialog::done(result);
}

#include "ui/fuseedit.h"

#include <QFrame>
#include <QResizeEvent>

#include <algorithm>
#include <QLabel>
#include <QPushButton>

#include "fuses/edit_keys.h"
#include "presenters/controller.h"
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
constexpr int kPanelWidth = 2 * kMargin + 2 * kColumnWidth + kColumnGap;
constexpr int kPanelHeight = kMargin + kRows * kRowHeight + 44;
}  // namespace

TFuseEditFM::TFuseEditFM(Controller& controller, QWidget* parent) : QDialog(parent), m_controller(controller) {
  setWindowTitle("FUSE Edit");
  setModal(true);

  // At least its own size; a larger dialog gives the lists the width.
  setMinimumSize(kPanelWidth + 8, kPanelHeight + 8);
  resize(minimumSize());

  auto* panel = new QFrame(this);
  m_panel = panel;
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);

  for (int n = 1; n <= kSlots; ++n) {
    auto* caption = new QLabel(panel);
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* list = new OptionCombo(panel);
    list->setEditable(false);
    list->hide();
    connect(list, &QComboBox::activated, this, [this, n](int index) {
      m_controller.fuses().selections().slot[static_cast<size_t>(n)].selected = index;
      showCurrentOption(n);
    });
    Captions[static_cast<size_t>(n)] = caption;
    Lists[static_cast<size_t>(n)] = list;
  }

  IDlabel = new QLabel("ID", panel);
  IDlabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  IDedit = new FilteredEdit(panel);
  IDedit->setKeyFilter([](char& key) { return IDeditKeyPress(key); });
  IDlabel->hide();
  IDedit->hide();
  connect(IDedit, &QLineEdit::textChanged, this, [this](const QString& text) { m_controller.image().IdDigits = S(text); });

  auto addButton = [&](const char* text) { return new QPushButton(text, panel); };
  DefButt = addButton("Default");
  OKButt = addButton("OK");
  CancelButt = addButton("Cancel");
  HelpButt = addButton("Help");
  OKButt->setDefault(true);

  connect(DefButt, &QPushButton::clicked, this, [this] {
    m_controller.image().IdDigits = S(IDedit->text());
    m_controller.fuses().DefButtClick();
    syncFromModel();
  });
  connect(OKButt, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButt, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpButt, &QPushButton::clicked, this, [this] { m_controller.menus().HelpButtonClick(5); });
  layoutSlots(size());
}

void TFuseEditFM::layoutSlots(QSize size) {
  // Extra room widens the two columns' lists alike; the rows keep their height.
  const int extra = std::max(0, size.width() - (kPanelWidth + 8));
  const int listWidth = kListWidth + extra / 2;
  const int columnWidth = kCaptionWidth + 6 + listWidth;
  const int panelWidth = 2 * kMargin + 2 * columnWidth + kColumnGap;
  const int panelHeight = std::max(kPanelHeight, size.height() - 8);
  m_panel->setGeometry(4, 4, panelWidth, panelHeight);
  for (int n = 1; n <= kSlots; ++n) {
    const int column = (n - 1) % 2;  // odd slots left, even right
    const int row = (n - 1) / 2;
    const int x = kMargin + column * (columnWidth + kColumnGap);
    const int y = kMargin + row * kRowHeight;
    Captions[static_cast<size_t>(n)]->setGeometry(x, y, kCaptionWidth, kRowHeight - 2);
    Lists[static_cast<size_t>(n)]->setGeometry(x + kCaptionWidth + 6, y, listWidth, kRowHeight - 2);
  }
  const int bottom = panelHeight - 44 + 10;
  IDlabel->setGeometry(kMargin, bottom, 20, 24);
  IDedit->setGeometry(kMargin + 26, bottom, 90, 24);
  const int buttonWidth = 80;
  int x = panelWidth - kMargin - 4 * buttonWidth - 3 * 6;
  for (QPushButton* b : {DefButt, OKButt, CancelButt, HelpButt}) {
    b->setGeometry(x, bottom, buttonWidth, 26);
    x += buttonWidth + 6;
  }
}

void TFuseEditFM::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (m_panel) layoutSlots(size());
}

void TFuseEditFM::showCurrentOption(int n) {
  OptionCombo* list = Lists[static_cast<size_t>(n)];
  const QString current = list->currentIndex() >= 0 ? list->currentText() : QString();
  list->setToolTip(current.isEmpty() ? QString() : OptionTip(current));
}

QString TFuseEditFM::OptionTip(const QString& entry) {
  const QString value = OptionCombo::OptionValue(entry);
  return OptionCombo::OptionName(entry) + (value.isEmpty() ? QString() : "\nValue: " + value);
}

void TFuseEditFM::syncFromModel() {
  const FuseSlots& fuse = m_controller.fuses().selections();
  for (int n = 1; n <= kSlots; ++n) {
    const auto i = static_cast<size_t>(n);
    const FuseSlot& s = fuse.slot[i];
    Captions[i]->setText(Q(s.caption));
    OptionCombo* list = Lists[i];
    const QSignalBlocker block(list);
    if (m_shownEntries[i] != s.entries) {
      list->clear();
      for (const auto& e : s.entries) {
        list->addItem(Q(e));
        list->setItemData(list->count() - 1, OptionTip(Q(e)), Qt::ToolTipRole);
      }
      m_shownEntries[i] = s.entries;
    }
    list->setCurrentIndex(s.selected >= 0 && s.selected < list->count() ? s.selected : -1);
    showCurrentOption(n);
    list->setVisible(s.visible);
  }
  IDlabel->setVisible(fuse.idVisible);
  IDedit->setVisible(fuse.idVisible);
  const QSignalBlocker block(IDedit);
  IDedit->setMaxLength(m_controller.image().IdMaxLength);
  SetTextIfChanged(IDedit, m_controller.image().IdDigits);
}

void TFuseEditFM::showEvent(QShowEvent* event) {
  syncFromModel();
  m_controller.fuses().FuseEditorActivate();
  syncFromModel();
  QDialog::showEvent(event);
}

void TFuseEditFM::done(int result) {
  // Every way of closing (OK, Cancel, Escape, the close box) passes here.
  m_controller.image().IdDigits = S(IDedit->text());
  m_controller.fuses().FuseEditorClose();
  syncFromModel();
  QDialog::done(result);
}

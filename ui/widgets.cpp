#include "ui/widgets.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QScrollBar>

#include <algorithm>

namespace burnwell::ui {

char KeyChar(const QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Backspace:
      return 8;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return 13;
    case Qt::Key_Escape:
      return 27;
    default:
      break;
  }
  if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return 0;
  const QString text = event->text();
  if (text.size() != 1) return 0;
  const char16_t c = text.at(0).unicode();
  if (c < 0x20 || c == 0x7F) return 0;
  // Characters outside ASCII are handed over as a character no filter accepts.
  return c < 0x7F ? static_cast<char>(c) : '\x7F';
}

QString LinesFromCr(const std::string& text) {
  QString s = Q(text);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

void SetTextIfChanged(QLineEdit* edit, const std::string& text) {
  const QString t = Q(text);
  if (edit->text() != t) edit->setText(t);
}

FilterValidator::FilterValidator(KeyFilter filter, QObject* parent) : QValidator(parent), m_filter(std::move(filter)) {}

QValidator::State FilterValidator::validate(QString& input, int& /*pos*/) const {
  QString out;
  out.reserve(input.size());
  for (const QChar qc : input) {
    const char16_t u = qc.unicode();
    char c = (u >= 0x20 && u < 0x7F) ? static_cast<char>(u) : '\x7F';
    if (!m_filter(c)) return Invalid;
    out.append(QLatin1Char(c));
  }
  input = out;
  return Acceptable;
}

FilteredEdit::FilteredEdit(QWidget* parent) : QLineEdit(parent) {}

void FilteredEdit::setKeyFilter(KeyFilter filter, bool beepOnDrop) {
  m_filter = std::move(filter);
  m_beep = beepOnDrop;
  setValidator(new FilterValidator(m_filter, this));
}

void FilteredEdit::keyPressEvent(QKeyEvent* event) {
  const char original = KeyChar(event);
  if (!m_filter || original == 0 || original == 27) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  char key = original;
  if (!m_filter(key)) {
    if (m_beep) QApplication::beep();
    event->accept();
    return;
  }
  if (key == original || original == 8 || original == 13) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  QKeyEvent rewritten(event->type(), event->key(), event->modifiers(), QString(QLatin1Char(key)),
                      event->isAutoRepeat(), static_cast<ushort>(event->count()));
  QLineEdit::keyPressEvent(&rewritten);
  event->setAccepted(rewritten.isAccepted());
}

QString OptionCombo::OptionName(const QString& entry) {
  const qsizetype gap = entry.indexOf(QStringLiteral("  "));
  return (gap < 0 ? entry : entry.left(gap)).trimmed();
}

QString OptionCombo::OptionValue(const QString& entry) {
  const qsizetype gap = entry.indexOf(QStringLiteral("  "));
  return gap < 0 ? QString() : entry.mid(gap).trimmed();
}

namespace {

constexpr int kItemPadding = 6;    // left and right inside an open list's row
constexpr int kValueGap = 24;      // between the longest name and the value column

// Draws an open list's row: the option's name on the left, its value right-aligned
// in the row, so that the values of all rows stand in one column.
class OptionDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QString entry = item.text;
    item.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
    const QRect text = option.rect.adjusted(kItemPadding, 0, -kItemPadding, 0);
    const QPalette::ColorRole role = (option.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;
    painter->save();
    painter->setFont(item.font);
    painter->setPen(option.palette.color(role));
    const QString value = OptionCombo::OptionValue(entry);
    const int valueWidth = value.isEmpty() ? 0 : item.fontMetrics.horizontalAdvance(value) + kValueGap;
    painter->drawText(text.adjusted(0, 0, -valueWidth, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      item.fontMetrics.elidedText(OptionCombo::OptionName(entry), Qt::ElideMiddle,
                                                  std::max(0, text.width() - valueWidth)));
    if (!value.isEmpty()) painter->drawText(text, Qt::AlignRight | Qt::AlignVCenter, value);
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const QString entry = index.data(Qt::DisplayRole).toString();
    const QString value = OptionCombo::OptionValue(entry);
    const QFontMetrics& m = option.fontMetrics;
    const int width = m.horizontalAdvance(OptionCombo::OptionName(entry)) +
                      (value.isEmpty() ? 0 : kValueGap + m.horizontalAdvance(value)) + 2 * kItemPadding;
    size.setWidth(width);
    return size;
  }
};

}  // namespace

OptionCombo::OptionCombo(QWidget* parent) : QComboBox(parent) { setItemDelegate(new OptionDelegate(this)); }

int OptionCombo::popupWidth() const {
  const QFontMetrics metrics(view()->font());
  int names = 0;
  int values = 0;
  for (int i = 0; i < count(); ++i) {
    names = std::max(names, metrics.horizontalAdvance(OptionName(itemText(i))));
    values = std::max(values, metrics.horizontalAdvance(OptionValue(itemText(i))));
  }
  // The row's padding and the view's frame, and a scroll bar, should the list need one.
  const int extra = 2 * kItemPadding + kValueGap + 8 + view()->verticalScrollBar()->sizeHint().width();
  return std::max(width(), names + values + extra);
}

void OptionCombo::showPopup() {
  QComboBox::showPopup();
  if (QWidget* popup = view()->window(); popup != window()) popup->resize(popupWidth(), popup->height());
}

int OptionCombo::textRoom() const {
  QStyleOptionComboBox option;
  initStyleOption(&option);
  return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this).width() - 2;
}

QString OptionCombo::shownText() const {
  if (currentIndex() < 0) return {};
  return fontMetrics().elidedText(OptionName(currentText()), Qt::ElideMiddle, std::max(0, textRoom()));
}

void OptionCombo::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  option.currentText = shownText();
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

// ---- ElidedLabel ----

void ElidedLabel::setFullText(const QString& text) {
  if (text == this->text()) return;
  setText(text);
  updateTip();
}

QString ElidedLabel::shownText() const {
  return fontMetrics().elidedText(text(), Qt::ElideMiddle, std::max(0, contentsRect().width() - 2 * margin() - 4));
}

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  drawFrame(&painter);
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
  painter.drawText(contentsRect().adjusted(margin() + 2, 0, -margin() - 2, 0), static_cast<int>(alignment()),
                   shownText());
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  updateTip();
}

void ElidedLabel::updateTip() { setToolTip(shownText() == text() ? QString() : text()); }

}  // namespace burnwell::ui

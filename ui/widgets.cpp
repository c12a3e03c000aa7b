#include "ui/widgets.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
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

int OptionCombo::popupWidth() const {
  const QFontMetrics metrics(view()->font());
  int widest = 0;
  // The whole entry: the name, then its value further right.
  for (int i = 0; i < count(); ++i) widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
  // The item's margins and a scroll bar, should the list need one.
  const int extra = 24 + view()->verticalScrollBar()->sizeHint().width();
  return std::max(width(), widest + extra);
}

void OptionCombo::showPopup() {
  QComboBox::showPopup();
  if (QWidget* popup = view()->window(); popup != window()) popup->resize(popupWidth(), popup->height());
}

}  // namespace burnwell::ui

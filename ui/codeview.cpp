#include "ui/codeview.h"

#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "presenters/view_state.h"

namespace burnwell::ui {

namespace {
const QColor kSilver(0xC0, 0xC0, 0xC0);
const QColor kGrey(0x80, 0x80, 0x80);
constexpr int kGutterLine = 42;  // white line; the grey one follows at 43
constexpr int kHeadingX = 56;
constexpr int kRestX = 48;
}  // namespace

CodeView::CodeView(const ViewState& view, QWidget* parent) : QWidget(parent), m_view(view) {
  m_font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  m_font.setPixelSize(12);
  m_font.setStyleHint(QFont::TypeWriter);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CodeView::drawText(QPainter& p, int x, int y, const QString& text, const QColor& fg, const QColor& bg) {
  // Opaque text: the cell background is filled first, so trailing blanks clear
  // the row. Each character sits in its own fixed cell so that the columns of
  // the dump line up whatever the font's advance.
  p.fillRect(QRect(x, y, static_cast<int>(text.size()) * kCharWidth, kRowPitch), bg);
  p.setPen(fg);
  for (int i = 0; i < text.size(); ++i) {
    if (text.at(i) == QLatin1Char(' ')) continue;
    p.drawText(QRect(x + i * kCharWidth, y, kCharWidth, kRowPitch), Qt::AlignCenter, QString(text.at(i)));
  }
}

void CodeView::paintEvent(QPaintEvent* /*event*/) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  const auto& lines = m_view.codeLines;
  if (lines.empty()) return;

  p.setFont(m_font);
  p.fillRect(QRect(0, 0, kGutterLine, height()), kSilver);
  p.setPen(Qt::white);
  p.drawLine(kGutterLine, 0, kGutterLine, height());
  p.setPen(kGrey);
  p.drawLine(kGutterLine + 1, 0, kGutterLine + 1, height());

  const int rows = std::max(kRows, m_view.codeRows);
  for (int i = 0; i < rows; ++i) {
    const long index = static_cast<long>(m_view.codeScrollPos) + i;
    QString line;
    if (index >= 0 && index < static_cast<long>(lines.size())) line = QString::fromStdString(lines[static_cast<size_t>(index)]);
    if (line.size() < kLineLength) line = line.leftJustified(kLineLength, QLatin1Char(' '));
    const int y = kRowPitch * i + 5;
    const bool heading = line.size() > 2 && (line.at(2) == QLatin1Char('M') || line.at(2) == QLatin1Char('P'));
    if (heading) {
      drawText(p, kHeadingX, y, line, Qt::red, Qt::white);
    } else {
      drawText(p, 0, y, QLatin1Char(' ') + line.left(5), Qt::black, kSilver);
      drawText(p, kRestX, y, line.mid(5), Qt::black, Qt::white);
    }
  }
}

int CodeView::RowsFor(int height) { return std::max(kRows, (height - 5) / kRowPitch); }

void CodeView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  emit rowsChanged(RowsFor(height()));
}

void CodeView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit doubleClicked();
}

}  // namespace burnwell::ui

#pragma once
// CodeImage: the hex dump of the main window, drawn from the view state's
// CodeViewLines at its scroll position, rows of 14 pixels: sixteen at the
// window's own size, as many as fit when it is larger.
#include <QWidget>

namespace burnwell {
struct ViewState;
}

namespace burnwell::ui {

class CodeView : public QWidget {
  Q_OBJECT
 public:
  CodeView(const ViewState& view, QWidget* parent = nullptr);

  static constexpr int kRows = 16;  // at the window's own size
  static constexpr int kRowPitch = 14;
  // The rows a view of `height` pixels shows (never fewer than kRows).
  static int RowsFor(int height);
  static constexpr int kCharWidth = 7;   // every character gets the same cell
  static constexpr int kLineLength = 57;

 signals:
  void doubleClicked();
  // The view was resized to show `rows` rows.
  void rowsChanged(int rows);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void drawText(QPainter& p, int x, int y, const QString& text, const QColor& fg, const QColor& bg);

  const ViewState& m_view;
  QFont m_font;
};

}  // namespace burnwell::ui

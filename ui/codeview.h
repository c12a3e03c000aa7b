#pragma once
// CodeImage: the hex dump of the main window, drawn from the view state's
// CodeViewLines at its scroll position, sixteen rows of 14 pixels.
#include <QWidget>

namespace burnwell {
struct ViewState;
}

namespace burnwell::ui {

class CodeView : public QWidget {
  Q_OBJECT
 public:
  CodeView(const ViewState& view, QWidget* parent = nullptr);

  static constexpr int kRows = 16;
  static constexpr int kRowPitch = 14;
  static constexpr int kCharWidth = 7;   // every character gets the same cell
  static constexpr int kLineLength = 57;

 signals:
  void doubleClicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void drawText(QPainter& p, int x, int y, const QString& text, const QColor& fg, const QColor& bg);

  const ViewState& m_view;
  QFont m_font;
};

}  // namespace burnwell::ui

#pragma once
// The help viewer: our own help document, opened at its contents or at the
// section of a dialog's context number.
#include <QWidget>

class QTextBrowser;

namespace burnwell::ui {

class HelpWindow : public QWidget {
  Q_OBJECT
 public:
  explicit HelpWindow(QWidget* parent = nullptr);

  void showContents();
  // Context numbers 1..7; any other number shows the contents.
  void showContext(int context);
  // A section by its anchor ("production").
  void showSection(const QString& anchor) { showAt(anchor); }
  // The anchor of a context number's section ("context-3").
  static QString anchorFor(int context);
  QTextBrowser* browser() const { return m_browser; }

 private:
  void showAt(const QString& anchor);
  QTextBrowser* m_browser;
};

}  // namespace burnwell::ui

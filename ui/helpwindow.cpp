#include "ui/helpwindow.h"

#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace burnwell::ui {

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle("Burnwell Help");
  resize(640, 560);
  m_browser = new QTextBrowser(this);
  m_browser->setOpenExternalLinks(false);
  m_browser->setSource(QUrl("qrc:/help/burnwell.html"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_browser);
}

QString HelpWindow::anchorFor(int context) {
  return context >= 1 && context <= 7 ? QString("context-%1").arg(context) : QString("contents");
}

void HelpWindow::showContents() { showAt("contents"); }

void HelpWindow::showContext(int context) { showAt(anchorFor(context)); }

void HelpWindow::showAt(const QString& anchor) {
  show();
  raise();
  activateWindow();
  m_browser->scrollToAnchor(anchor);
}

}  // namespace burnwell::ui

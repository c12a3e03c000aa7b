#include "ui/fly.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>

#include "presenters/controller.h"
#include "ui/widgets.h"

using namespace burnwell;
using namespace burnwell::ui;

TFlyForm::TFlyForm(Controller& controller, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_controller(controller) {
  setFixedSize(160, 38);

  ProgButt = new QPushButton("&Program", this);
  ProgButt->setToolTip("Program chip");
  ProgButt->setGeometry(2, 2, 77, 25);
  VerfButt = new QPushButton("&Verify", this);
  VerfButt->setToolTip("Verify chip");
  VerfButt->setGeometry(81, 2, 77, 25);
  StatusLabel = new QLabel(this);
  StatusLabel->setGeometry(2, 2, 156, 25);
  StatusLabel->setAlignment(Qt::AlignCenter);
  StatusLabel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  QFont small = StatusLabel->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  StatusLabel->setFont(small);
  StatusLabel->hide();
  CountLabel = new QLabel(this);
  CountLabel->setGeometry(2, 38, 156, 16);
  CountLabel->setAlignment(Qt::AlignCenter);
  CountLabel->setFont(small);
  CountLabel->hide();
  ProgressBar = new QProgressBar(this);
  ProgressBar->setGeometry(2, 29, 156, 7);
  ProgressBar->setTextVisible(false);

  connect(ProgButt, &QPushButton::clicked, this, [this] {
    m_controller.commands().ProgButtClick();
    emit commandRan();
  });
  connect(VerfButt, &QPushButton::clicked, this, [this] {
    m_controller.commands().VerfButtClick();
    emit commandRan();
  });
}

void TFlyForm::syncFromView() {
  const ViewState& v = m_controller.view();
  // The image checksum after the board model, as the main window shows it.
  const std::string& sum = v.checksumText;
  setWindowTitle(Q(sum.rfind("Checksum 0x", 0) == 0 ? v.flyCaption + "  " + sum.substr(9) : v.flyCaption));
  setToolTip(Q(sum));
  ProgButt->setVisible(v.flyButtonsVisible);
  VerfButt->setVisible(v.flyButtonsVisible);
  // The buttons run the main window's Program and Verify buttons, so they are
  // usable exactly when those are: never while an operation runs.
  const bool panel = v[Ctl::ButtonPanel].enabled;
  ProgButt->setEnabled(panel && v[Ctl::ProgButt].enabled);
  VerfButt->setEnabled(panel && v[Ctl::VerfButt].enabled);
  StatusLabel->setVisible(v.flyStatusVisible);
  StatusLabel->setText(Q(v.flyStatusText));
  // The counts of the Auto Program loop, below the bar while it runs.
  if (CountLabel->isVisible() != v.flyCountsVisible) setFixedSize(160, v.flyCountsVisible ? 56 : 38);
  CountLabel->setVisible(v.flyCountsVisible);
  CountLabel->setText(QString("Passed %1   Failed %2").arg(v.autoPassed).arg(v.autoFailed));
  // A maximum of 0 would turn the bar into a busy indicator.
  const int max = std::max(1, v.flyProgressMax);
  ProgressBar->setRange(0, max);
  ProgressBar->setValue(std::clamp(v.flyProgressPos, 0, max));
}

void TFlyForm::closeEvent(QCloseEvent* event) {
  // Hiding from the view (the main window coming back) does not pass here;
  // only the user's close does.
  m_controller.menus().FlyFormClose();
  event->accept();
  emit commandRan();
}

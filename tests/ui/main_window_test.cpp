// The main window: its shape, menu, buttons and their wiring to the
// Controller, the view sync, the code view's drawing and the Operator calls.
#include <fstream>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QWheelEvent>

#include "ui/codeview.h"
#include "ui/fly.h"
#include "ui/fuseedit.h"
#include "ui/helpwindow.h"
#include "ui/serport.h"
#include "ui/widgets.h"
#include "window_fixture.h"

namespace burnwell::testing {
namespace {

using MainWindow = WindowFixture;

// The window opens at its own size and never gets smaller; larger, the code
// view takes the room and shows more rows.
TEST_F(MainWindow, OpensAtItsClientAreaAndGrowsTheCodeView) {
  EXPECT_EQ(window->centralWidget()->size(), QSize(632, 384));
  EXPECT_EQ(window->centralWidget()->minimumSize(), QSize(632, 384));
  EXPECT_NE(window->minimumSize(), window->maximumSize());
  const Qt::WindowFlags flags = window->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
  EXPECT_TRUE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(window->CodeImage->size(), QSize(438, 231));
  EXPECT_EQ(window->SocketImage->size(), QSize(114, 266));
  EXPECT_EQ(window->ChipSelect->maxVisibleItems(), 9);
  EXPECT_FALSE(window->ChipSelect->isEditable());
}

// Caption (with its access key), shortcut and start state of every entry.
struct EntryCase {
  Ctl ctl;
  const char* caption;
  const char* shortcut;
  bool checked;
  bool enabled;
  bool visible;
};

TEST_F(MainWindow, MenuEntriesHaveTheirCaptionsShortcutsAndStartStates) {
  const EntryCase cases[] = {
      {Ctl::Load1, "&Load", "Ctrl+L", false, true, true},
      {Ctl::Save1, "&Save", "Ctrl+S", false, false, true},
      {Ctl::Merge1, "&Merge", "Ctrl+M", false, true, true},
      {Ctl::Refresh1, "&Refresh", "Ctrl+R", false, true, true},
      {Ctl::Clear1, "&Clear", "", false, true, true},
      {Ctl::Model0, "R210", "", false, true, true},
      {Ctl::Model1, "R340-S", "", true, true, true},
      {Ctl::Model2, "R340-T", "", false, true, true},
      {Ctl::Model3, "R450", "", false, true, true},
      {Ctl::Model4, "R560", "", false, true, true},
      {Ctl::Model5, "R670", "", false, true, true},
      {Ctl::Positive1, "&Positive", "", true, true, true},
      {Ctl::Negative1, "&Negative", "", false, true, true},
      {Ctl::Port1, "&Port", "", false, true, true},
      {Ctl::SerialOff1, "Turn Serial &Off", "Ctrl+O", false, true, true},
      {Ctl::MplabStart1, "&Start", "", false, true, true},
      {Ctl::MplabPath1, "&Path", "", false, true, true},
      {Ctl::Exit1, "E&xit", "", false, true, true},
      {Ctl::DevList1, "Dev List", "", false, false, false},  // hidden entries cannot run
      {Ctl::Program1, "&Program", "F9", false, true, true},
      {Ctl::Read1, "&Read", "F10", false, false, true},
      {Ctl::Verify1, "&Verify", "F11", false, false, true},
      {Ctl::Blank1, "&Blank", "F12", false, true, true},
      {Ctl::Oscal1, "&OSCAL", "F5", false, false, true},
      {Ctl::Cancel1, "&Cancel", "", false, true, true},
      {Ctl::DebugRead1, "&Read", "", false, false, true},
      {Ctl::DebugWrite1, "&Write", "", false, false, true},
      {Ctl::Reset1, "Rese&t Programmer", "Ctrl+X", false, true, true},
      {Ctl::EditHEXCode1, "Edit HE&X Code", "Ctrl+H", false, true, true},
      {Ctl::Edit1, "&Edit Chip List", "", false, true, true},
      {Ctl::FuseValue1, "&Fuse Value", "", false, true, true},
      {Ctl::CalibrationWords1, "Calibration &Word(s)", "", false, true, true},
      {Ctl::ReadChipID1, "Read Chip &Info", "", false, true, true},
      {Ctl::IgnoreBlankCheck1, "Ignore &Blank Check", "", false, true, true},
      {Ctl::FlyWindow1, "Fl&y Window", "Ctrl+F", false, false, true},
      {Ctl::AutoUpdateFiles1, "&Auto Update Files", "", true, true, true},
      {Ctl::ICSPMode1, "I&CSP Mode", "", false, true, true},
      {Ctl::AutoProgram, "Auto &Program", "", false, true, true},
      {Ctl::CalMessagePrompt1, "&Message Prompt", "", true, true, true},
      {Ctl::CalInsertOriginal1, "Insert &Original Into File", "", false, true, true},
      {Ctl::CalUseFile1, "&Use File", "", false, true, true},
      {Ctl::EepLineMode, "EEPROM Override", "", false, true, true},
      {Ctl::Contents1, "&Contents", "", false, true, true},
      {Ctl::About1, "&About", "", false, true, true},
      {Ctl::Version1, "&Protocol", "", false, true, true},
  };
  for (const auto& e : cases) {
    SCOPED_TRACE(e.caption);
    QAction* a = window->action(e.ctl);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(), QString::fromUtf8(e.caption));
    EXPECT_EQ(a->shortcut(), QKeySequence(e.shortcut));
    EXPECT_EQ(a->isChecked(), e.checked);
    EXPECT_EQ(a->isEnabled(), e.enabled);
    EXPECT_EQ(a->isVisible(), e.visible);
  }
}

TEST_F(MainWindow, MenusAndSubmenusHaveTheirCaptions) {
  QStringList top;
  for (QAction* a : window->menuBar()->actions()) top << a->text();
  EXPECT_EQ(top, QStringList({"&File", "&Programmer", "&Options", "&Help"}));

  QStringList submenus;
  for (Ctl m : {Ctl::MenuFile, Ctl::MenuProgrammer, Ctl::MenuOptions})
    for (QAction* a : window->topMenu(m)->actions())
      if (a->menu()) {
        submenus << a->text();
        for (QAction* inner : a->menu()->actions())
          if (inner->menu()) submenus << inner->text();
      }
  EXPECT_EQ(submenus, QStringList({"Progr&ammer", "Reset Polarity", "Recent &Files", QString::fromUtf8("MPLA&B\u00AE"),
                                   "&Debug Vector", "Cal Program &Options"}));
}

TEST_F(MainWindow, ButtonsHaveCaptionsHintsAndTabOrder) {
  const struct {
    Ctl ctl;
    const char* caption;
    const char* hint;
  } buttons[] = {
      {Ctl::LoadButt, "&Load", "Load a file"},         {Ctl::MergeButt, "Merge", "Merge HEX files"},
      {Ctl::RefreshButt, "Refresh", "Reload HEX Files"}, {Ctl::SaveButt, "&Save", "Save a file"},
      {Ctl::ProgButt, "&Program", "Program chip"},     {Ctl::VerfButt, "&Verify", "Verify chip"},
      {Ctl::OscalButt, "&CALIB", "Set/Read OSCAL"},    {Ctl::ReadButt, "&Read", "Read chip"},
      {Ctl::BlankButt, "&Blank", "Blank test chip"},   {Ctl::FuseButt, "Fuses", ""},
  };
  QPushButton* previous = nullptr;
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.caption);
    QPushButton* button = window->button(b.ctl);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), b.caption);
    EXPECT_EQ(button->toolTip(), b.hint);
    EXPECT_FALSE(button->icon().isNull());
    if (previous) {
      // The next widget that takes the focus by Tab is this button.
      QWidget* next = previous->nextInFocusChain();
      while (next && next != button && !(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
      EXPECT_EQ(next, button);
    }
    previous = button;
  }
  EXPECT_EQ(window->CanButt->text(), "&Cancel");
}

TEST_F(MainWindow, ShowsTheStartStateOfTheView) {
  EXPECT_EQ(window->StatusLabel->text(), "Ready");
  EXPECT_EQ(window->ComLabel->text(), "COM x");
  EXPECT_TRUE(window->ComLabel->toolTip().isEmpty());
  EXPECT_EQ(window->ICSPLabel->toolTip(), "Serial counter disabled");
  EXPECT_EQ(window->AutoLabel->toolTip(), "Serial counter disabled");
  EXPECT_EQ(window->CodeImage->toolTip(), "Double click to edit");
  EXPECT_EQ(window->CodeScroll->maximum(), 0);
  EXPECT_EQ(window->ChipSelect->currentIndex(), -1);
  ASSERT_NE(window->SocketImage->pixmap().isNull(), true);
  EXPECT_EQ(window->SocketImage->pixmap().size(), QSize(114, 266));
}

TEST_F(MainWindow, FollowsTheViewWhenTheControllerReportsAChange) {
  ViewState& v = c().view();
  v.statusText = "Reading ROM...";
  v.progressMax = 200;
  v.progressPos = 50;
  v.comLabel = "COM 3";
  v.comHint = true;
  v.caption = "USB R340-S v201106  <a.hex>";
  v.chipEntries = {"12F675", "16F84A", "18F452"};
  v.chipIndex = 1;
  v.recentCaptions = {" a&b.hex", "", "", ""};
  v.serialOffCaption = "Turn Serial &On";
  v[Ctl::MenuFile].enabled = false;
  v[Ctl::ButtonPanel].enabled = false;
  window->ViewChanged(kAreaAll);

  EXPECT_EQ(window->StatusLabel->text(), "Reading ROM...");
  EXPECT_EQ(window->ProgressBar1->maximum(), 200);
  EXPECT_EQ(window->ProgressBar1->value(), 50);
  EXPECT_EQ(window->ComLabel->text(), "COM 3");
  EXPECT_EQ(window->ComLabel->toolTip(), "Double click to change port");
  EXPECT_EQ(window->windowTitle(), "USB R340-S v201106  <a.hex>");
  EXPECT_EQ(window->ChipSelect->count(), 3);
  EXPECT_EQ(window->ChipSelect->currentText(), "16F84A");
  EXPECT_EQ(window->action(Ctl::RecentFile1)->text(), " a&&b.hex");  // shown literally, not as an access key
  EXPECT_EQ(window->action(Ctl::SerialOff1)->text(), "Turn Serial &On");
  // A disabled menu disables its entries too, so their shortcuts stay quiet.
  EXPECT_FALSE(window->topMenu(Ctl::MenuFile)->menuAction()->isEnabled());
  EXPECT_FALSE(window->action(Ctl::Load1)->isEnabled());
  EXPECT_FALSE(window->action(Ctl::Positive1)->isEnabled());
  EXPECT_FALSE(window->ButtonPanel->isEnabled());
  EXPECT_FALSE(window->button(Ctl::LoadButt)->isEnabledTo(window.get()));
  EXPECT_TRUE(window->CanButt->isEnabledTo(window.get()));
}

TEST_F(MainWindow, ProgressMaximumZeroIsNotABusyIndicator) {
  c().view().progressMax = 0;
  c().view().progressPos = 0;
  window->ViewChanged(kAreaProgress);
  EXPECT_GT(window->ProgressBar1->maximum(), window->ProgressBar1->minimum());
}

TEST_F(MainWindow, CheckMarksAreTheControllersNotQts) {
  // Qt flips a checkable entry when it is triggered; the re-sync puts back
  // what the Controller decided.
  QAction* model1 = window->action(Ctl::Model1);
  model1->trigger();  // already checked: the entry does nothing at all
  EXPECT_TRUE(model1->isChecked());

  QAction* autoUpdate = window->action(Ctl::AutoUpdateFiles1);
  autoUpdate->trigger();
  EXPECT_FALSE(c().app().AutoUpdateFiles);
  EXPECT_FALSE(autoUpdate->isChecked());
  autoUpdate->trigger();
  EXPECT_TRUE(autoUpdate->isChecked());

  ModalAnswerer answers;
  answers.box(QMessageBox::Ok);  // "Please select a processor"
  window->action(Ctl::ICSPMode1)->trigger();
  EXPECT_FALSE(window->action(Ctl::ICSPMode1)->isChecked());
  ASSERT_EQ(answers.boxes.size(), 1u);
  EXPECT_EQ(answers.boxes[0].text, "Please select a processor");
}

TEST_F(MainWindow, MenuEntriesAndButtonsRunTheirCommands) {
  ModalAnswerer answers;
  // The chip guard in front of Program, reached by the F9 entry and the button.
  answers.box(QMessageBox::Ok);
  answers.box(QMessageBox::Ok);
  window->action(Ctl::Program1)->trigger();
  window->button(Ctl::ProgButt)->click();
  ASSERT_EQ(answers.boxes.size(), 2u);
  for (const auto& b : answers.boxes) {
    EXPECT_EQ(b.text, "Please select a processor");
    EXPECT_EQ(b.icon, QMessageBox::Information);
  }
  // Edit HEX Code with nothing loaded.
  answers.box(QMessageBox::Ok);
  window->action(Ctl::EditHEXCode1)->trigger();
  ASSERT_EQ(answers.boxes.size(), 3u);
  EXPECT_EQ(answers.boxes[2].text, "Nothing to edit");
  EXPECT_TRUE(answers.unexpected.empty());
}

TEST_F(MainWindow, AboutBoxShowsCarriageReturnsAsLineBreaks) {
  ModalAnswerer answers;
  answers.box(QMessageBox::Ok);
  window->action(Ctl::About1)->trigger();
  ASSERT_EQ(answers.boxes.size(), 1u);
  const SeenBox& box = answers.boxes[0];
  EXPECT_EQ(box.title, "Burnwell");
  EXPECT_TRUE(box.text.startsWith("USB R340-S PICMicro Programmer\n\nv201106 \n\nProtocol: P018\n"))
      << box.text.toStdString();
  EXPECT_FALSE(box.text.contains('\r'));
  EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

TEST_F(MainWindow, MessageBoxesShowKindButtonsAndReturnTheAnswer) {
  const struct {
    MsgKind kind;
    MsgButtons buttons;
    QMessageBox::StandardButton press;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons shown;
    MsgAnswer answer;
  } cases[] = {
      {MsgKind::Error, MsgButtons::Ok, QMessageBox::Ok, QMessageBox::Critical, QMessageBox::Ok, MsgAnswer::Ok},
      {MsgKind::Information, MsgButtons::Ok, QMessageBox::Ok, QMessageBox::Information, QMessageBox::Ok, MsgAnswer::Ok},
      {MsgKind::Confirmation, MsgButtons::YesNo, QMessageBox::No, QMessageBox::Question,
       QMessageBox::Yes | QMessageBox::No, MsgAnswer::No},
      {MsgKind::Confirmation, MsgButtons::YesNoCancel, QMessageBox::Cancel, QMessageBox::Question,
       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, MsgAnswer::Cancel},
      {MsgKind::Information, MsgButtons::YesNoCancel, QMessageBox::Yes, QMessageBox::Information,
       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, MsgAnswer::Yes},
  };
  for (const auto& k : cases) {
    ModalAnswerer answers;
    answers.box(k.press);
    const MsgAnswer got = window->Message(k.kind, k.buttons, "Data file has changed.\r\rDo you wish to save it?");
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(got, k.answer);
    EXPECT_EQ(answers.boxes[0].icon, k.icon);
    EXPECT_EQ(answers.boxes[0].buttons, k.shown);
    EXPECT_EQ(answers.boxes[0].text, "Data file has changed.\n\nDo you wish to save it?");
  }
}

TEST_F(MainWindow, PortThatFailsToOpenGivesItsDiagnosisAsTheBoxDetails) {
  link.openablePorts = {1};
  std::vector<int> asked;
  c().ports().SetDiagnosis([&](int port) {
    asked.push_back(port);
    return "Port " + std::to_string(port) + ": /dev/ttyUSB4, denied\nFix: sudo usermod -aG dialout alice";
  });
  ModalAnswerer answers;
  answers.box(QMessageBox::Ok);
  EXPECT_FALSE(c().ports().ActivateSerialPort(5));
  ASSERT_EQ(answers.boxes.size(), 1u);
  EXPECT_EQ(answers.boxes[0].text, "There appears to be a problem accessing the COM Port");
  EXPECT_EQ(answers.boxes[0].icon, QMessageBox::Critical);
  EXPECT_EQ(answers.boxes[0].details.toStdString(), "Port 5: /dev/ttyUSB4, denied\nFix: sudo usermod -aG dialout alice\n\n" +
                                                        std::string(PortPresenter::kVirtualBoardHint));
  EXPECT_EQ(asked, std::vector<int>{5});
  EXPECT_EQ(window->ComLabel->text(), "COM x");

  // Without a diagnosis the box has no details; other boxes never have any.
  c().ports().SetDiagnosis(nullptr);
  answers.box(QMessageBox::Ok);
  answers.box(QMessageBox::Ok);
  EXPECT_FALSE(c().ports().ActivateSerialPort(0));
  window->Message(MsgKind::Error, MsgButtons::Ok, "Invalid port value");
  ASSERT_EQ(answers.boxes.size(), 3u);
  EXPECT_EQ(answers.boxes[1].details, "");
  EXPECT_EQ(answers.boxes[2].details, "");
}

TEST_F(MainWindow, MessageTextIsNotTakenForMarkup) {
  ModalAnswerer answers;
  answers.box(QMessageBox::Ok);
  window->Message(MsgKind::Error, MsgButtons::Ok, "<b>file</b>");
  ASSERT_EQ(answers.boxes.size(), 1u);
  EXPECT_EQ(answers.boxes[0].text, "<b>file</b>");
}

TEST_F(MainWindow, ComLabelDoubleClickOpensThePortDialog) {
  c().view().comLabel = "COM 1";
  window->ViewChanged(kAreaLabels);
  ModalAnswerer answers;
  QString shownText;
  answers.then([&](QWidget* w) {
    auto* port = qobject_cast<TPortFm*>(w);
    ASSERT_NE(port, nullptr);
    shownText = port->PortEdit->text();
    port->reject();
  });
  QTest::mouseDClick(window->ComLabel, Qt::LeftButton);
  EXPECT_TRUE(answers.done());
  EXPECT_EQ(shownText, "1");
}

TEST_F(MainWindow, ScrollBarAndWheelMoveTheCodeView) {
  c().view().codeLines.assign(40, "0000: 3FFF 3FFF 3FFF 3FFF 3FFF 3FFF 3FFF 3FFF    ........");
  c().view().codeScrollMax = 24;
  window->ViewChanged(kAreaCodeView);
  EXPECT_EQ(window->CodeScroll->maximum(), 24);

  window->CodeScroll->setValue(5);  // as a user drag does
  EXPECT_EQ(c().view().codeScrollPos, 5);

  auto wheel = [&](int delta) {
    QWheelEvent e(QPointF(10, 10), window->CodeImage->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, delta),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window->CodeImage, &e);
  };
  wheel(-120);  // without the scroll bar's focus the wheel does nothing
  EXPECT_EQ(c().view().codeScrollPos, 5);

  QFocusEvent in(QEvent::FocusIn);
  QApplication::sendEvent(window->CodeScroll, &in);
  EXPECT_TRUE(c().app().CodeScrollFocused);
  wheel(-120);
  EXPECT_EQ(c().view().codeScrollPos, 6);
  EXPECT_EQ(window->CodeScroll->value(), 6);
  wheel(60);  // half a notch: nothing yet
  EXPECT_EQ(c().view().codeScrollPos, 6);
  wheel(60);
  EXPECT_EQ(c().view().codeScrollPos, 5);

  // The dialogs keep their own wheel.
  QWheelEvent inDialog(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
  QApplication::sendEvent(window->FuseEditFM, &inDialog);
  EXPECT_EQ(c().view().codeScrollPos, 5);

  QFocusEvent out(QEvent::FocusOut);
  QApplication::sendEvent(window->CodeScroll, &out);
  EXPECT_FALSE(c().app().CodeScrollFocused);
}

// ---- The code view's drawing ----

QImage DrawCodeView(TProjFm& w) {
  QImage image(w.CodeImage->size(), QImage::Format_RGB32);
  image.fill(Qt::black);
  w.CodeImage->render(&image);
  return image;
}

bool RowHas(const QImage& image, int y0, int x0, int x1, QRgb colour) {
  for (int y = y0; y < y0 + 14; ++y)
    for (int x = x0; x < x1; ++x)
      if (image.pixel(x, y) == colour) return true;
  return false;
}

TEST_F(MainWindow, CodeViewDrawsGutterHeadingsAndBlankRows) {
  c().view().codeLines = {"ROM DATA", "0000: 3FFF 3FFF 2834 0000 3FFF 3FFF 3FFF 3FFF    ..4....."};
  window->ViewChanged(kAreaCodeView);
  const QImage img = DrawCodeView(*window);
  const QRgb white = qRgb(255, 255, 255), grey = qRgb(0x80, 0x80, 0x80), silver = qRgb(0xC0, 0xC0, 0xC0);

  for (int y : {0, 100, 230}) {
    EXPECT_EQ(img.pixel(42, y), white) << y;
    EXPECT_EQ(img.pixel(43, y), grey) << y;
  }
  // Row 0, the heading: red text from x = 56 on white; the gutter stays silver.
  EXPECT_TRUE(RowHas(img, 5, 56, 200, qRgb(255, 0, 0)));
  EXPECT_FALSE(RowHas(img, 5, 0, 56, qRgb(255, 0, 0)));
  EXPECT_EQ(img.pixel(5, 5 + 7), silver);
  // Row 1: the label in black on silver, the rest in black on white.
  const int y1 = 14 + 5;
  EXPECT_TRUE(RowHas(img, y1, 0, 42, qRgb(0, 0, 0)));
  EXPECT_TRUE(RowHas(img, y1, 48, 420, qRgb(0, 0, 0)));
  EXPECT_EQ(img.pixel(47, y1 + 7), white);
  // Rows past the end are blank: silver gutter, white rest.
  for (int row = 2; row < 16; ++row) {
    const int y = 14 * row + 5;
    EXPECT_FALSE(RowHas(img, y, 0, 42, qRgb(0, 0, 0))) << row;
    EXPECT_FALSE(RowHas(img, y, 48, 438, qRgb(0, 0, 0))) << row;
  }
}

TEST_F(MainWindow, CodeViewStartsFromTheScrollPosition) {
  std::vector<std::string> lines;
  for (int i = 0; i < 30; ++i) lines.push_back(i == 20 ? "EEPROM DATA" : "0000: 3FFF 3FFF 3FFF 3FFF 3FFF 3FFF 3FFF 3FFF    ........");
  c().view().codeLines = lines;
  c().view().codeScrollMax = 14;
  c().view().codeScrollPos = 12;
  window->ViewChanged(kAreaCodeView);
  const QImage img = DrawCodeView(*window);
  // Line 20 is row 8 now, drawn as a heading.
  EXPECT_TRUE(RowHas(img, 14 * 8 + 5, 56, 300, qRgb(255, 0, 0)));
  EXPECT_FALSE(RowHas(img, 14 * 7 + 5, 56, 300, qRgb(255, 0, 0)));
}

TEST_F(MainWindow, EmptyCodeViewIsPlainWhite) {
  const QImage img = DrawCodeView(*window);
  for (int x : {0, 42, 43, 200, 437})
    for (int y : {0, 50, 230}) EXPECT_EQ(img.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
}

// ---- Pictures, help and the other Operator calls ----

TEST_F(MainWindow, SocketPicturesAreAllThereAtTheirSize) {
  for (const char* name : {"sockets", "pin811", "pin813", "pin18", "pin28n", "pin28w", "pin40", "pin1411", "pin1413",
                           "icsp", "icsp128", "icsp182"}) {
    SCOPED_TRACE(name);
    c().view().socketPicture = name;
    window->ViewChanged(kAreaSocket);
    const QPixmap p = window->SocketImage->pixmap();
    ASSERT_FALSE(p.isNull());
    EXPECT_EQ(p.size(), QSize(114, 266));
  }
  EXPECT_FALSE(QIcon(":/Proj").isNull());
}

TEST(SocketPictures, MarkTheSocketPinThatTakesPinOne) {
  // The socket's rows lie 11 pixels apart from y = 34; the pin that takes the
  // chip's pin 1 is marked in yellow at the left edge, and only that one.
  const struct {
    const char* name;
    int pin;
  } cases[] = {{"pin811", 11}, {"pin1411", 11}, {"pin813", 13}, {"pin1413", 13},
               {"pin18", 2},   {"pin28n", 1},   {"pin28w", 1},  {"pin40", 1}};
  const QRgb yellow = qRgb(255, 220, 0);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const QImage image = QImage(QString(":/sockets/%1.png").arg(k.name)).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(image.size(), QSize(114, 266));
    std::vector<int> marked;
    for (int pin = 1; pin <= 20; ++pin)
      if (image.pixel(2, 34 + 11 * (pin - 1)) == yellow) marked.push_back(pin);
    EXPECT_EQ(marked, std::vector<int>{k.pin});
  }
  const QImage empty = QImage(":/sockets/sockets.png").convertToFormat(QImage::Format_RGB32);
  for (int pin = 1; pin <= 20; ++pin) EXPECT_NE(empty.pixel(2, 34 + 11 * (pin - 1)), yellow) << pin;
}

TEST_F(MainWindow, HelpOpensAtContentsOrAContextAndQuits) {
  QFile doc(":/help/burnwell.html");
  ASSERT_TRUE(doc.open(QIODevice::ReadOnly));
  const QString html = QString::fromUtf8(doc.readAll());
  for (int k = 1; k <= 7; ++k) EXPECT_TRUE(html.contains(QString("name=\"context-%1\"").arg(k))) << k;
  EXPECT_TRUE(html.contains("name=\"contents\""));

  window->Help(HelpCommand::Context, 3);
  ui::HelpWindow* help = window->helpWindow();
  EXPECT_TRUE(help->isVisible());
  EXPECT_FALSE(help->browser()->toPlainText().isEmpty());
  EXPECT_EQ(ui::HelpWindow::anchorFor(3), "context-3");
  EXPECT_EQ(ui::HelpWindow::anchorFor(9), "contents");
  window->Help(HelpCommand::Quit, 0);
  EXPECT_FALSE(help->isVisible());

  window->action(Ctl::Contents1)->trigger();  // idle: opens the contents
  EXPECT_TRUE(help->isVisible());
}

TEST(FileDialogFilters, BecomeQtNameFilters) {
  const struct {
    const char* in;
    QStringList out;
  } cases[] = {
      {"Hex Files|*.hex", {"Hex Files (*.hex)"}},
      {"Hex Files|*.hex|All Files|*.*", {"Hex Files (*.hex)", "All Files (*)"}},
      {"Object|*.obj;*.hex", {"Object (*.obj *.hex)"}},
      {"", {}},
      {"Dangling", {}},
  };
  for (const auto& k : cases) EXPECT_EQ(TProjFm::NameFilters(k.in), k.out) << k.in;
}

TEST_F(MainWindow, FlyWindowStandsInForTheMainWindow) {
  window->show();
  window->action(Ctl::FlyWindow1)->setEnabled(true);
  window->action(Ctl::FlyWindow1)->trigger();
  EXPECT_TRUE(window->FlyForm->isVisible());
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->FlyForm->size(), QSize(160, 38));
  EXPECT_TRUE(window->FlyForm->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(window->FlyForm->ProgButt->text(), "&Program");
  EXPECT_EQ(window->FlyForm->ProgButt->toolTip(), "Program chip");
  EXPECT_EQ(window->FlyForm->VerfButt->toolTip(), "Verify chip");

  // Auto Program: the status label takes the buttons' place.
  c().view().flyButtonsVisible = false;
  c().view().flyStatusVisible = true;
  c().view().flyStatusText = "Waiting for chip insertion...";
  window->ViewChanged(kAreaFly);
  EXPECT_FALSE(window->FlyForm->ProgButt->isVisible());
  EXPECT_TRUE(window->FlyForm->StatusLabel->isVisible());
  EXPECT_EQ(window->FlyForm->StatusLabel->text(), "Waiting for chip insertion...");

  window->FlyForm->close();  // the user closes it: the main window comes back
  EXPECT_FALSE(window->FlyForm->isVisible());
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(c().view().flyShown);
}

TEST_F(MainWindow, FlyButtonsFollowTheBusyState) {
  c().view()[Ctl::ButtonPanel].enabled = false;
  window->ViewChanged(kAreaCommands);
  EXPECT_FALSE(window->FlyForm->ProgButt->isEnabled());
  EXPECT_FALSE(window->FlyForm->VerfButt->isEnabled());
  c().view()[Ctl::ButtonPanel].enabled = true;
  c().view()[Ctl::VerfButt].enabled = true;
  window->ViewChanged(kAreaCommands);
  EXPECT_TRUE(window->FlyForm->ProgButt->isEnabled());
  EXPECT_TRUE(window->FlyForm->VerfButt->isEnabled());
}

TEST_F(MainWindow, ClosingAsksTheControllerFirst) {
  window->show();
  QSignalSpy closed(window.get(), &TProjFm::mainWindowClosed);
  c().image().RomWords.assign(8, 0x3FFF);
  c().image().DataChanged = true;
  {
    ModalAnswerer answers;
    answers.box(QMessageBox::Cancel);  // the save question
    EXPECT_FALSE(window->close());
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_TRUE(answers.boxes[0].text.startsWith("Data file has changed."));
  }
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(closed.count(), 0);

  c().image().DataChanged = false;
  EXPECT_TRUE(window->close());
  EXPECT_EQ(closed.count(), 1);
  EXPECT_FALSE(window->isVisible());
}

// Options > Log Serial Traffic...: every send and receive event of the board
// goes to the chosen file until the entry is used again.
TEST_F(MainWindow, LogSerialTrafficTracesTheBoardExchangeIntoTheChosenFile) {
  const std::string path = dir.path().toStdString() + "/trace.txt";
  window->ChooseTraceFile = [&] { return path; };
  window->LogSerialTrafficClick();
  ASSERT_TRUE(window->serialTraceOn());
  c().app().StartupPending = false;
  link.SetActive(true);
  {
    ModalAnswerer answers;
    answers.box(QMessageBox::Ok);  // the protocol's verdict
    c().commands().Version1Click();
    link.Receive("PP018");
    // The box is window-modal: the window's own event loop runs it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !answers.boxes.empty(); }, 5000));
    ASSERT_EQ(answers.boxes.size(), 1u);
  }
  link.Receive("Q");
  EXPECT_FALSE(c().OperationRunning());
  window->LogSerialTrafficClick();
  EXPECT_FALSE(window->serialTraceOn());

  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[0].find("TX 50 15"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("RX 50 50 30 31 38 [ProtocolQuery]"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("TX 01"), std::string::npos) << lines[2];
  EXPECT_NE(lines[3].find("RX 51 [Leaving]"), std::string::npos) << lines[3];

  // A trace that cannot be created is said and not started.
  window->ChooseTraceFile = [&] { return dir.path().toStdString() + "/missing/trace.txt"; };
  {
    ModalAnswerer answers;
    answers.box(QMessageBox::Ok);
    window->LogSerialTrafficClick();
    EXPECT_EQ(answers.boxes.size(), 1u);
  }
  EXPECT_FALSE(window->serialTraceOn());
}

}  // namespace
}  // namespace burnwell::testing

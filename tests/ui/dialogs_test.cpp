// The dialogs: bound to their models, keys through the core's filters, and
// their buttons and closing forwarded to the Controller.
#include <QAbstractItemView>
#include <QComboBox>
#include <QFrame>
#include <QImage>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <unistd.h>

#include <map>

#include "image/code_edit.h"
#include "serial/port_doctor.h"
#include "tests/support/fake_device_tree.h"
#include "tests/support/temp_dir.h"
#include "ui/codeedit.h"
#include "ui/debug.h"
#include "ui/edit.h"
#include "ui/eraser.h"
#include "ui/fuseedit.h"
#include "ui/fusesee.h"
#include "ui/helpwindow.h"
#include "ui/osc.h"
#include "ui/serport.h"
#include "ui/widgets.h"
#include "window_fixture.h"

namespace burnwell::testing {
namespace {

using Dialogs = WindowFixture;

// Types `keys` into `edit` one key at a time.
void Type(QWidget* edit, const QString& keys) {
  for (QChar k : keys) QTest::keyClicks(edit, QString(k));
}

TEST_F(Dialogs, PortEditTakesOneDigitAndNamesItsDevice) {
  TPortFm* port = window->PortFm;
  EXPECT_EQ(port->windowTitle(), "Serial Port Change");
  c().ports().dialog().text.clear();
  port->syncFromModel();
  Type(port->PortEdit, "a-5");
  EXPECT_EQ(port->PortEdit->text(), "5");
  EXPECT_EQ(c().ports().dialog().text, "5");
  Type(port->PortEdit, "7");  // one character at most
  EXPECT_EQ(port->PortEdit->text(), "5");
  EXPECT_TRUE(port->DeviceLabel->text().contains("fake5")) << port->DeviceLabel->text().toStdString();
  QTest::keyClick(port->PortEdit, Qt::Key_Backspace);
  EXPECT_EQ(c().ports().dialog().text, "");
}

// The virtual board is offered in the list and by the key V; picking its row enters V.
TEST_F(Dialogs, PortDialogOffersTheVirtualBoard) {
  TPortFm* port = window->PortFm;
  c().ports().dialog().text = "1";
  ModalAnswerer answers;
  answers.then([&](QWidget* w) {
    ASSERT_EQ(w, port);
    QTreeWidgetItem* virtualRow = nullptr;
    for (int r = 0; r < port->PortList->topLevelItemCount(); ++r)
      if (port->PortList->topLevelItem(r)->text(0) == "V") virtualRow = port->PortList->topLevelItem(r);
    ASSERT_NE(virtualRow, nullptr);
    const QRect rect = port->PortList->visualItemRect(virtualRow);
    QTest::mouseClick(port->PortList->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(port->PortEdit->text(), "V");
    EXPECT_TRUE(port->DeviceLabel->text().contains("virtual board")) << port->DeviceLabel->text().toStdString();
    port->PortEdit->clear();
    Type(port->PortEdit, "v");
    EXPECT_EQ(port->PortEdit->text(), "V");
    port->OKButt->click();
  });
  EXPECT_TRUE(window->ShowPortDialog());
  EXPECT_EQ(c().ports().dialog().text, "V");
}

TEST_F(Dialogs, PortDialogListsTheDevicesBesideTheNumbers) {
  // A made-up machine: an adapter as port 1, a board the user may not open
  // as port 2, the virtual board as port 4, and a device without a number.
  TempDir machine;
  FakeDeviceTree tree(machine.str());
  tree.file("/etc/group", "dialout:x:" + std::to_string(FakeDeviceTree::gid()) + ":\n");
  std::filesystem::create_directories(tree.at("/proc"));
  tree.usbSerial("ttyUSB0", tree.usbDevice("1-1", "0403", "6001", "FTDI", "FT232R USB UART", "A1"));
  tree.acm("ttyACM1", tree.usbDevice("1-2", "2341", "0043", "Arduino", "Uno", ""));
  ::chmod(tree.at("/dev/ttyACM1").c_str(), 0660);
  tree.node("ttyS0");
  ports::System sys;
  sys.root = tree.root();
  sys.who = {4242, "alice", {}};
  TPortFm* port = window->PortFm;
  port->ReportSource = [&] {
    const PortMap map = ports::MapBelow(tree.root(), [](const std::string& name) -> std::optional<std::string> {
      if (name == "BURNWELL_PORT4") return "virtual";
      if (name == "BURNWELL_PORT2") return "/dev/ttyACM1";
      return std::nullopt;
    });
    return ports::Diagnose(sys, map, {{"/dev/ttyS0", "", "", "", ""}});  // as Qt Serial Port lists it
  };
  ::chmod(tree.at("/dev/ttyUSB0").c_str(), 0666);

  c().ports().dialog().text = "2";
  ModalAnswerer answers;
  std::vector<QStringList> rows;
  QString hintFor2, hintFor1;
  bool hint1Shown = true;
  answers.then([&](QWidget* w) {
    ASSERT_EQ(w, port);
    for (int r = 0; r < port->PortList->topLevelItemCount(); ++r) {
      const QTreeWidgetItem* item = port->PortList->topLevelItem(r);
      rows.push_back({item->text(0), item->text(1), item->text(2)});
    }
    hintFor2 = port->HintLabel->text();
    // Picking a numbered row enters its digit.
    QTreeWidgetItem* first = port->PortList->topLevelItem(0);
    const QRect rect = port->PortList->visualItemRect(first);
    QTest::mouseClick(port->PortList->viewport(), Qt::LeftButton, {}, rect.center());
    hintFor1 = port->HintLabel->text();
    hint1Shown = !port->HintLabel->isHidden();
    port->reject();
  });
  window->ShowPortDialog();
  ASSERT_EQ(rows.size(), 11u);  // 1..9, the virtual board, then ttyS0
  EXPECT_EQ(rows[0], (QStringList{"1", "/dev/ttyUSB0", "FTDI FT232R USB UART (A1), 0403:6001"}));
  EXPECT_EQ(rows[1], (QStringList{"2", "/dev/ttyACM1", "Arduino Uno, 2341:0043: no permission"}));
  EXPECT_EQ(rows[2], (QStringList{"3", "fake3", "nothing plugged in"}));
  EXPECT_EQ(rows[3], (QStringList{"4", "fake4", "virtual board (no hardware)"}));
  EXPECT_EQ(rows[9], (QStringList{"V", "virtual", "virtual board (no hardware, simulated chip)"}));
  EXPECT_EQ(rows[10], (QStringList{"", "/dev/ttyS0", "no permission"}));
  EXPECT_TRUE(hintFor2.contains("sudo usermod -aG dialout alice")) << hintFor2.toStdString();
  EXPECT_EQ(port->PortEdit->text(), "1");
  EXPECT_EQ(c().ports().dialog().text, "1");
  EXPECT_EQ(hintFor1, "");
  EXPECT_FALSE(hint1Shown);
}

TEST_F(Dialogs, PortOkWithAnEmptyFieldKeepsTheDialogOpen) {
  TPortFm* port = window->PortFm;
  c().ports().dialog().text.clear();
  ModalAnswerer answers;
  bool stayedOpen = false;
  answers.then([&](QWidget* w) {
    ASSERT_EQ(w, port);
    answers.box(QMessageBox::Ok);  // "Invalid port value"
    port->OKButt->click();
    stayedOpen = port->isVisible();
    port->reject();
  });
  EXPECT_FALSE(window->ShowPortDialog());
  EXPECT_TRUE(stayedOpen);
  ASSERT_EQ(answers.boxes.size(), 1u);
  EXPECT_EQ(answers.boxes[0].text, "Invalid port value");
}

TEST_F(Dialogs, EraseChoiceIsBoundToItsModel) {
  TEraseFm* erase = window->EraseFm;
  EXPECT_EQ(erase->windowTitle(), "Erase");
  EXPECT_EQ(erase->Echeck->text(), "Erase Check");
  EXPECT_EQ(erase->Echip->text(), "Erase Chip");
  c().commands().eraseDialog().eraseChip = false;
  erase->syncFromModel();
  EXPECT_TRUE(erase->Echeck->isChecked());
  erase->Echip->click();
  EXPECT_TRUE(c().commands().eraseDialog().eraseChip);

  ModalAnswerer answers;
  answers.then([&](QWidget* w) { static_cast<QDialog*>(w)->accept(); });
  EXPECT_TRUE(window->ShowEraseDialog());
}

TEST_F(Dialogs, HelpButtonsOpenTheirContexts) {
  struct HelpCase {
    QPushButton* button;
    QString anchor;
  };
  const HelpCase cases[] = {
      {window->EditCodeFm->HelpButt, "context-1"}, {window->EditFm->HelpButt, "context-2"},
      {window->EraseFm->HelpButt, "context-3"},    {window->DebugFm->HelpButt, "context-4"},
      {window->FuseEditFM->HelpButt, "context-5"}, {window->OscCalFm->HelpButt, "context-6"},
      {window->FuseValFm->HelpButt, "context-7"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.anchor.toStdString());
    window->helpWindow()->hide();
    k.button->click();
    EXPECT_TRUE(window->helpWindow()->isVisible());
  }
}

TEST_F(Dialogs, FuseEditorShowsTheSlotsAndWritesSelections) {
  FuseSlots& f = c().fuses().selections();
  f = FuseSlots{};
  const std::string blanks(40, ' ');
  f.slot[1] = {"Oscillator", {"RC" + blanks + "3FFF", "HS" + blanks + "3FFE", "XT" + blanks + "3FFD"}, 0, true};
  f.slot[2] = {"Watchdog", {"Enabled" + blanks + "3FFF", "Disabled" + blanks + "3FFB"}, 1, true};
  f.idVisible = true;
  c().image().IdDigits = "12AB";
  c().image().IdMaxLength = 4;
  TFuseEditFM* fe = window->FuseEditFM;
  fe->syncFromModel();

  EXPECT_EQ(fe->windowTitle(), "FUSE Edit");
  EXPECT_EQ(fe->Captions[1]->text(), "Oscillator");
  EXPECT_EQ(fe->Captions[1]->width(), 144);
  EXPECT_EQ(fe->Lists[1]->width(), 130);
  EXPECT_TRUE(fe->Captions[1]->alignment() & Qt::AlignRight);
  EXPECT_EQ(fe->Lists[1]->count(), 3);
  EXPECT_EQ(fe->Lists[1]->itemText(1), QString::fromStdString("HS" + blanks + "3FFE"));  // the blanks are kept
  EXPECT_EQ(fe->Lists[2]->currentIndex(), 1);
  EXPECT_FALSE(fe->Lists[3]->isVisibleTo(fe));
  // Odd slots on the left, even on the right, in 17 rows.
  EXPECT_LT(fe->Lists[1]->x(), fe->Lists[2]->x());
  EXPECT_EQ(fe->Lists[1]->y(), fe->Lists[2]->y());
  EXPECT_LT(fe->Lists[1]->y(), fe->Lists[3]->y());
  EXPECT_EQ(fe->Lists[33]->x(), fe->Lists[1]->x());
  EXPECT_EQ(fe->IDedit->text(), "12AB");
  EXPECT_EQ(fe->IDedit->maxLength(), 4);

  fe->Lists[1]->setFocus();
  QTest::keyClick(fe->Lists[1], Qt::Key_Down);  // a user's choice
  EXPECT_EQ(f.slot[1].selected, 1);

  // ID keys through the filter: upper case, hex only, at most the maximum.
  fe->IDedit->clear();
  Type(fe->IDedit, "1g a-b9");
  EXPECT_EQ(fe->IDedit->text(), "1AB9");
  EXPECT_EQ(c().image().IdDigits, "1AB9");
}

// Options that begin alike can be told apart: the open list is as wide as
// its longest option, each option's tooltip names it and its value, and a
// wider dialog gives its lists the room.
TEST_F(Dialogs, FuseListsAreAsWideAsTheirOptionsAndGrowWithTheEditor) {
  FuseSlots& f = c().fuses().selections();
  f = FuseSlots{};
  const std::string blanks(40, ' ');
  f.slot[1] = {"CPU Clock Divider",
               {"[Primary Oscillator Source: /1][96 MHz PLL Source: /2]" + blanks + "3FE7",
                "[Primary Oscillator Source: /2][96 MHz PLL Source: /3]" + blanks + "3FEF"},
               1,
               true};
  TFuseEditFM* fe = window->FuseEditFM;
  fe->syncFromModel();
  ui::OptionCombo* list = fe->Lists[1];
  EXPECT_EQ(list->width(), 130);  // the box keeps its size
  const QFontMetrics metrics = list->view()->fontMetrics();
  const int needed = metrics.horizontalAdvance("[Primary Oscillator Source: /1][96 MHz PLL Source: /2]") +
                     metrics.horizontalAdvance("3FE7");
  EXPECT_GT(list->popupWidth(), needed);
  EXPECT_EQ(list->itemData(0, Qt::ToolTipRole).toString(),
            "[Primary Oscillator Source: /1][96 MHz PLL Source: /2]\nValue: 3FE7");
  EXPECT_EQ(list->toolTip(), "[Primary Oscillator Source: /2][96 MHz PLL Source: /3]\nValue: 3FEF");
  list->showPopup();
  EXPECT_GE(list->view()->window()->width(), list->popupWidth());
  list->hidePopup();

  EXPECT_EQ(fe->minimumSize(), fe->size());
  fe->show();
  const QSize own = fe->size();
  const int okY = fe->OKButt->y();
  fe->resize(own.width() + 200, own.height() + 50);
  EXPECT_EQ(list->width(), 230);
  EXPECT_EQ(fe->Lists[2]->width(), 230);
  EXPECT_EQ(fe->OKButt->y(), okY + 50);  // the buttons stay at the bottom
  fe->resize(own);
  EXPECT_EQ(list->width(), 130);
  fe->hide();
}

// Options that begin alike and are longer than the box (the 18F452's CCP2
// pin) show their different ends; the open list draws each value in one
// column at the right, whatever the name's length.
TEST_F(Dialogs, FuseListsShowTheEndsOfLongOptionsAndTheirValuesInAColumn) {
  FuseSlots& f = c().fuses().selections();
  f = FuseSlots{};
  const std::string blanks(40, ' ');
  f.slot[1] = {"CCP2 Pin",
               {"CCP2 input/output is multiplexed with RC1" + blanks + "FFFF",
                "CCP2 input/output is multiplexed with RB3" + blanks + "FEFF"},
               0,
               true};
  f.slot[2] = {"Oscillator", {"RC" + blanks + "3FFF", "HS oscillator with a long name" + blanks + "3FFE"}, 0, true};
  TFuseEditFM* fe = window->FuseEditFM;
  fe->syncFromModel();
  ui::OptionCombo* list = fe->Lists[1];
  const QString first = list->shownText();
  EXPECT_TRUE(first.startsWith("CCP2")) << first.toStdString();
  EXPECT_TRUE(first.endsWith("RC1")) << first.toStdString();
  EXPECT_LE(list->fontMetrics().horizontalAdvance(first), list->width());
  list->setCurrentIndex(1);
  EXPECT_TRUE(list->shownText().endsWith("RB3"));
  // A short option is shown whole, without its value.
  EXPECT_EQ(fe->Lists[2]->shownText(), "RC");

  // The open list: the value's last pixel column is the same in every row.
  ui::OptionCombo* osc = fe->Lists[2];
  fe->show();
  osc->showPopup();
  QAbstractItemView* view = osc->view();
  const QImage image = view->viewport()->grab().toImage();
  // Text is what stands out from the row's own background (a selected row is dark, its text light).
  const auto lastInk = [&image](int y0, int y1) {
    const int background = qGray(image.pixel(1, (y0 + y1) / 2));
    int last = -1;
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < image.width(); ++x)
        if (std::abs(qGray(image.pixel(x, y)) - background) > 80) last = std::max(last, x);
    return last;
  };
  const QRect row0 = view->visualRect(view->model()->index(0, 0));
  const QRect row1 = view->visualRect(view->model()->index(1, 0));
  const qreal dpr = image.devicePixelRatio();
  const int end0 = lastInk(static_cast<int>(row0.top() * dpr), static_cast<int>(row0.bottom() * dpr));
  const int end1 = lastInk(static_cast<int>(row1.top() * dpr), static_cast<int>(row1.bottom() * dpr));
  EXPECT_GT(end0, 0);
  EXPECT_NEAR(end0, end1, 2);
  osc->hidePopup();
  fe->hide();
}

// The Cancel and Help row of the OSCAL dialog lies inside the dialog's frame,
// with the input panel.
TEST_F(Dialogs, OscalButtonsLieInsideTheFrame) {
  TOscCalFm* osc = window->OscCalFm;
  osc->show();
  auto* frame = qobject_cast<QFrame*>(osc->CancelButt->parentWidget());
  ASSERT_NE(frame, nullptr);
  EXPECT_NE(frame->frameShape(), QFrame::NoFrame);
  EXPECT_TRUE(frame->isAncestorOf(osc->MainPanel));
  EXPECT_TRUE(frame->isAncestorOf(osc->HelpButt));
  for (QWidget* b : {static_cast<QWidget*>(osc->CancelButt), static_cast<QWidget*>(osc->HelpButt)})
    EXPECT_TRUE(frame->contentsRect().contains(b->geometry())) << b->objectName().toStdString();
  osc->hide();
}

TEST_F(Dialogs, FuseEditorPadsTheIdWhenItCloses) {
  c().image().IdMaxLength = 4;
  c().image().IdDigits = "FFFF";
  c().fuses().selections().idVisible = true;
  ModalAnswerer answers;
  answers.then([&](QWidget* w) {
    auto* fe = qobject_cast<TFuseEditFM*>(w);
    ASSERT_NE(fe, nullptr);
    fe->IDedit->clear();
    Type(fe->IDedit, "1a");
    fe->OKButt->click();
  });
  EXPECT_TRUE(window->ShowFuseEditor());
  EXPECT_EQ(c().image().IdDigits, "FF1A");
  EXPECT_EQ(window->FuseEditFM->IDedit->text(), "FF1A");
}

TEST_F(Dialogs, OscalEditsFilterTheirKeys) {
  TOscCalFm* osc = window->OscCalFm;
  c().calibration().dialog() = OscalEditor{};
  c().calibration().dialog().instruction = "34";
  c().calibration().dialog().bandgapVisible = true;
  osc->syncFromModel();
  EXPECT_EQ(osc->InstructionLabel->text(), "34");
  EXPECT_EQ(osc->ReadButt->text(), "&Read");
  EXPECT_EQ(osc->ReadButt->toolTip(), "Read chip");

  osc->OscEdit->clear();
  Type(osc->OscEdit, "xa5f");
  EXPECT_EQ(osc->OscEdit->text(), "A5");
  EXPECT_EQ(c().calibration().dialog().oscal, "A5");
  osc->BGedit->clear();
  Type(osc->BGedit, "2a01");
  EXPECT_EQ(osc->BGedit->text(), "01");
  EXPECT_EQ(c().calibration().dialog().bandgap, "01");

  c().calibration().dialog().panelEnabled = false;
  window->ViewChanged(kAreaDialogs);  // not shown: nothing re-synced yet
  osc->syncFromModel();
  EXPECT_FALSE(osc->MainPanel->isEnabled());
}

TEST_F(Dialogs, OscalActivationRemembersTheTextsAndOkChecksThem) {
  c().calibration().dialog() = OscalEditor{};
  c().calibration().dialog().oscal = "5A";
  c().calibration().dialog().bandgap = "11";
  ModalAnswerer answers;
  bool stayedOpen = false;
  answers.then([&](QWidget* w) {
    auto* osc = qobject_cast<TOscCalFm*>(w);
    ASSERT_NE(osc, nullptr);
    EXPECT_EQ(c().calibration().dialog().activatedOscal, "5A");
    EXPECT_EQ(c().calibration().dialog().activatedBandgap, "11");
    osc->OscEdit->setText("5");
    answers.box(QMessageBox::Ok);  // "Invalid OSCAL value"
    osc->OKbutt->click();
    stayedOpen = osc->isVisible();
    osc->reject();
  });
  EXPECT_FALSE(window->ShowOscalDialog());
  EXPECT_TRUE(stayedOpen);
  ASSERT_EQ(answers.boxes.size(), 1u);
  EXPECT_EQ(answers.boxes[0].text, "Invalid OSCAL value");
}

TEST_F(Dialogs, DebugAddressIsFilteredAndPaddedOnClose) {
  TDebugFm* dbg = window->DebugFm;
  EXPECT_EQ(dbg->windowTitle(), "DEBUG Vector");
  EXPECT_EQ(dbg->size(), QSize(294, 121));
  dbg->syncFromModel();
  EXPECT_EQ(dbg->DbEdit->text(), "0000");
  dbg->DbEdit->clear();
  Type(dbg->DbEdit, "g1 2");
  EXPECT_EQ(dbg->DbEdit->text(), "12");
  Type(dbg->DbEdit, "abc");
  EXPECT_EQ(dbg->DbEdit->text(), "12AB");  // four at most

  dbg->DbEdit->setText("12");
  ModalAnswerer answers;
  answers.then([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });  // even Cancel pads
  EXPECT_FALSE(window->ShowDebugDialog());
  EXPECT_EQ(c().debugVector().dialog().address, "0012");
  EXPECT_EQ(dbg->DbEdit->text(), "0012");
}

TEST_F(Dialogs, FuseValuesShowTheirRows) {
  c().fuses().values().caption = "CAL Value(s)";
  c().fuses().values().rowCaptions[0] = "CAL 1";
  c().fuses().values().values = {"3448", "2C80", "", "", "", "", ""};
  c().fuses().values().rowVisible = {true, true, false, false, false, false, false};
  TFuseValFm* fv = window->FuseValFm;
  fv->syncFromModel();
  EXPECT_EQ(fv->windowTitle(), "CAL Value(s)");
  EXPECT_EQ(fv->RowCaptions[0]->text(), "CAL 1");
  EXPECT_EQ(fv->Values[1]->text(), "2C80");
  EXPECT_TRUE(fv->Values[1]->isVisibleTo(fv));
  EXPECT_FALSE(fv->Values[2]->isVisibleTo(fv));
}

TEST_F(Dialogs, ChipEditorForwardsSelectionAndDoubleClick) {
  TEditFm* ed = window->EditFm;
  EXPECT_EQ(ed->windowTitle(), "Chip Editor");
  EXPECT_EQ(ed->size(), QSize(224, 286));
  c().chipList().editor().rows = {{"12F675", "Y"}, {"16F84A", "N"}, {"18F452", "Y"}};
  c().chipList().editor().selectedRow = -1;
  ed->syncFromModel();
  EXPECT_EQ(ed->ChipGrid->rowCount(), 3);
  EXPECT_EQ(ed->ChipGrid->horizontalHeaderItem(0)->text(), "Chip");
  EXPECT_EQ(ed->ChipGrid->horizontalHeaderItem(1)->text(), "Included");
  EXPECT_EQ(ed->ChipGrid->columnWidth(0), 135);
  EXPECT_EQ(ed->ChipGrid->columnWidth(1), 67);
  EXPECT_EQ(ed->ChipGrid->item(1, 1)->text(), "N");

  ed->ChipGrid->setCurrentCell(1, 0);  // grid row 2 (the header is row 0)
  EXPECT_EQ(c().chipList().editor().selectedRow, 2);
  emit ed->ChipGrid->cellDoubleClicked(1, 0);
  EXPECT_EQ(c().chipList().editor().rows[1].included, "Y");
  EXPECT_EQ(ed->ChipGrid->item(1, 1)->text(), "Y");
  EXPECT_EQ(c().chipList().editor().selectedRow, -1);
}

// ---- Code editor ----

struct CodeEditor : WindowFixture {
  CodeEditor() {
    c().chip().ROMsize = 16;
    c().chip().EEPROMsize = 8;
    c().codeView().editor().EditMask = 0x3FFF;
    c().codeView().editor().romValues.assign(16, "3FFF");
    c().codeView().editor().eepromValues.assign(8, "FF");
    c().codeView().editor().romHeadings = {"Address", "Code"};
    c().codeView().editor().eepromHeadings = {"Address", "Data"};
    ed = window->EditCodeFm;
    ed->show();
  }
  ~CodeEditor() override { ed->hide(); }

  // Selects the value cell of `row` (0-based), opens its editor (F2) with the
  // cursor at the end and types `keys`: into the editor while one is open,
  // otherwise into the grid.
  void typeInto(QTableView* grid, int row, const QString& keys) {
    grid->setCurrentIndex(grid->model()->index(row, 1));
    QTest::keyClick(grid, Qt::Key_F2);
    for (QLineEdit* editor : grid->viewport()->findChildren<QLineEdit*>())
      if (editor->isVisible()) QTest::keyClick(editor, Qt::Key_End);
    for (QChar k : keys) {
      QWidget* target = grid;
      for (QLineEdit* editor : grid->viewport()->findChildren<QLineEdit*>())
        if (editor->isVisible()) target = editor;
      if (k == '\n')
        QTest::keyClick(target, Qt::Key_Return);
      else if (k == '\b')
        QTest::keyClick(target, Qt::Key_Backspace);
      else
        QTest::keyClicks(target, QString(k));
    }
  }
  QString cell(QTableView* grid, int row, int column) {
    return grid->model()->index(row, column).data().toString();
  }

  TEditCodeFm* ed = nullptr;
};

TEST_F(CodeEditor, ShowsHeadingsValuesAndAddressCells) {
  EXPECT_EQ(ed->windowTitle(), "Code Editor");
  EXPECT_EQ(ed->size(), QSize(315, 303));
  EXPECT_EQ(ed->ROMGrid->model()->rowCount(), 16);
  EXPECT_EQ(ed->EEPROMGrid->model()->rowCount(), 8);
  EXPECT_EQ(ed->ROMGrid->model()->headerData(1, Qt::Horizontal).toString(), "Code");
  EXPECT_EQ(ed->EEPROMGrid->model()->headerData(1, Qt::Horizontal).toString(), "Data");
  EXPECT_EQ(ed->ROMGrid->verticalHeader()->defaultSectionSize(), 18);
  EXPECT_EQ(cell(ed->ROMGrid, 3, 1), "3FFF");
  EXPECT_EQ(cell(ed->ROMGrid, 3, 0), QString::fromStdString(AddressCellText(4, "3FFF")));
  EXPECT_EQ(ed->OKButt->text(), "&OK");
  EXPECT_EQ(ed->CancelButt->text(), "&Cancel");
}

TEST_F(CodeEditor, KeysGoThroughTheCellRules) {
  // A fifth digit is refused.
  typeInto(ed->ROMGrid, 0, "\b\b\b\b1234");
  typeInto(ed->ROMGrid, 0, "5");
  EXPECT_EQ(c().codeView().editor().romValues[0], "1234");
  // Typing on a cell that is not being edited replaces its value, as in any
  // grid (a full cell used to refuse the key).
  ed->ROMGrid->setFocus();
  QTest::keyClick(ed->ROMGrid, Qt::Key_Escape);
  ed->ROMGrid->setCurrentIndex(ed->ROMGrid->model()->index(5, 1));
  QTest::keyClicks(ed->ROMGrid, "7");
  EXPECT_EQ(c().codeView().editor().romValues[5], "7");
  QWidget* editor = ed->ROMGrid->indexWidget(ed->ROMGrid->model()->index(5, 1));
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, "A2");
  EXPECT_EQ(c().codeView().editor().romValues[5], "7A2");

  // Enter on a value too large for a 14-bit word restores the text the cell had.
  typeInto(ed->ROMGrid, 1, "\b\b\b\b4000\n");
  EXPECT_EQ(c().codeView().editor().romValues[1], "3FFF");

  // Enter on an EEPROM value rewrites the address cell of its row.
  typeInto(ed->EEPROMGrid, 0, "\b\b41\n");
  EXPECT_EQ(c().codeView().editor().eepromValues[0], "41");
  EXPECT_EQ(cell(ed->EEPROMGrid, 0, 0), QString::fromStdString(AddressCellText(1, "41")));
  EXPECT_TRUE(cell(ed->EEPROMGrid, 0, 0).endsWith("[A]"));

  // Lower case hex digits arrive upper case.
  typeInto(ed->EEPROMGrid, 1, "\b\bab");
  EXPECT_EQ(c().codeView().editor().eepromValues[1], "AB");
}

TEST_F(CodeEditor, GoToAddressFindsAWordAndTheEditorGrows) {
  EXPECT_TRUE(ed->GotoEdit->isHidden());
  QShortcut* gotoKey = nullptr;
  for (QShortcut* s : ed->findChildren<QShortcut*>())
    if (s->key() == QKeySequence("Ctrl+G")) gotoKey = s;
  ASSERT_NE(gotoKey, nullptr);
  emit gotoKey->activated();
  EXPECT_FALSE(ed->GotoEdit->isHidden());
  EXPECT_TRUE(ed->goToAddress("c"));
  EXPECT_EQ(ed->ROMGrid->currentIndex().row(), 12);
  EXPECT_EQ(ed->ROMGrid->currentIndex().column(), 1);
  EXPECT_FALSE(ed->goToAddress("10"));  // past the chip's 16 words
  EXPECT_FALSE(ed->goToAddress("xyz"));
  EXPECT_EQ(ed->ROMGrid->currentIndex().row(), 12);

  // Larger, the grids take the room; never smaller than its own size.
  const int rows = ed->ROMGrid->height();
  ed->resize(500, 500);
  EXPECT_GT(ed->ROMGrid->height(), rows);
  EXPECT_GT(ed->ROMGrid->width(), 146);
  EXPECT_EQ(ed->minimumSize(), QSize(315, 303));
  ed->resize(315, 303);
  EXPECT_EQ(ed->ROMGrid->geometry(), QRect(8, 22, 146, 236));
}

TEST_F(CodeEditor, TextTypedWithoutEnterIsKeptForOk) {
  typeInto(ed->ROMGrid, 2, "\b\b\b\b4000");
  EXPECT_EQ(c().codeView().editor().romValues[2], "4000");
  // The address cell follows only on Enter.
  EXPECT_EQ(cell(ed->ROMGrid, 2, 0), QString::fromStdString(AddressCellText(3, "3FFF")));
}

TEST_F(CodeEditor, BigChipsUseTheModelWithoutCopyingRows) {
  ed->hide();
  c().chip().ROMsize = 32768;
  c().codeView().editor().romValues.assign(32768, "3FFF");
  ed->show();
  EXPECT_EQ(ed->ROMGrid->model()->rowCount(), 32768);
  EXPECT_EQ(cell(ed->ROMGrid, 32767, 0), QString::fromStdString(AddressCellText(32768, "3FFF")));
}

// ---- The key-filtered edit itself ----

TEST(FilteredEdit, RefusesPastedTextItsFilterWouldRefuse) {
  ui::FilteredEdit edit;
  edit.setMaxLength(4);
  edit.setKeyFilter([](char& k) {
    if (k >= 'a' && k <= 'f') k = static_cast<char>(k - 'a' + 'A');
    return (k >= '0' && k <= '9') || (k >= 'A' && k <= 'F') || k == 8 || k == 13;
  });
  QString good = "ab1";
  int pos = 0;
  EXPECT_EQ(edit.validator()->validate(good, pos), QValidator::Acceptable);
  EXPECT_EQ(good, "AB1");
  QString bad = "12G";
  EXPECT_EQ(edit.validator()->validate(bad, pos), QValidator::Invalid);
  QString wide = QString::fromUtf8("1\u00E9");
  EXPECT_EQ(edit.validator()->validate(wide, pos), QValidator::Invalid);
}

}  // namespace
}  // namespace burnwell::testing

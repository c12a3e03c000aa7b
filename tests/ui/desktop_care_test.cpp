// The main window takes care of the user's work: unsaved edits are asked
// about before they go, a failed load loses nothing, the calibration question
// keeps the chip's value on Enter, dropped files load, the window grows and
// remembers its place, and typing finds a chip.
#include <QAbstractItemView>
#include <QComboBox>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QMimeData>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <optional>

#include "base/file_io.h"
#include "presenters/user_settings.h"
#include "tests/image/test_chips.h"
#include "ui/codeedit.h"
#include "ui/codeview.h"
#include "window_fixture.h"

namespace burnwell::testing {
namespace {

struct DesktopCare : WindowFixture {
  DesktopCare() {
    c().chip() = Chip628A();
    c().view().chipEntries = {"16F628A"};
    c().view().chipIndex = 0;
    c().app().AutoUpdateFiles = false;
    c().files().ResetCodeMemory(false, true);
    window->ViewChanged(kAreaAll);
  }
  std::string Put(const std::string& name, const std::vector<std::string>& lines) {
    const std::string path = dir.path().toStdString() + "/" + name;
    std::ofstream out(path, std::ios::binary);
    for (const auto& l : lines) out << l << "\r\n";
    return path;
  }
  std::string GoodFile(const std::string& name = "a.hex", int first = 0x04) {
    return Put(name, {Rec(0, 0, {first, 0x28, 0x34, 0x30}), Rec(0x400E, 0, {0x72, 0x3F}), kEnd});
  }
  // The shipped chip list in the window's folder, loaded into the selector.
  void UseShippedChipList() {
    std::filesystem::copy_file(std::string(BURNWELL_SOURCE_DIR_DEFAULT) + "/resources/chipinfo.cid",
                               dir.path().toStdString() + "/chipinfo.cid");
    ASSERT_TRUE(c().chipList().CheckAndLoadChipData());
    window->ViewChanged(kAreaAll);
  }
  QMimeData* Files(const std::vector<std::string>& paths) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const auto& p : paths) urls << QUrl::fromLocalFile(QString::fromStdString(p));
    data->setUrls(urls);
    return data;
  }
  void Drop(const std::vector<std::string>& paths) {
    std::unique_ptr<QMimeData> data(Files(paths));
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
  }
};

// An edit in the code editor counts: closing the window asks to save it, and
// Cancel keeps the window and the edit.
TEST_F(DesktopCare, CodeEditorEditThenCloseAsksToSave) {
  ASSERT_TRUE(c().files().DoLoadProcedure(false, GoodFile()));
  ASSERT_FALSE(c().image().DataChanged);
  window->show();
  ModalAnswerer answer;
  answer.then([this](QWidget* w) {
    ASSERT_EQ(w, window->EditCodeFm);
    QTableView* grid = window->EditCodeFm->ROMGrid;
    grid->setFocus();
    const QModelIndex cell = grid->model()->index(1, 1);
    grid->setCurrentIndex(cell);
    QTest::keyClick(grid, Qt::Key_1);  // typing over the cell opens it
    ASSERT_NE(grid->indexWidget(cell), nullptr);
    QTest::keyClicks(grid->indexWidget(cell), "234");
    window->EditCodeFm->OKButt->click();
  });
  answer.box(QMessageBox::Cancel);
  c().codeView().EditHEXCode1Click();
  EXPECT_EQ(c().image().RomWords[1], 0x1234);
  EXPECT_TRUE(c().image().DataChanged);
  window->close();
  ASSERT_EQ(answer.boxes.size(), 1u);
  EXPECT_EQ(answer.boxes[0].text, "Data file has changed. Do you wish to save it?");
  EXPECT_TRUE(window->isVisible());  // Cancel: nothing lost
  EXPECT_TRUE(answer.unexpected.empty());
}

// A file that is not Intel HEX leaves the image, the view and the caption as
// they were, and the box names the file.
TEST_F(DesktopCare, FailedLoadLeavesTheImageUnchanged) {
  const std::string good = GoodFile();
  ASSERT_TRUE(c().files().DoLoadProcedure(false, good));
  c().image().FileNames = {good};
  c().SetCaption();
  const auto rom = c().image().RomWords;
  const auto lines = c().view().codeLines;
  const std::string caption = c().view().caption;
  const std::string bad = Put("letter.hex", {"Dear customer,", kEnd});
  ModalAnswerer answer;
  answer.box(QMessageBox::Ok);
  EXPECT_FALSE(c().files().DoLoadProcedure(false, bad));
  ASSERT_EQ(answer.boxes.size(), 1u);
  EXPECT_TRUE(answer.boxes[0].text.contains("not an Intel HEX file"));
  EXPECT_TRUE(answer.boxes[0].text.contains(QString::fromStdString(bad)));
  EXPECT_EQ(c().image().RomWords, rom);
  EXPECT_EQ(c().view().codeLines, lines);
  EXPECT_EQ(c().view().caption, caption);
  EXPECT_EQ(c().image().FileNames, std::vector<std::string>{good});
}

// The calibration question's Yes would program the file's value over the
// chip's factory one: Enter and Escape take No.
TEST_F(DesktopCare, EnterOnTheCalibrationQuestionKeepsTheChipsValue) {
  // The engine's questions are window-modal boxes answered when closed.
  const auto press = [](Qt::Key key) {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    EXPECT_NE(box, nullptr);
    if (!box) return;
    QTest::keyClick(box, key);
    QApplication::processEvents();
  };
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
    SCOPED_TRACE(key == Qt::Key_Return ? "Enter" : "Escape");
    std::optional<MsgAnswer> got;
    window->AskPreferring(MsgKind::Confirmation, MsgButtons::YesNo,
                          "Calibration data from chip does not match new programming data", {}, MsgAnswer::No,
                          [&got](MsgAnswer a) { got = a; });
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::No));
    press(key);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, MsgAnswer::No);
  }
  // Other questions keep Yes as their default.
  std::optional<MsgAnswer> got;
  window->Ask(MsgKind::Confirmation, MsgButtons::YesNo, "Continue?", {}, [&got](MsgAnswer a) { got = a; });
  press(Qt::Key_Return);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, MsgAnswer::Yes);
}

// The engine's calibration question goes to the window as one that prefers No.
TEST_F(DesktopCare, TheControllerAsksTheCalibrationQuestionPreferringNo) {
  struct Recorder : ScriptedOperator {
    void AskPreferring(MsgKind kind, MsgButtons buttons, const std::string& text, const std::string& details,
                       MsgAnswer preferred, std::function<void(MsgAnswer)> answered) override {
      seen.push_back(preferred);
      Ask(kind, buttons, text, details, std::move(answered));
    }
    std::vector<MsgAnswer> seen;
  } op;
  FakeLink link;
  FakeClock clock;
  Controller ctl(link, clock, op, dir.path().toStdString() + "/");
  ctl.Start();
  op.answers = {MsgAnswer::No};
  static_cast<EngineListener&>(ctl).engineQuestion(
      Question{MsgKind::Confirmation, MsgButtons::YesNo, "Calibration data from chip does not match",
               QuestionId::CalibrationDiffers});
  ASSERT_EQ(op.seen.size(), 1u);
  EXPECT_EQ(op.seen[0], MsgAnswer::No);
}

// HEX files dropped on the window: the first loaded, the others merged.
TEST_F(DesktopCare, DroppedFilesLoad) {
  const std::string a = GoodFile("a.hex", 0x04);
  const std::string b = Put("b.hex", {Rec(0x10, 0, {0x11, 0x22}), kEnd});
  ASSERT_NO_FATAL_FAILURE(Drop({a, b}));
  EXPECT_EQ(c().image().FileNames, (std::vector<std::string>{a, b}));
  ASSERT_FALSE(c().image().RomWords.empty());
  EXPECT_EQ(c().image().RomWords[0], 0x2804);
  EXPECT_EQ(c().image().RomWords[8], 0x2211);  // merged from b
  EXPECT_NE(c().view().caption.find("<a.hex> <b.hex>"), std::string::npos) << c().view().caption;
  EXPECT_EQ(c().app().RecentFiles[0], a + "+" + b);

  // Changed data is asked about first; Cancel keeps it.
  c().image().DataChanged = true;
  ModalAnswerer answer;
  answer.box(QMessageBox::Cancel);
  Drop({GoodFile("c.hex", 0x07)});
  EXPECT_EQ(c().image().FileNames, (std::vector<std::string>{a, b}));

  // Files that are not HEX files are not taken.
  std::unique_ptr<QMimeData> data(Files({dir.path().toStdString() + "/notes.txt"}));
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window.get(), &enter);
  EXPECT_FALSE(enter.isAccepted());
}

// Without a chip, a dropped file waits for one, as a file on the command line.
TEST_F(DesktopCare, DroppedFileWithoutAChipWaitsForTheChip) {
  UseShippedChipList();
  ASSERT_EQ(c().view().chipIndex, -1);
  const std::string a = GoodFile();
  ModalAnswerer answer;
  answer.box(QMessageBox::Ok);  // "Please select a processor"
  ASSERT_NO_FATAL_FAILURE(Drop({a}));
  EXPECT_EQ(c().files().PendingHexFile(), a);
  EXPECT_EQ(c().view().statusText, "Select the chip for a.hex");
  window->ChipSelect->setCurrentIndex(c().chipList().FindChipCBText("16F628A"));
  EXPECT_EQ(c().chipList().ChipSelectText(), "16F628A");
  EXPECT_EQ(c().image().FileNames, std::vector<std::string>{a});
  EXPECT_FALSE(c().image().RomWords.empty());
}

// A first run (no pro.dat) with a file and a chip on the command line: the
// chip is selected and the file loaded.
TEST_F(DesktopCare, FirstRunWithFileAndChipSelectsAndLoads) {
  UseShippedChipList();
  const std::string hex = GoodFile("file.hex");
  c().view().chipIndex = -1;
  c().startup().CommandLine = {hex, "16F628A"};
  ModalAnswerer answer;  // the fake port does not open: its box is closed as unexpected
  c().ExecuteStartupProcedures();
  window->ViewChanged(kAreaAll);
  EXPECT_EQ(window->ChipSelect->currentText(), "16F628A");
  EXPECT_EQ(c().image().FileNames, std::vector<std::string>{hex});
  ASSERT_FALSE(c().image().RomWords.empty());
  EXPECT_EQ(c().image().RomWords[0], 0x2804);
  EXPECT_NE(window->windowTitle().toStdString().find("<file.hex>"), std::string::npos);
}

// Larger, the code view shows more rows and scrolls less; back at its own
// size every panel is where the fixed layout had it.
TEST_F(DesktopCare, TheWindowGrowsAndTheCodeViewShowsMoreRows) {
  ASSERT_TRUE(c().files().DoLoadProcedure(false, GoodFile()));
  window->show();
  const int lines = static_cast<int>(c().view().codeLines.size());
  EXPECT_EQ(c().view().codeRows, 16);
  EXPECT_EQ(c().view().codeScrollMax, lines - 16);
  window->resize(900, 700);
  QApplication::processEvents();
  EXPECT_GT(window->CodeImage->height(), 231);
  const int rows = ui::CodeView::RowsFor(window->CodeImage->height());
  EXPECT_GT(rows, 16);
  EXPECT_EQ(c().view().codeRows, rows);
  EXPECT_EQ(c().view().codeScrollMax, lines - rows);
  EXPECT_EQ(window->CodeScroll->maximum(), lines - rows);
  window->resize(632, 384 + window->menuBar()->height());
  QApplication::processEvents();
  EXPECT_EQ(window->centralWidget()->size(), QSize(632, 384));
  EXPECT_EQ(window->CodeImage->geometry(), QRect(25, 7, 438, 231));
  EXPECT_EQ(c().view().codeRows, 16);
  EXPECT_EQ(window->ChipSelect->geometry(), QRect(5, 22, 108, 24));
}

// The window's place and size go to the per-user settings on close, and come
// back at the next start.
TEST_F(DesktopCare, TheWindowRemembersItsGeometryInTheUserSettings) {
  window->show();
  window->resize(800, 600);
  window->move(30, 40);
  c().startup().SettingsApplied = true;
  window->close();
  const UserSettings saved = ReadUserSettingsFile(c().context().Files, dir.path().toStdString() + "/burnwell.conf");
  ASSERT_TRUE(saved.mainWindow.has_value());
  EXPECT_EQ(saved.mainWindow->width, 800);
  EXPECT_EQ(saved.mainWindow->height, 600);
  EXPECT_TRUE(saved.verifyAfterProgram);
  // The next start puts the window back where it was.
  FakeLink link2;
  FakeClock clock2;
  TProjFm next(link2, clock2, dir.path().toStdString());
  next.controller().startup().User = saved;
  next.controller().startup().SettingsApplied = true;
  next.ViewChanged(kAreaAll);
  EXPECT_EQ(next.size(), QSize(800, 600));
  // pro.dat keeps its sixteen lines.
  std::vector<std::string> lines;
  ASSERT_TRUE(ReadTextLines(dir.path().toStdString() + "/pro.dat", lines));
  EXPECT_EQ(lines.size(), 16u);
}

// Options > Verify After Programming: checked by default, kept beside pro.dat,
// handed to the engine.
TEST_F(DesktopCare, VerifyAfterProgrammingIsAPerUserOption) {
  QAction* entry = window->action(Ctl::VerifyAfterProgram1);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->text(), "&Verify After Programming");
  EXPECT_TRUE(entry->isCheckable());
  EXPECT_TRUE(entry->isChecked());
  entry->trigger();
  EXPECT_FALSE(entry->isChecked());
  EXPECT_FALSE(c().app().VerifyAfterProgram);
  c().startup().SettingsApplied = true;
  c().FormClose();
  EXPECT_FALSE(ReadUserSettingsFile(c().context().Files, dir.path().toStdString() + "/burnwell.conf").verifyAfterProgram);
}

// Typing on the chip selector opens its list at the first chip that starts so;
// nothing is selected before Enter.
TEST_F(DesktopCare, TheChipSelectorFindsAChipAsYouType) {
  c().view().chipEntries = {"10F200", "12F629", "16F628A", "16F84A", "18F452"};
  c().view().chipIndex = 0;
  window->ViewChanged(kAreaAll);
  window->show();
  window->ChipSelect->setFocus();
  QTest::keyClicks(window->ChipSelect, "16F8");
  QAbstractItemView* list = window->ChipSelect->view();
  EXPECT_TRUE(list->isVisible());
  EXPECT_EQ(list->currentIndex().row(), 3);
  EXPECT_EQ(c().view().chipIndex, 0);  // not selected yet
  window->ChipSelect->hidePopup();
}

}  // namespace
}  // namespace burnwell::testing

// The Production window: Start programs the loaded image on every listed board
// at once; each row shows its board's outcome and counts, the totals add up,
// and every board gets its line in the production log.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/controller.h"
#include "image/sqtp.h"
#include "tests/protocol/engine_fixture.h"
#include "ui/production.h"
#include "virtualboard/virtual_board.h"
#include "virtualboard/virtual_board_link.h"

namespace burnwell::testing {
namespace {

struct Rig {
  Rig(FakeClock& clock, int model) : board(model), link(board) {
    board.SetTimeSource([&clock] { return static_cast<vboard::Micros>(clock.nowUs()); });
    link.SetRxLatency(2'000);
  }
  vboard::VirtualBoard board;
  vboard::VirtualBoardLink link;
};

// Virtual time, one event at a time, until the totals read `total`.
void RunUntilTotal(TProductionForm& form, FakeClock& clock, const std::vector<Rig*>& rigs, const char* total) {
  for (int steps = 0; steps < 2'000'000 && !form.Totals->text().contains(total); ++steps) {
    Rig* due = nullptr;
    vboard::Micros first = vboard::kNever;
    for (Rig* r : rigs) {
      const vboard::Micros t = r->link.NextDeliveryTime();
      if (t != vboard::kNever && t < first) first = t, due = r;
    }
    if (due && first <= clock.nowUs()) {
      due->link.Deliver();
      continue;
    }
    if (clock.fireOneDue()) continue;
    long long next = first == vboard::kNever ? ManualClock::kNever : static_cast<long long>(first);
    const long long timer = clock.nextDueUs();
    if (timer != ManualClock::kNever && (next == ManualClock::kNever || timer < next)) next = timer;
    ASSERT_NE(next, ManualClock::kNever) << "nothing left to happen";
    clock.setNowUs(next);
  }
}

// Links to virtual boards with blank 16F628A chips; "other" is an R450.
struct Links : TProductionForm::LinkSet {
  Links(FakeClock& clock, std::vector<Rig*>& seen) : clock(clock), seen(seen) {}
  std::pair<BoardLink*, int> add(const std::string& entry) override {
    owned.push_back(std::make_unique<Rig>(clock, entry == "other" ? 3 : 1));
    vboard::SimChip chip = vboard::SimChip::Blank(0x1060);
    for (size_t k = 0; k < 7; ++k) chip.configErased[k] = static_cast<uint16_t>(MidRangeChip().FUSEblank[k + 1]);
    chip.Erase();
    owned.back()->board.Chip() = chip;
    seen.push_back(owned.back().get());
    return {&owned.back()->link, 1};
  }
  FakeClock& clock;
  std::vector<Rig*>& seen;
  std::vector<std::unique_ptr<Rig>> owned;
};

TEST(ProductionWindow, StartProgramsEveryBoardAndCountsEach) {
  QTemporaryDir dir;
  FakeClock clock;
  FakeLink serial1;
  ScriptedOperator op;
  Controller c(serial1, clock, op, dir.path().toStdString() + "/");
  const ChipDefinition d = MidRangeChip();
  c.Chip = d;
  c.View.chipEntries = {"16F628A"};
  c.View.chipIndex = 0;
  c.App.BoardModel = 1;
  c.App.AutoUpdateFiles = false;
  ResetImageData(c.Image, d, true, true);
  for (size_t a = 0; a < c.Image.RomWords.size(); ++a) c.Image.RomWords[a] = static_cast<uint16_t>((a * 5 + 1) & 0x3FFF);
  c.Image.FuseWords[1] = 0x3F31;

  std::vector<Rig*> rigs;
  TProductionForm form(c, clock, [&] { return std::make_unique<Links>(clock, rigs); });
  const std::string logPath = dir.path().toStdString() + "/production.jsonl";
  form.Ports->setText("a, b,other");
  form.LogFile->setText(QString::fromStdString(logPath));
  form.AnswerYes->setChecked(true);
  form.StartButt->click();
  ASSERT_EQ(rigs.size(), 3u);
  EXPECT_FALSE(form.StartButt->isEnabled());

  // Virtual time until every board has its outcome.
  RunUntilTotal(form, clock, rigs, "Total: 3");
  EXPECT_EQ(form.Totals->text(), "Passed: 2   Failed: 1   Total: 3");
  const struct {
    const char* port;
    const char* outcome;
    const char* passed;
    const char* failed;
  } rows[] = {{"a", "done", "1", "0"}, {"b", "done", "1", "0"}, {"other", "wrong_model", "0", "1"}};
  ASSERT_EQ(form.Boards->rowCount(), 3);
  for (int r = 0; r < 3; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(form.Boards->item(r, 0)->text(), rows[r].port);
    EXPECT_TRUE(form.Boards->item(r, 4)->text().startsWith(rows[r].outcome)) << form.Boards->item(r, 4)->text().toStdString();
    EXPECT_EQ(form.Boards->item(r, 5)->text(), rows[r].passed);
    EXPECT_EQ(form.Boards->item(r, 6)->text(), rows[r].failed);
  }
  EXPECT_EQ(form.LogView->toPlainText().count('\n'), 2);
  std::ifstream in(logPath);
  std::stringstream log;
  log << in.rdbuf();
  int lines = 0;
  for (char ch : log.str()) lines += ch == '\n';
  EXPECT_EQ(lines, 3);
  EXPECT_NE(log.str().find("\"outcome\":\"wrong_model\""), std::string::npos);
}

// With a serial store, every board's chip gets its own number from the lot,
// and the window shows the lot's next number and counts.
TEST(ProductionWindow, EachBoardGetsItsOwnSerialNumber) {
  QTemporaryDir dir;
  FakeClock clock;
  FakeLink serial1;
  ScriptedOperator op;
  Controller c(serial1, clock, op, dir.path().toStdString() + "/");
  const ChipDefinition d = MidRangeChip();
  c.Chip = d;
  c.View.chipEntries = {"16F628A"};
  c.View.chipIndex = 0;
  c.App.BoardModel = 1;
  c.App.AutoUpdateFiles = false;
  ResetImageData(c.Image, d, true, true);
  for (size_t a = 0; a < 0x100; ++a) c.Image.RomWords[a] = static_cast<uint16_t>(a * 5 + 1);
  c.Image.FuseWords[1] = 0x3F31;
  // A lot of five numbers at words 0x7F0..0x7F1.
  const std::string num = dir.path().toStdString() + "/L7.num";
  {
    std::string error;
    std::vector<SerialUnits> numbers;
    for (uint64_t n = 300; n < 305; ++n) numbers.push_back(EncodeSerial(n, 2, SerialArea::Rom, true, d, error));
    std::ofstream out(num);
    for (const auto& line : WriteSqtp(d, {SerialArea::Rom, 0x7F0, 2}, numbers, error)) out << line << "\r\n";
  }
  std::vector<Rig*> rigs;
  TProductionForm form(c, clock, [&] { return std::make_unique<Links>(clock, rigs); });
  form.Ports->setText("a,b,other");
  form.Serials->setText(QString::fromStdString(num));
  form.AnswerYes->setChecked(true);
  form.StartButt->click();
  ASSERT_EQ(rigs.size(), 3u);
  RunUntilTotal(form, clock, rigs, "Total: 3");
  std::set<int> numbers;
  EXPECT_EQ(form.Totals->text(), "Passed: 2   Failed: 1   Total: 3");
  for (size_t i = 0; i < 2; ++i) {
    const auto& rom = rigs[i]->board.Chip().rom;
    ASSERT_GT(rom.size(), 0x7F1u);
    EXPECT_EQ(rom[0x7F0] & 0x3F00, 0x3400);
    numbers.insert((rom[0x7F0] & 0xFF) | ((rom[0x7F1] & 0xFF) << 8));
  }
  EXPECT_EQ(numbers, (std::set<int>{300, 301}));
  // The window's poll ends the run (and lets the boards go): the numbers are settled, the counts final.
  for (int i = 0; i < 100 && form.StopButt->isEnabled(); ++i) QTest::qWait(20);
  EXPECT_FALSE(form.StopButt->isEnabled());
  EXPECT_EQ(form.SerialStatus->text().toStdString(), "Lot L7:   next 302   used 2   void 0   free 3");
}

TEST(ProductionWindow, MainWindowAutoProgramChipsGoToTheLogSetHere) {
  QTemporaryDir dir;
  FakeClock clock;
  FakeLink serial1;
  ScriptedOperator op;
  Controller c(serial1, clock, op, dir.path().toStdString() + "/");
  c.Chip = MidRangeChip();
  c.View.chipEntries = {"16F628A"};
  c.View.chipIndex = 0;
  TProductionForm form(c, clock, [] { return std::unique_ptr<TProductionForm::LinkSet>(); });
  Outcome o;
  o.operation = Operation::Program;
  MemoryImage image;
  // No log file set: nothing is written, and the loop goes on.
  EXPECT_TRUE(form.logMainWindowChip(o, image, "1"));
  const std::string logPath = dir.path().toStdString() + "/auto.jsonl";
  form.LogFile->setText(QString::fromStdString(logPath));
  EXPECT_TRUE(form.logMainWindowChip(o, image, "1"));
  o.kind = OutcomeKind::Mismatch;
  EXPECT_TRUE(form.logMainWindowChip(o, image, "1"));
  std::ifstream in(logPath);
  std::stringstream log;
  log << in.rdbuf();
  EXPECT_NE(log.str().find("\"port\":\"1\",\"model\":\"R340-S\",\"chip\":\"16F628A\",\"operation\":\"program\""),
            std::string::npos)
      << log.str();
  EXPECT_NE(log.str().find("\"outcome\":\"mismatch\""), std::string::npos);
  EXPECT_EQ(form.LogView->toPlainText().count('\n'), 1);
}

}  // namespace
}  // namespace burnwell::testing

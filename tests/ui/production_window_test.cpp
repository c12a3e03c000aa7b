// The Production window: Start programs the loaded image on every listed board
// at once; each row shows its board's outcome and counts, the totals add up,
// and every board gets its line in the production log.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <QRegularExpression>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "presenters/controller.h"
#include "production/serial_run.h"
#include "image/sqtp.h"
#include "tests/protocol/engine_fixture.h"
#include "tests/support/production_window_rig.h"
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

// Runs virtual time until the window's totals have `chips` entries.
template <typename Rigs>
void RunUntilCounted(FakeClock& clock, Rigs& rigs, const TProductionForm& form, int chips) {
  const auto counted = [&] {
    int n = 0;
    const QString t = form.Totals->text();
    // "Chips: P passed, F failed, ...   Boards failed: B   Declined: D"
    const QStringList words = t.split(' ', Qt::SkipEmptyParts);
    for (int i = 0; i + 1 < words.size(); ++i) {
      bool ok = false;
      const int v = words[i].toInt(&ok);
      if (ok && (words[i + 1].startsWith("passed") || words[i + 1].startsWith("failed"))) n += v;
    }
    const qsizetype b = t.indexOf("Boards failed: ");
    if (b >= 0) n += t.mid(b + 15).section(' ', 0, 0).toInt();
    const qsizetype d = t.indexOf("Declined: ");
    if (d >= 0) n += t.mid(d + 10).section(' ', 0, 0).toInt();
    return n;
  };
  for (int steps = 0; steps < 2'000'000 && counted() < chips; ++steps) {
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

// The board list `names` as files in `dir`: names that exist, each a board of its own.
QString Boards(const QTemporaryDir& dir, const QStringList& names) {
  QStringList paths;
  for (const QString& n : names) {
    const QString path = dir.filePath(n);
    std::ofstream(path.toStdString()) << "";
    paths << path;
  }
  return paths.join(",");
}

// The window with the mid-range chip selected on an R210 and an image whose
// first `words` program words (all by default) count up in fives.
void SelectImageOnMidRangeChip(Controller& c, size_t words = SIZE_MAX) {
  c.chip() = MidRangeChip();
  c.view().chipEntries = {"16F628A"};
  c.view().chipIndex = 0;
  c.app().BoardModel = 1;
  c.app().AutoUpdateFiles = false;
  ResetImageData(c.image(), c.chip(), true, true);
  words = std::min(words, c.image().RomWords.size());
  for (size_t a = 0; a < words; ++a) c.image().RomWords[a] = static_cast<uint16_t>((a * 5 + 1) & 0x3FFF);
  c.image().FuseWords[1] = 0x3F31;
}

// A .num lot of five numbers from `first`, two words each at 0x7F0..0x7F1.
void WriteFiveNumberLot(const std::string& path, const ChipDefinition& d, uint64_t first) {
  std::string error;
  std::vector<SerialUnits> numbers;
  for (uint64_t n = first; n < first + 5; ++n) numbers.push_back(EncodeSerial(n, 2, SerialArea::Rom, true, d, error));
  std::ofstream out(path);
  for (const auto& line : WriteSqtp(d, {SerialArea::Rom, 0x7F0, 2}, numbers, error)) out << line << "\r\n";
}

// The Production window's boards: one rig per entry, each holding an erased
// mid-range chip; an entry named "other" is a board of model 3, one named
// "used" holds a chip that is not blank.
struct ErasedMidRangeBoards : TProductionForm::LinkSet {
  ErasedMidRangeBoards(FakeClock& clock, std::vector<Rig*>& seen) : clock(clock), seen(seen) {}
  std::pair<BoardLink*, int> add(const std::string& path) override {
    const std::string entry = path.substr(path.find_last_of('/') + 1);
    owned.push_back(std::make_unique<Rig>(clock, entry == "other" ? 3 : 1));
    vboard::SimChip chip = vboard::SimChip::Blank(0x1060);
    for (size_t k = 0; k < 7; ++k) chip.configErased[k] = static_cast<uint16_t>(MidRangeChip().FUSEblank[k + 1]);
    chip.Erase();
    if (entry == "used") chip.SetRom(5, 0x1234);
    owned.back()->board.Chip() = chip;
    seen.push_back(owned.back().get());
    return {&owned.back()->link, 1};
  }
  FakeClock& clock;
  std::vector<Rig*>& seen;
  std::vector<std::unique_ptr<Rig>> owned;
};

// A 12F675 as chip selection leaves it: a calibration word (the last program
// word) and bandgap bits, each chip's own from the factory.
ChipDefinition CalibratedChip() {
  ChipDefinition d = MidRangeChip();
  d.ChipName = "12F675";
  d.CoreType = BIT14_A;
  d.ROMsize = 0x400;
  d.CALword = true;
  d.BandGap = true;
  d.ChipFlags = kFlagCalWord | kFlagBandGap;
  d.ChipID = 0x0FC0;
  d.ListFuse.fill(-1);
  return d;
}

// The window with the 12F675 selected on an R210 and a short program whose
// calibration word is `calibration` (0x3FFF: the file leaves it blank).
void SelectImageOnCalibratedChip(Controller& c, uint16_t calibration) {
  c.chip() = CalibratedChip();
  c.view().chipEntries = {"12F675"};
  c.view().chipIndex = 0;
  c.app().BoardModel = 1;
  c.app().AutoUpdateFiles = false;
  ResetImageData(c.image(), c.chip(), true, true);
  c.image().RomWords.assign(0x400, 0x3FFF);
  for (size_t a = 0; a < 0x20; ++a) c.image().RomWords[a] = static_cast<uint16_t>((a * 7 + 3) & 0x3FFF);
  c.image().RomWords.back() = calibration;
  c.image().FuseWords[1] = 0x31C4;  // bandgap 11, not the erased word: no fuse question
}

// Boards made as the window opens its entries: virtual R210s (any entry),
// each with a chip fresh from the factory of the selected chip; a 12F675's
// chips each carry calibration values of their own.
struct FactoryBoards : TProductionForm::LinkSet {
  FactoryBoards(FakeClock& clock, std::vector<Rig*>& seen, const ChipDefinition& chip)
      : clock(clock), seen(seen), chip(chip) {}
  std::pair<BoardLink*, int> add(const std::string&) override {
    owned.push_back(std::make_unique<Rig>(clock, 1));
    vboard::SimChip sim = vboard::SimChip::Blank(static_cast<uint16_t>(chip.ChipID));
    for (size_t k = 0; k < 7; ++k) sim.configErased[k] = static_cast<uint16_t>(chip.FUSEblank[k + 1]);
    sim.Erase();
    if (chip.CALword) {
      sim = vboard::SimChip::WithCalibration(static_cast<uint16_t>(0x3450 + owned.size()),
                                             static_cast<uint16_t>(chip.ChipID));
      sim.configErased[0] = 0x3FFF;
      sim.config[0] = static_cast<uint16_t>(owned.size() % 2 ? 0x1FFF : 0x2FFF);  // bandgap 01 or 10
    }
    owned.back()->board.Chip() = sim;
    seen.push_back(owned.back().get());
    return {&owned.back()->link, 1};
  }
  FakeClock& clock;
  std::vector<Rig*>& seen;
  ChipDefinition chip;
  std::vector<std::unique_ptr<Rig>> owned;
};

// The SHA-256 the header names (in its text, shortened, and in full in its tooltip).
std::string HeaderSha256(const TProductionForm& form) {
  const QRegularExpressionMatch m = QRegularExpression("[0-9a-f]{64}").match(form.Header->toolTip());
  return m.hasMatch() ? m.captured(0).toStdString() : std::string();
}

std::vector<std::string> LogLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Field(const std::string& line, const std::string& key) {
  const std::string k = "\"" + key + "\":";
  const size_t at = line.find(k);
  if (at == std::string::npos) return {};
  size_t from = at + k.size(), to = from;
  if (line[from] == '"') to = line.find('"', ++from);
  else to = line.find_first_of(",}", from);
  return line.substr(from, to - from);
}

// The SHA-256 the header shows before Start is the one every chip's log
// record carries, and Start does not change it: for a chip without
// calibration, and for a 12F675 whose chips each keep their own
// calibration word and bandgap bits.
TEST(ProductionWindow, TheHeaderShowsTheSha256TheLogRecords) {
  const struct {
    const char* name;
    bool calibrated;
  } cases[] = {{"16F628A", false}, {"12F675 keeping each chip's calibration", true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    QTemporaryDir dir;
    FakeClock clock;
    FakeLink serial1;
    ScriptedOperator op;
    Controller c(serial1, clock, op, dir.path().toStdString() + "/");
    if (k.calibrated) SelectImageOnCalibratedChip(c, 0x3455);
    else SelectImageOnMidRangeChip(c, 0x40);
    std::vector<Rig*> rigs;
    TProductionForm form(c, clock, [&] { return std::make_unique<FactoryBoards>(clock, rigs, c.chip()); });
    const std::string logPath = dir.path().toStdString() + "/production.jsonl";
    form.LogFile->setText(QString::fromStdString(logPath));
    form.Ports->setText("virtual,virtual");
    form.show();
    const std::string before = HeaderSha256(form);
    ASSERT_EQ(before.size(), 64u) << form.Header->toolTip().toStdString();
    EXPECT_NE(form.Header->text().toStdString().find("SHA-256: " + before.substr(0, 16)), std::string::npos);
    form.StartButt->click();
    EXPECT_EQ(HeaderSha256(form), before) << "Start changed the header";
    ASSERT_EQ(rigs.size(), 2u);
    RunUntilCounted(clock, rigs, form, 2);
    EXPECT_EQ(form.Totals->text().left(16), "Chips: 2 passed,");
    const std::vector<std::string> lines = LogLines(logPath);
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines) EXPECT_EQ(Field(line, "image_sha256"), before) << line;
    if (k.calibrated) {
      // Each chip kept its own calibration word: the chips differ there, the records do not.
      EXPECT_NE(rigs[0]->board.Chip().rom.at(0x3FF), rigs[1]->board.Chip().rom.at(0x3FF));
      EXPECT_NE(Field(lines[0], "calibration_after"), Field(lines[1], "calibration_after"));
    }
    EXPECT_EQ(HeaderSha256(form), before);
    EXPECT_EQ(op.messages.size(), 0u);
  }
}

// Virtual boards are told apart wherever a board is named: in the rows, the
// window's log lines and the production log; and another chip or job starts
// fresh rows, counts and log lines (the production log keeps the old ones).
TEST(ProductionWindow, VirtualBoardsAreNamedApartAndANewJobStartsFresh) {
  QTemporaryDir dir;
  FakeClock clock;
  FakeLink serial1;
  ScriptedOperator op;
  Controller c(serial1, clock, op, dir.path().toStdString() + "/");
  SelectImageOnMidRangeChip(c, 0x40);
  std::vector<Rig*> rigs;
  TProductionForm form(c, clock, [&] { return std::make_unique<FactoryBoards>(clock, rigs, c.chip()); });
  const std::string logPath = dir.path().toStdString() + "/production.jsonl";
  form.LogFile->setText(QString::fromStdString(logPath));
  form.Ports->setText("virtual, virtual,virtual:R210");
  form.show();
  form.StartButt->click();
  ASSERT_EQ(rigs.size(), 3u);
  RunUntilCounted(clock, rigs, form, 3);
  const char* names[] = {"virtual#1", "virtual#2", "virtual#3"};
  ASSERT_EQ(form.Boards->rowCount(), 3);
  for (int r = 0; r < 3; ++r) EXPECT_EQ(form.Boards->item(r, 0)->text(), names[r]);
  std::set<std::string> shown, logged;
  for (int i = 0; i < form.LogView->count(); ++i) {
    const std::string text = form.LogView->item(i)->text().toStdString();
    for (const char* n : names)
      if (text.find(std::string("port ") + n + " ") != std::string::npos) shown.insert(n);
  }
  for (const std::string& line : LogLines(logPath)) logged.insert(Field(line, "port"));
  const std::set<std::string> all(std::begin(names), std::end(names));
  EXPECT_EQ(shown, all);
  EXPECT_EQ(logged, all);

  for (int i = 0; i < 200 && !form.StartButt->isEnabled(); ++i) QTest::qWait(10);  // the run is let go
  ASSERT_TRUE(form.StartButt->isEnabled());
  // Another job opens in the main window: the window starts afresh.
  ProductionPresenter::OpenJob job;
  job.job.name = "Widget";
  job.sha256 = std::string(64, 'a');
  job.path = dir.path().toStdString() + "/Widget.bwjob";
  c.production().job() = job;
  form.refreshHeader();
  EXPECT_EQ(form.Boards->rowCount(), 0);
  EXPECT_EQ(form.LogView->count(), 0);
  EXPECT_EQ(form.Totals->text(), "Chips: 0 passed, 0 failed, yield -   Boards failed: 0   Declined: 0");
  EXPECT_EQ(LogLines(logPath).size(), 3u);
  // The same job again keeps what it has; another chip starts afresh too.
  form.Ports->setText("virtual");
  rigs.clear();
  form.StartButt->click();
  ASSERT_EQ(rigs.size(), 1u);
  RunUntilCounted(clock, rigs, form, 1);
  form.refreshHeader();
  EXPECT_EQ(form.Boards->rowCount(), 1);
  EXPECT_EQ(form.LogView->count(), 1);
  for (int i = 0; i < 200 && !form.StartButt->isEnabled(); ++i) QTest::qWait(10);
  c.production().job().reset();
  SelectImageOnCalibratedChip(c, 0x3455);
  form.refreshHeader();
  EXPECT_EQ(form.Boards->rowCount(), 0);
  EXPECT_EQ(form.LogView->count(), 0);
}

// A 12F675 file that leaves the calibration word blank (not a RETLW): no
// box opens anywhere. Each chip keeps its own calibration (the consent
// boxes' safe answer), so the word's form cannot matter and the chips are
// programmed.
TEST(ProductionWindow, NoQuestionOpensABoxDuringARun) {
  QTemporaryDir dir;
  FakeClock clock;
  FakeLink serial1;
  ScriptedOperator op;  // any question fails the test
  Controller c(serial1, clock, op, dir.path().toStdString() + "/");
  SelectImageOnCalibratedChip(c, 0x3FFF);
  std::vector<Rig*> rigs;
  TProductionForm form(c, clock, [&] { return std::make_unique<FactoryBoards>(clock, rigs, c.chip()); });
  const std::string logPath = dir.path().toStdString() + "/production.jsonl";
  form.LogFile->setText(QString::fromStdString(logPath));
  form.Ports->setText("virtual,virtual");
  form.show();
  form.StartButt->click();
  EXPECT_TRUE(op.messages.empty()) << op.messages.front().text;
  ASSERT_EQ(rigs.size(), 2u);
  RunUntilCounted(clock, rigs, form, 2);
  EXPECT_TRUE(op.messages.empty());
  EXPECT_EQ(form.Totals->text().left(16), "Chips: 2 passed,");
  // The main window's image is the user's: the run put nothing right in it.
  EXPECT_EQ(c.image().RomWords.back(), 0x3FFF);
  for (Rig* r : rigs) EXPECT_EQ(r->board.Chip().rom.at(0x3FF) & 0xFF00, 0x3400);
}

TEST(ProductionWindow, StartProgramsEveryBoardAndCountsEach) {
  QTemporaryDir dir;
  FakeClock clock;
  FakeLink serial1;
  ScriptedOperator op;
  Controller c(serial1, clock, op, dir.path().toStdString() + "/");
  SelectImageOnMidRangeChip(c);

  std::vector<Rig*> rigs;

  TProductionForm form(c, clock, [&] { return std::make_unique<ErasedMidRangeBoards>(clock, rigs); });
  const std::string logPath = dir.path().toStdString() + "/production.jsonl";
  form.Ports->setText(Boards(dir, {"a", "b", "other"}));
  form.LogFile->setText(QString::fromStdString(logPath));
  // Every question keeps its safe answer: a chip that is not blank is left alone.
  EXPECT_FALSE(form.NotBlankYes->isChecked());
  EXPECT_FALSE(form.CalibrationYes->isChecked());
  EXPECT_FALSE(form.UnrecognisedYes->isChecked());
  form.Ports->setText(Boards(dir, {"a", "b", "other", "used"}));
  form.StartButt->click();
  ASSERT_EQ(rigs.size(), 4u);
  EXPECT_FALSE(form.StartButt->isEnabled());
  // The header says what every board programs.
  EXPECT_TRUE(form.Header->text().startsWith("Chip: 16F628A    Files: (no file)    SHA-256: "))
      << form.Header->text().toStdString();
  EXPECT_TRUE(form.Header->text().endsWith("Config: 3F31")) << form.Header->text().toStdString();

  RunUntilCounted(clock, rigs, form, 4);
  // A board of another model is a board that failed, not a chip; the chip
  // that was not blank was declined: neither counts against the yield.
  EXPECT_EQ(form.Totals->text(), "Chips: 2 passed, 0 failed, yield 100%   Boards failed: 1   Declined: 1");
  const struct {
    const char* port;
    const char* outcome;
    const char* passed;
    const char* failed;
    const char* boardFailed;
  } rows[] = {{"a", "done", "1", "0", "0"},
              {"b", "done", "1", "0", "0"},
              {"other", "wrong_model", "0", "0", "1"},
              {"used", "declined", "0", "0", "0"}};
  ASSERT_EQ(form.Boards->rowCount(), 4);
  for (int r = 0; r < 4; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(form.Boards->item(r, 0)->text(), dir.filePath(rows[r].port));
    // Names that are no device on this machine stand for themselves.
    EXPECT_EQ(form.Boards->item(r, 1)->text(), dir.filePath(rows[r].port));
    EXPECT_TRUE(form.Boards->item(r, 5)->text().startsWith(rows[r].outcome)) << form.Boards->item(r, 5)->text().toStdString();
    EXPECT_EQ(form.Boards->item(r, 6)->text(), rows[r].passed);
    EXPECT_EQ(form.Boards->item(r, 7)->text(), rows[r].failed);
    EXPECT_EQ(form.Boards->item(r, 8)->text(), rows[r].boardFailed);
  }
  // The log pane: a readable line per chip, coloured by how it counted.
  ASSERT_EQ(form.LogView->count(), 4);
  int boardLines = 0;
  QColor passedColour, boardColour;
  for (int i = 0; i < form.LogView->count(); ++i) {
    const QListWidgetItem* item = form.LogView->item(i);
    EXPECT_FALSE(item->text().contains('{')) << item->text().toStdString();
    if (item->text().contains("board failed (wrong_model)")) {
      ++boardLines;
      boardColour = item->foreground().color();
    }
    if (item->text().contains(" passed ")) passedColour = item->foreground().color();
  }
  EXPECT_EQ(boardLines, 1);
  EXPECT_TRUE(passedColour.isValid());
  EXPECT_NE(passedColour, boardColour);
  // The same chip is programmed once its consent is given.
  form.NotBlankYes->setChecked(true);
  EXPECT_TRUE(form.UnrecognisedYes->isEnabled());
  form.Ports->setText(Boards(dir, {"used"}));
  for (int i = 0; i < 200 && !form.StartButt->isEnabled(); ++i) QTest::qWait(10);  // the run is let go
  ASSERT_TRUE(form.StartButt->isEnabled());
  rigs.clear();
  form.StartButt->click();
  ASSERT_EQ(rigs.size(), 1u);
  RunUntilCounted(clock, rigs, form, 5);
  EXPECT_EQ(form.Totals->text(), "Chips: 3 passed, 0 failed, yield 100%   Boards failed: 1   Declined: 1");
  std::ifstream in(logPath);
  std::stringstream log;
  log << in.rdbuf();
  int lines = 0;
  for (char ch : log.str()) lines += ch == '\n';
  EXPECT_EQ(lines, 5);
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
  SelectImageOnMidRangeChip(c, 0x100);
  // A lot of five numbers at words 0x7F0..0x7F1.
  const std::string num = dir.path().toStdString() + "/L7.num";
  WriteFiveNumberLot(num, d, 300);
  std::vector<Rig*> rigs;
  TProductionForm form(c, clock, [&] { return std::make_unique<ErasedMidRangeBoards>(clock, rigs); });
  form.Ports->setText(Boards(dir, {"a", "b", "other"}));
  form.Serials->setText(QString::fromStdString(num));
  const std::string logPath = dir.path().toStdString() + "/production.jsonl";
  form.LogFile->setText(QString::fromStdString(logPath));
  form.StartButt->click();
  // The store opens off the window's thread; the boards start once it has.
  for (int i = 0; i < 500 && rigs.size() < 3; ++i) QTest::qWait(10);
  ASSERT_EQ(rigs.size(), 3u);
  RunUntilCounted(clock, rigs, form, 3);
  // Read the chips before the window's poll ends the run and lets the boards go.
  std::set<int> numbers;
  for (size_t i = 0; i < 2; ++i) {
    const auto& rom = rigs[i]->board.Chip().rom;
    ASSERT_GT(rom.size(), 0x7F1u);
    EXPECT_EQ(rom[0x7F0] & 0x3F00, 0x3400);
    numbers.insert((rom[0x7F0] & 0xFF) | ((rom[0x7F1] & 0xFF) << 8));
  }
  EXPECT_EQ(numbers, (std::set<int>{300, 301}));
  // Each chip's number is in its log record and its line in the window.
  std::set<std::string> logged, shown;
  for (const std::string& line : LogLines(logPath)) logged.insert(Field(line, "serial"));
  EXPECT_EQ(logged, (std::set<std::string>{"300", "301", "null"}));
  for (int i = 0; i < form.LogView->count(); ++i) {
    const QString text = form.LogView->item(i)->text();
    for (const char* n : {"300", "301"})
      if (text.contains(QString("serial ") + n)) shown.insert(n);
  }
  EXPECT_EQ(shown, (std::set<std::string>{"300", "301"}));
  for (int i = 0; i < 100 && form.StopButt->isEnabled(); ++i) QTest::qWait(20);
  EXPECT_FALSE(form.StopButt->isEnabled());
  EXPECT_EQ(form.SerialStatus->text().toStdString(), "Lot L7:   next 302   used 2   void 0   free 3");
}

// A store that stops answering (another connection holds its file locked)
// never holds up the window: it stays responsive, says the store does not
// answer, and the run goes on once the store answers again.
TEST(ProductionWindow, AStoreThatDoesNotAnswerLeavesTheWindowResponsive) {
  QTemporaryDir dir;
  FakeClock clock;
  FakeLink serial1;
  ScriptedOperator op;
  Controller c(serial1, clock, op, dir.path().toStdString() + "/");
  const ChipDefinition d = MidRangeChip();
  SelectImageOnMidRangeChip(c, 0x100);
  const std::string num = dir.path().toStdString() + "/L8.num";
  WriteFiveNumberLot(num, d, 800);
  const std::string db = dir.path().toStdString() + "/lots.db";
  {
    StoreAddress address;
    std::string why;
    ASSERT_TRUE(ParseStoreAddress("sqlite:" + db, address, why));
    StoreError e;
    auto store = OpenSerialStore(address, e);
    ASSERT_TRUE(store) << e.message;
    std::vector<std::string> lines;
    SqtpFile file;
    ASSERT_TRUE(ReadNumFile(num, c.chip(), lines, file, why)) << why;
    ASSERT_TRUE(ImportNumFile(*store, "L8", c.chip().ChipName, num, file, e)) << e.message;
  }
  std::vector<Rig*> rigs;
  TProductionForm form(c, clock, [&] { return std::make_unique<ErasedMidRangeBoards>(clock, rigs); });
  form.Ports->setText(Boards(dir, {"a", "b"}));
  form.Serials->setText(QString::fromStdString("sqlite:" + db));
  form.Lot->setText("L8");
  form.show();

  {
    // Another program holds the store's file: every write waits for it.
    QSqlDatabase holder = QSqlDatabase::addDatabase("QSQLITE", "holder");
    holder.setDatabaseName(QString::fromStdString(db));
    ASSERT_TRUE(holder.open());
    QSqlQuery lock(holder);
    ASSERT_TRUE(lock.exec("BEGIN EXCLUSIVE")) << lock.lastError().text().toStdString();

    // The event loop's longest pause while the store hangs for 3 s.
    QElapsedTimer since;
    since.start();
    qint64 last = 0, longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
      const qint64 now = since.elapsed();
      longest = std::max(longest, now - last);
      last = now;
    });
    tick.start(5);
    form.StartButt->click();
    while (since.elapsed() < 3000) QTest::qWait(10);
    tick.stop();
    std::cout << "longest event-loop stall while the store hangs: " << longest << " ms\n";
    EXPECT_LT(longest, 1000) << "the window waited for the store";
    EXPECT_TRUE(rigs.empty()) << "no board starts before the store has a number for it";
    EXPECT_NE(form.SerialStatus->text().toStdString().find("Serial store sqlite:" + db + ": no answer for"),
              std::string::npos)
        << form.SerialStatus->text().toStdString();
    EXPECT_TRUE(form.StopButt->isEnabled());
    ASSERT_TRUE(lock.exec("COMMIT"));
  }
  QSqlDatabase::removeDatabase("holder");
  for (int i = 0; i < 500 && rigs.size() < 2; ++i) QTest::qWait(10);
  ASSERT_EQ(rigs.size(), 2u) << form.SerialStatus->text().toStdString();
  RunUntilCounted(clock, rigs, form, 2);
  for (int i = 0; i < 500 && form.StopButt->isEnabled(); ++i) QTest::qWait(10);
  EXPECT_FALSE(form.StopButt->isEnabled());
  EXPECT_EQ(form.SerialStatus->text().toStdString(), "Lot L8:   next 802   used 2   void 0   free 3");
}

// An open job fixes the serial fields as it fixes the image: its store (a
// relative one taken from the job file's folder), lot and policy, locked.
TEST(ProductionWindow, AJobFixesTheSerialFields) {
  QTemporaryDir dir;
  FakeClock clock;
  FakeLink serial1;
  ScriptedOperator op;
  Controller c(serial1, clock, op, dir.path().toStdString() + "/");
  c.chip() = MidRangeChip();
  const auto noLinks = [] { return std::unique_ptr<TProductionForm::LinkSet>(); };
  TProductionForm form(c, clock, noLinks);
  form.show();
  EXPECT_TRUE(form.Serials->isEnabled());

  ProductionPresenter::OpenJob job;
  job.job.name = "Widget";
  job.job.serialsJson = R"({"store": "sqlite:lots.db", "lot": "2026-12-A", "on_fail": "reuse"})";
  job.path = "/srv/jobs/Widget.bwjob";
  c.production().job() = job;
  form.refreshHeader();
  EXPECT_EQ(form.Serials->text().toStdString(), "sqlite:/srv/jobs/lots.db");
  EXPECT_EQ(form.Lot->text().toStdString(), "2026-12-A");
  EXPECT_EQ(form.OnFail->currentIndex(), 1);
  EXPECT_FALSE(form.Serials->isEnabled());
  EXPECT_FALSE(form.Lot->isEnabled());
  EXPECT_FALSE(form.OnFail->isEnabled());

  // A job without serial numbers gives none.
  c.production().job()->job.serialsJson = "null";
  form.refreshHeader();
  EXPECT_TRUE(form.Serials->text().isEmpty());
  EXPECT_FALSE(form.Serials->isEnabled());
  c.production().job().reset();
  form.refreshHeader();
  EXPECT_TRUE(form.Serials->isEnabled());
}

// With the file's calibration agreed to, a calibration word that is not in its
// RETLW form would go into every chip as it is: the consent table answers the
// question with Cancel, and the run does not start, saying why in the
// Production window. Still no box opens in the main window.
TEST(ProductionWindow, AQuestionThatStopsTheRunSaysWhyInTheProductionWindow) {
  QTemporaryDir dir;
  FakeClock clock;
  FakeLink serial1;
  ScriptedOperator op;  // any question fails the test
  Controller c(serial1, clock, op, dir.path().toStdString() + "/");
  SelectImageOnCalibratedChip(c, 0x3FFF);
  QuietProductionView view;
  bool linked = false;
  ProductionWindowPresenter window(c, clock, [&] {
    linked = true;
    return std::unique_ptr<ProductionLinkSet>();
  }, view);
  ProductionWindowPresenter::Form form;
  form.boards = "virtual,virtual";
  form.consent.replaceCalibration = true;
  EXPECT_FALSE(window.start(form, false));
  EXPECT_FALSE(linked) << "no board is contacted";
  EXPECT_TRUE(op.messages.empty());
  ASSERT_EQ(view.errors.size(), 1u);
  EXPECT_EQ(view.errors[0],
            "Not started: The OSCAL value should be in the form of a RETLW instruction [ 34xx ] Currently [ 3Fxx ] "
            "Do you want this changed? - Cancel");
  EXPECT_EQ(window.lastExitCode(), kExitFailed);
}

// Options > Production... brings a minimized window back.
TEST(ProductionWindow, OpeningItAgainBringsBackAMinimizedWindow) {
  QTemporaryDir dir;
  FakeClock clock;
  FakeLink serial1;
  ScriptedOperator op;
  Controller c(serial1, clock, op, dir.path().toStdString() + "/");
  TProductionForm form(c, clock, [] { return std::unique_ptr<TProductionForm::LinkSet>(); });
  form.bringBack();
  EXPECT_TRUE(form.isVisible());
  form.showMinimized();
  ASSERT_TRUE(form.isMinimized());
  form.bringBack();
  EXPECT_FALSE(form.isMinimized());
  EXPECT_TRUE(form.isVisible());
}

TEST(ProductionWindow, MainWindowAutoProgramChipsGoToTheLogSetHere) {
  QTemporaryDir dir;
  FakeClock clock;
  FakeLink serial1;
  ScriptedOperator op;
  Controller c(serial1, clock, op, dir.path().toStdString() + "/");
  c.chip() = MidRangeChip();
  c.view().chipEntries = {"16F628A"};
  c.view().chipIndex = 0;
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
  EXPECT_EQ(form.LogView->count(), 2);
}

}  // namespace
}  // namespace burnwell::testing

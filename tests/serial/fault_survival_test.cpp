// The whole program's path to the board under stress, over a real pseudo-
// terminal served by burnwell-boardsim: Serial1 (TSerial), the Qt clock, the
// controller and its engine. A pseudo-terminal has no reset line: the board
// identifies itself when the port is opened, and a later reset pulse goes
// unanswered ("Reset failed").
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/file_io.h"
#include "presenters/controller.h"
#include "production/qt_host.h"
#include "tests/support/fakes.h"
#include "tests/support/temp_dir.h"
#include "tests/virtualboard/boardsim_process.h"

namespace burnwell {
namespace {

using testing::BoardSimProcess;
using testing::ScriptedOperator;
using testing::TempDir;

class OverPty : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(BURNWELL_SOURCE_DIR_PATH "/resources/chipinfo.cid", home.file("chipinfo.cid"));
    sim = std::make_unique<BoardSimProcess>(BURNWELL_BOARDSIM, std::vector<std::string>{"--model", "R340-S"});
    ASSERT_TRUE(sim->started());
    pty = sim->ReadLine();
    ASSERT_EQ(pty.rfind("/dev/", 0), 0u) << pty;
    host.SetPortOverride(1, pty);
    c = std::make_unique<Controller>(host.Link(), clock, op, home.str());
    host.Attach(c.get());
    c->app().StartupPending = false;
    ASSERT_TRUE(c->chipList().CheckAndLoadChipData());
  }
  void TearDown() override { host.Attach(nullptr); }

  void Select(const std::string& name) {
    const int i = c->chipList().FindChipCBText(name);
    ASSERT_GE(i, 0) << name;
    c->view().chipIndex = i;
    c->chipList().PreSelectChip();
    // The board's socket holds that chip.
    char id[8];
    std::snprintf(id, sizeof id, "%04X", static_cast<unsigned>(c->chip().ChipID));
    Board(std::string("chip blank ") + id);
  }
  // The board is met when the port opens (no reset line on a terminal).
  void Open() {
    ASSERT_TRUE(c->ports().ActivateSerialPort(1));
    ASSERT_TRUE(Pump([&] { return c->view().statusText == "R340-S board connected"; }, 5000));
  }
  bool Pump(const std::function<bool()>& done, int ms) { return host.RunUntil(done, ms); }
  bool WaitIdle(int ms = 20000) {
    return Pump([&] { return !c->OperationRunning() && !c->Timer1Enabled(); }, ms);
  }
  void Board(const std::string& command) {
    ASSERT_TRUE(sim->Command(command));
    ASSERT_EQ(sim->ReadLine(), "ok") << command;
  }
  bool Saw(const std::string& prefix) const {
    for (const auto& m : op.messages)
      if (m.text.rfind(prefix, 0) == 0) return true;
    return false;
  }
  int Count(const std::string& prefix) const {
    int n = 0;
    for (const auto& m : op.messages) n += m.text.rfind(prefix, 0) == 0;
    return n;
  }
  void LoadPattern() {
    c->files().ResetCodeMemory(true, true);
    for (size_t i = 0; i < c->image().RomWords.size(); ++i)
      c->image().RomWords[i] = static_cast<uint16_t>((i * 37 + 5) & c->chip().ROMblank);
    for (size_t i = 0; i < c->image().EepromBytes.size(); ++i) c->image().EepromBytes[i] = static_cast<uint8_t>(i ^ 0x5A);
    c->app().AutoUpdateFiles = false;
    c->app().IgnoreBlankCheck = true;  // the second run programs over the first
  }

  TempDir home;
  std::unique_ptr<BoardSimProcess> sim;
  std::string pty;
  int argc = 0;
  QtHost host{argc, nullptr};
  Clock& clock = host.Clk();
  ScriptedOperator op;
  std::unique_ptr<Controller> c;
};

TEST_F(OverPty, ProgramAndVerifyWithBurstsAndWithBytesOneAtATime) {
  Select("16F628A");
  Open();
  LoadPattern();
  for (const bool paced : {false, true}) {
    SCOPED_TRACE(paced ? "paced" : "bursts");
    Board(paced ? "pace on" : "pace off");
    op.answers = {MsgAnswer::No};  // fuses still blank: do not open the editor
    c->commands().ProgButtClick();
    ASSERT_TRUE(WaitIdle(60000));
    EXPECT_EQ(op.lastMessage(), "Programming complete.");
    c->commands().VerfButtClick();
    ASSERT_TRUE(WaitIdle(60000));
    EXPECT_EQ(op.lastMessage(), "Data verified");
  }
}

TEST_F(OverPty, BoardVanishingMidStreamEndsTheReadOnce) {
  Select("16F877A");
  Open();
  Board("pace on");  // the 16 KB stream takes seconds at the line rate
  c->commands().ReadButtClick();
  // The words read so far go into the image as they arrive.
  ASSERT_TRUE(Pump([&] { return c->image().RomWords.size() >= 512; }, 20000));
  ::kill(sim->pid(), SIGKILL);  // the other side of the terminal goes away
  ASSERT_TRUE(WaitIdle());
  EXPECT_FALSE(host.Link().Active());
  ASSERT_TRUE(c->lastOutcome());
  EXPECT_EQ(c->lastOutcome()->kind, OutcomeKind::PortError);
  EXPECT_EQ(c->view().comLabel, "COM x");
  EXPECT_EQ(Count("The connection to the programmer board was lost"), 1);
  EXPECT_GE(c->image().RomWords.size(), 512u);  // what was read so far stays
  // Nothing keeps running afterwards.
  Pump([] { return false; }, 500);
  EXPECT_FALSE(c->OperationRunning());
  EXPECT_EQ(Count("The connection to the programmer board was lost"), 1);
}

TEST_F(OverPty, GarbageFloodDuringAStreamEndsInAReceiveError) {
  Select("16F877A");
  Open();
  Board("pace on");
  c->commands().ReadButtClick();
  ASSERT_TRUE(Pump([&] { return c->image().RomWords.size() >= 256; }, 20000));
  Board("fault noise 4000");
  Board("pace off");
  ASSERT_TRUE(WaitIdle(30000));
  EXPECT_TRUE(Saw("Received data error.\r\rAbout to apply reset..."));
  // The board's reset cannot reach a terminal; the rest of the stream that
  // still arrives ends the wait for its identification.
  EXPECT_FALSE(c->OperationRunning());
  ASSERT_TRUE(c->lastOutcome());
  EXPECT_EQ(c->lastOutcome()->kind, OutcomeKind::ReceiveError);
  EXPECT_TRUE(host.Link().Active());
}

TEST_F(OverPty, ResetWithoutIdentificationIsReportedAndLeavesTheProgramIdle) {
  Select("16F628A");
  Open();
  c->commands().Reset1Click();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(op.lastMessage().rfind("Reset failed. Please check...\r\rCommunications port, currently [ COM 1 ]", 0), 0u);
  EXPECT_EQ(c->view().statusText, "Ready");
  EXPECT_TRUE(c->view()[Ctl::ButtonPanel].enabled);
}

TEST_F(OverPty, SilentBoardIsProbedThenReportedNotResponding) {
  Select("16F628A");
  Open();
  LoadPattern();
  Board("fault silence 0B");
  c->commands().VerfButtClick();
  ASSERT_TRUE(WaitIdle(30000));
  EXPECT_TRUE(Saw("The board is not responding\r\rAbout to apply reset..."));
  EXPECT_FALSE(c->OperationRunning());
}

}  // namespace
}  // namespace burnwell

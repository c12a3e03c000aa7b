// Switching the open port to another board through the port dialog, as the
// user does it, over the program's real links: the in-process virtual board
// and burnwell-boardsim on a pseudo-terminal, in every pairing. The board the
// port now leads to must be met ("board connected"), with no "Reset failed".
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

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

enum class Board { Virtual, Boardsim };

struct SwitchCase {
  const char* name;
  Board from;
  Board to;
};

void PrintTo(const SwitchCase& k, std::ostream* os) { *os << k.name; }

class PortSwitch : public ::testing::TestWithParam<SwitchCase> {
 protected:
  // What a port stands for; every burnwell-boardsim gets a terminal of its own.
  std::string Target(Board board) {
    if (board == Board::Virtual) return "virtual";
    sims.push_back(std::make_unique<BoardSimProcess>(BURNWELL_BOARDSIM, std::vector<std::string>{"--model", "R340-S"}));
    if (!sims.back()->started()) return {};
    return sims.back()->ReadLine();
  }
  bool Idle() const { return !c->OperationRunning() && !c->Timer1Enabled(); }

  std::vector<std::unique_ptr<BoardSimProcess>> sims;
  TempDir home;
  int argc = 0;
  QtHost host{argc, nullptr};
  ScriptedOperator op;
  std::unique_ptr<Controller> c;
};

TEST_P(PortSwitch, EndsInBoardConnected) {
  const SwitchCase& k = GetParam();
  const std::string one = Target(k.from), two = Target(k.to);
  ASSERT_FALSE(one.empty());
  ASSERT_FALSE(two.empty());
  host.SetPortOverride(1, one);
  host.SetPortOverride(2, two);
  c = std::make_unique<Controller>(host.Link(), host.Clk(), op, home.str());
  c->app().StartupPending = false;

  // Port 1 open, its board met (a reset on the virtual board; on a terminal
  // the board identifies itself as the port opens).
  ASSERT_TRUE(c->ports().ActivateSerialPort(1));
  if (k.from == Board::Virtual) c->commands().Reset1Click();
  ASSERT_TRUE(host.RunUntil([&] { return c->view().statusText == "R340-S board connected" && Idle(); }, 5000))
      << c->view().statusText;

  // File > Port, 2, OK.
  op.dialogResults.push_back({"port", true});
  op.onDialog = [&](const std::string&) { c->ports().dialog().text = "2"; };
  c->view().statusText.clear();
  c->ports().Port1Click();
  // The watchdog ends the wait for the board at the latest 1.9 s after the switch.
  ASSERT_TRUE(host.RunUntil([&] { return Idle(); }, 5000));
  EXPECT_EQ(c->view().comLabel, "COM 2");
  EXPECT_EQ(c->view().statusText, "R340-S board connected");
  EXPECT_EQ(op.messages.size(), 0u) << op.lastMessage();
  ASSERT_TRUE(c->lastOutcome());
  EXPECT_EQ(c->lastOutcome()->kind, OutcomeKind::Done);
  host.Link().SetActive(false);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, PortSwitch,
    ::testing::Values(SwitchCase{"VirtualToVirtual", Board::Virtual, Board::Virtual},
                      SwitchCase{"BoardsimToVirtual", Board::Boardsim, Board::Virtual},
                      SwitchCase{"VirtualToBoardsim", Board::Virtual, Board::Boardsim},
                      SwitchCase{"BoardsimToBoardsim", Board::Boardsim, Board::Boardsim}),
    [](const ::testing::TestParamInfo<SwitchCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace burnwell

// The line faults of the virtual board: noise flips one bit of a byte with a
// given probability in either direction, repeatably for a seed, and notes
// each flip in the transcript; loss drops bytes the same way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "virtualboard/board_console.h"
#include "virtualboard/virtual_board.h"

namespace burnwell::vboard {
namespace {

// The board's answers to `rounds` protocol queries, and what it took in.
struct Exchange {
  std::vector<uint8_t> out;
  std::string transcript;
  int flips = 0;
};

Exchange Talk(double p, uint64_t seed, bool loss = false, int rounds = 200) {
  VirtualBoard board(1);
  board.SetResetLine(board.RunLevel());
  board.TakeAllOutput();
  if (loss)
    board.SetLineLoss(p, seed);
  else
    board.SetLineNoise(p, seed);
  Exchange e;
  for (int i = 0; i < rounds; ++i) {
    board.PressReset();  // a changed command byte may leave the board waiting for a probe
    board.Write({'P', 0x15, 0x01});  // the protocol name, then out of command mode
    const auto got = board.TakeAllOutput();
    e.out.insert(e.out.end(), got.begin(), got.end());
  }
  e.transcript = board.TranscriptText();
  e.flips = board.LineFlips();
  return e;
}

int BitsApart(uint8_t a, uint8_t b) { return __builtin_popcount(static_cast<unsigned>(a ^ b)); }

TEST(LineNoise, SameSeedSameRunOtherSeedOtherRun) {
  const Exchange a = Talk(0.05, 7), b = Talk(0.05, 7), c = Talk(0.05, 8);
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(a.transcript, b.transcript);
  EXPECT_NE(a.transcript, c.transcript);
}

TEST(LineNoise, FlipsOneBitNowAndThenBothWaysAndNotesIt) {
  const Exchange clean = Talk(0, 1);
  EXPECT_EQ(clean.flips, 0);
  const Exchange noisy = Talk(0.02, 3);
  // 200 rounds of 3 bytes in and (when all goes well) 8 out: ~22 flips expected.
  EXPECT_GT(noisy.flips, 5);
  EXPECT_LT(noisy.flips, 60);
  EXPECT_NE(noisy.transcript.find("-- noise: host byte"), std::string::npos);
  EXPECT_NE(noisy.transcript.find("-- noise: board byte"), std::string::npos);
  // Every flip note names a byte and what it became, one bit apart.
  size_t at = 0;
  int notes = 0;
  while ((at = noisy.transcript.find("-- noise: ", at)) != std::string::npos) {
    const size_t arrow = noisy.transcript.find(" -> ", at);
    ASSERT_NE(arrow, std::string::npos);
    const auto was = static_cast<uint8_t>(std::stoi(noisy.transcript.substr(arrow - 2, 2), nullptr, 16));
    const auto now = static_cast<uint8_t>(std::stoi(noisy.transcript.substr(arrow + 4, 2), nullptr, 16));
    EXPECT_EQ(BitsApart(was, now), 1);
    ++notes;
    at = arrow;
  }
  EXPECT_EQ(notes, noisy.flips);
}

TEST(LineNoise, LossDropsBytes) {
  const Exchange clean = Talk(0, 1, true);
  const Exchange lossy = Talk(0.05, 5, true);
  EXPECT_GT(lossy.flips, 0);
  EXPECT_LT(lossy.out.size(), clean.out.size());
  EXPECT_NE(lossy.transcript.find(" lost"), std::string::npos);
}

TEST(LineNoise, ConsoleCommand) {
  VirtualBoard board(1);
  EXPECT_TRUE(RunConsoleCommand(board, "noise 0.0003 42").ok);
  EXPECT_DOUBLE_EQ(board.LineNoise(), 0.0003);
  EXPECT_TRUE(RunConsoleCommand(board, "noise off").ok);
  EXPECT_EQ(board.LineNoise(), 0);
  EXPECT_TRUE(RunConsoleCommand(board, "noise 1").ok);
  EXPECT_EQ(board.LineNoise(), 1);
  for (const char* bad : {"noise", "noise x", "noise 2", "noise -0.1", "noise 0.1 -3", "noise 0.1 7 9", "noise off 3"})
    EXPECT_FALSE(RunConsoleCommand(board, bad).ok) << bad;
  EXPECT_TRUE(RunConsoleCommand(board, "fault clear").ok);
  EXPECT_EQ(board.LineNoise(), 0);
}

}  // namespace
}  // namespace burnwell::vboard

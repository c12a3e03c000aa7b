// The in-process link over the virtual board, and the rig's run loop driven by
// a small scripted host (send, wait for n bytes, send the next; a 14-tick
// watchdog), independent of the protocol engine.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "tests/support/board_rig.h"

namespace burnwell::testing {
namespace {

using Bytes = std::vector<uint8_t>;
using vboard::ChipParams;

Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Sends each step's bytes and waits for its reply length; gives up after 14
// silent ticks of its 100 ms timer.
struct ScriptHost : BoardLinkEvents {
  struct Step {
    Bytes send;
    size_t expect;
  };
  ScriptHost(LinkRig& rig) : rig(rig), timer(rig.clock.createTimer([this] { Tick(); }, false)) {
    rig.link.setEvents(this);
  }
  void Start() {
    timer->start(100);
    Next();
  }
  void Next() {
    if (steps.empty()) {
      timer->stop();
      return;
    }
    rig.link.SendString(steps.front().send.data(), steps.front().send.size());
    sentInHandler = sentInHandler || handling;
    // Whatever the board answered to that is not handed over from in here.
    if (handling) deliveredInside = deliveredInside || rig.link.Deliver();
  }
  void bytesArrived() override {
    reentered = reentered || handling;
    handling = true;
    ++rxEvents;
    watchdog = 0;
    eventSizes.push_back(rig.link.RxWaiting());
    uint8_t b;
    while (rig.link.ReadByte(b)) rx.push_back(b);
    if (!steps.empty() && rx.size() >= steps.front().expect) {
      replies.push_back(rx);
      rx.clear();
      steps.pop_front();
      Next();
    }
    handling = false;
  }
  void linkLost(const std::string& reason) override { lost.push_back(reason); }
  void Tick() {
    if (++watchdog == 14) {
      timedOut = true;
      timer->stop();
    }
  }

  LinkRig& rig;
  std::unique_ptr<Timer> timer;
  std::deque<Step> steps;
  Bytes rx;
  std::vector<Bytes> replies;
  std::vector<int> eventSizes;
  std::vector<std::string> lost;
  int rxEvents = 0;
  int watchdog = 0;
  bool timedOut = false;
  bool handling = false;
  bool reentered = false;
  bool sentInHandler = false;
  bool deliveredInside = false;
};

Bytes Params(uint16_t rom, uint16_t eeprom) {
  ChipParams p;
  p.romSize = rom;
  p.eepromSize = eeprom;
  p.coreType = 5;
  Bytes b{'P', 0x03};
  const auto pb = p.bytes();
  b.insert(b.end(), pb.begin(), pb.end());
  return b;
}

// The reset pulse of a model that runs with the line low.
void Pulse(LinkRig& rig) {
  rig.link.SetModemLine(ModemLine::DTR, true);
  rig.advance(1000);
  rig.link.SetModemLine(ModemLine::DTR, false);
}

RigOptions Model0(bool pacing = false) {
  RigOptions o;
  o.model = 0;
  o.pacing = pacing;
  return o;
}

TEST(VirtualBoardLink, OpeningRaisesAndClosingLowersTheLines) {
  LinkRig rig(Model0());
  rig.link.SetActive(true);
  EXPECT_TRUE(rig.link.Dtr());
  EXPECT_TRUE(rig.link.Rts());
  EXPECT_TRUE(rig.board.ResetLine());
  EXPECT_EQ(rig.board.Mode(), vboard::BoardMode::Reset);  // model 0 runs with the line low
  rig.link.SetPort(3);  // reopens on the new number
  rig.link.SetPort(3);  // same number: nothing
  rig.link.SetActive(false);
  EXPECT_FALSE(rig.link.Dtr());
  EXPECT_FALSE(rig.board.ResetLine());
  EXPECT_EQ(rig.link.LineLog(), (std::vector<std::string>{"open 1", "close", "open 3", "close"}));
  EXPECT_EQ(rig.link.DeviceName(3), "virtual:R210");
}

TEST(VirtualBoardLink, ClosedPortReportsNotActive) {
  LinkRig rig(Model0());
  rig.link.SendByte('P');
  EXPECT_EQ(rig.link.LastError(), -1);
  rig.link.ClearError();
  uint8_t b = 0;
  EXPECT_EQ(rig.link.ReadByte(b), 0);
  EXPECT_EQ(rig.link.LastError(), -1);
  EXPECT_TRUE(rig.board.Commands().empty());
  rig.link.SetOpenable(false);
  rig.link.SetActive(true);
  EXPECT_FALSE(rig.link.Active());
}

TEST(VirtualBoardLink, StringLongerThanTheTransmitQueueIsNotSent) {
  LinkRig rig(Model0());
  rig.link.SetActive(true);
  rig.link.SetModemLine(ModemLine::DTR, false);
  const Bytes tooLong(1025, 'P');
  rig.link.SendString(tooLong.data(), tooLong.size());
  EXPECT_EQ(rig.link.LastError(), -2);
  EXPECT_TRUE(rig.board.Commands().empty());
  const Bytes fits(1024, 0x00);
  rig.link.ClearError();
  rig.link.SendString(fits.data(), fits.size());
  EXPECT_EQ(rig.link.LastError(), 0);
  EXPECT_EQ(rig.board.StrayBytes(), 1024);
}

TEST(LinkRig, ResetHandshakeAndPacedStream) {
  LinkRig rig(Model0(true));
  ScriptHost host(rig);
  rig.link.SetActive(true);
  Pulse(rig);
  host.steps = {{{}, 2},                  // the identification after the pulse
                {Params(1024, 0), 2},     // "PI"
                {{0x04}, 1},
                {{0x0B}, 2048},
                {{0x05}, 1},
                {{0x01}, 1}};
  host.Start();
  EXPECT_TRUE(rig.run(10'000));
  ASSERT_EQ(host.replies.size(), 6u);
  EXPECT_EQ(host.replies[0], (Bytes{'B', 0}));
  EXPECT_EQ(host.replies[1], B("PI"));
  EXPECT_EQ(host.replies[3].size(), 2048u);
  EXPECT_EQ(host.replies[5], B("Q"));
  EXPECT_FALSE(host.timedOut);
  EXPECT_FALSE(host.reentered);
  EXPECT_TRUE(host.sentInHandler);
  EXPECT_FALSE(host.deliveredInside);
  // 1 s of pulse, then 2048 bytes at 1920 a second: the stream arrives over
  // more than a second, in many receive events.
  EXPECT_GE(rig.nowMs(), 1000 + 1066);
  EXPECT_LT(rig.nowMs(), 1000 + 1200);
  EXPECT_GT(host.rxEvents, 100);
}

TEST(LinkRig, UnpacedStreamArrivesInOneEvent) {
  LinkRig rig(Model0());
  ScriptHost host(rig);
  rig.link.SetActive(true);
  rig.link.SetModemLine(ModemLine::DTR, false);
  host.steps = {{{}, 2}, {Params(1024, 0), 2}, {{0x0B}, 2048}};
  host.Start();
  EXPECT_TRUE(rig.run());
  ASSERT_EQ(host.replies.size(), 3u);
  EXPECT_EQ(host.eventSizes, (std::vector<int>{2, 2, 2048}));
}

TEST(LinkRig, SilentBoardRunsTheWatchdogInVirtualTime) {
  LinkRig rig(Model0());
  ScriptHost host(rig);
  rig.link.SetActive(true);
  rig.link.SetModemLine(ModemLine::DTR, false);
  rig.board.SilenceFrom(0x0B);
  host.steps = {{{}, 2}, {Params(16, 0), 2}, {{0x0B}, 32}};
  host.Start();
  const long long before = rig.nowMs();
  EXPECT_TRUE(rig.run());
  EXPECT_TRUE(host.timedOut);
  EXPECT_EQ(host.replies.size(), 2u);
  EXPECT_GE(rig.nowMs() - before, 1400);
  EXPECT_LT(rig.nowMs() - before, 1500);
  EXPECT_EQ(rig.board.Mode(), vboard::BoardMode::Silent);
}

TEST(LinkRig, LatencyKeepsTheIdentificationInOneEvent) {
  for (long long latency : {2'000LL, 0LL}) {
    SCOPED_TRACE(latency);
    RigOptions o = Model0(true);
    o.rxLatencyUs = latency;
    LinkRig rig(o);
    ScriptHost host(rig);
    rig.link.SetActive(true);
    Pulse(rig);
    host.steps = {{{}, 2}};
    host.Start();
    EXPECT_TRUE(rig.run());
    // Paced, 'B' and the model cross the wire half a millisecond apart.
    EXPECT_EQ(host.eventSizes, (latency ? std::vector<int>{2} : std::vector<int>{1, 1}));
  }
}

TEST(LinkRig, LimitStopsARunThatNeverGoesIdle) {
  LinkRig rig(Model0());
  int ticks = 0;
  auto timer = rig.clock.createTimer([&] { ++ticks; }, false);
  timer->start(100);
  EXPECT_FALSE(rig.run(1'000));
  EXPECT_EQ(ticks, 10);
  EXPECT_EQ(rig.nowMs(), 1'000);
  EXPECT_EQ(rig.ticks, 10);
}

TEST(LinkRig, StartRestartsTheIntervalAndStopHoldsIt) {
  LinkRig rig(Model0());
  std::vector<long long> at;
  auto timer = rig.clock.createTimer([&] { at.push_back(rig.nowMs()); }, false);
  timer->start(100);
  rig.advance(150);
  timer->start(100);  // running: the interval starts again at 150
  rig.advance(100);
  timer->stop();
  rig.advance(500);
  timer->start(100);  // from 750
  rig.advance(120);
  EXPECT_EQ(at, (std::vector<long long>{100, 250, 850}));
}

// Timers fire in the order they fall due, ties in the order they were
// started; one that is stopped or destroyed by another's callback never fires.
TEST(LinkRig, TimersFireInDueOrder) {
  LinkRig rig(Model0());
  std::vector<std::string> fired;
  std::unique_ptr<Timer> b, c, d;
  auto a = rig.clock.createTimer(
      [&] {
        fired.push_back("a");
        c->stop();
        d.reset();
      },
      true);
  b = rig.clock.createTimer([&] { fired.push_back("b"); }, true);
  c = rig.clock.createTimer([&] { fired.push_back("c"); }, true);
  d = rig.clock.createTimer([&] { fired.push_back("d"); }, true);
  auto e = rig.clock.createTimer([&] { fired.push_back("e@" + std::to_string(rig.nowMs())); }, true);
  b->start(50);
  a->start(50);
  c->start(60);
  d->start(70);
  e->start(0);  // due at once, but only when time moves
  EXPECT_TRUE(fired.empty());
  EXPECT_TRUE(rig.run());
  EXPECT_EQ(fired, (std::vector<std::string>{"e@0", "b", "a"}));
  EXPECT_FALSE(rig.clock.anyActive());
}

TEST(LinkRig, RunUntilStopsAtThePredicate) {
  LinkRig rig(Model0());
  ScriptHost host(rig);
  rig.link.SetActive(true);
  rig.link.SetModemLine(ModemLine::DTR, false);
  host.steps = {{{}, 2}, {Params(16, 0), 2}, {{0x14}, 1}, {{0x01}, 1}};
  host.Start();
  EXPECT_TRUE(rig.runUntil([&] { return host.replies.size() == 2; }));
  EXPECT_EQ(host.replies.size(), 2u);
  EXPECT_TRUE(rig.runUntil([&] { return host.steps.empty(); }));
  EXPECT_FALSE(rig.runUntil([] { return false; }));
}

TEST(LinkRig, PulledCableIsReportedOnce) {
  LinkRig rig(Model0());
  ScriptHost host(rig);
  rig.link.SetActive(true);
  rig.link.PullCable("gone");
  rig.link.PullCable("again");
  EXPECT_FALSE(rig.link.Active());
  EXPECT_EQ(host.lost, std::vector<std::string>{"gone"});
}

TEST(LinkRig, AnswersToAClosedPortAreDropped) {
  LinkRig rig(Model0());
  ScriptHost host(rig);
  rig.link.SetActive(true);
  rig.link.SetModemLine(ModemLine::DTR, false);  // identification on its way
  rig.link.SetActive(false);
  EXPECT_TRUE(rig.run());
  EXPECT_EQ(host.rxEvents, 0);
}

TEST(LinkRig, TranscriptShowsTheExchange) {
  LinkRig rig(Model0());
  ScriptHost host(rig);
  rig.link.SetActive(true);
  rig.link.SetModemLine(ModemLine::DTR, false);
  host.steps = {{{}, 2}, {B("P\x15"), 5}};
  host.Start();
  rig.run();
  const std::string t = rig.transcript();
  EXPECT_NE(t.find("-- DTR 1"), std::string::npos);
  EXPECT_NE(t.find("B< 42 00"), std::string::npos);
  EXPECT_NE(t.find("H> 50 15"), std::string::npos);
  EXPECT_NE(t.find("B< 50 30 31 38"), std::string::npos);
}

}  // namespace
}  // namespace burnwell::testing

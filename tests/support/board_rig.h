#pragma once
// End-to-end test rig: the Controller driving the in-process virtual board, in
// virtual time.
//
//   BoardRig rig;                      // board model 1 (R340-S), port closed, no start-up
//   rig.board.Chip() = vboard::SimChip::WithCalibration(0x345A, 0x0F60);
//   rig.openPort();                    // Controller::ActivateSerialPort(1)
//   rig.c.ResetProgrammer();           // the DTR pulse reaches the board...
//   EXPECT_TRUE(rig.run());            // ...which identifies itself; runs until idle
//   rig.board.SilenceFrom(0x0B);       // faults, chip insertion: see virtual_board.h
//   rig.c.ReadButtClick();
//   rig.run();
//   EXPECT_EQ(rig.op.lastMessage(), "...");
//   std::cout << rig.transcript();     // every byte both ways, with times
//
// The run loop, one step at a time:
//   1. bytes the board has put on the wire and that are due are delivered in
//      one receive event (Controller::Serial1RxData). Events are raised only
//      here, at the top of the loop: a reply the board produces while the
//      controller is sending waits until the controller has returned;
//   2. otherwise, when Timer1 is enabled and its 100 ms have passed,
//      Controller::Timer1Timer runs. Starting a stopped Timer1 starts a fresh
//      interval, as a real timer does; a tick missed during a Sleep fires once;
//   3. otherwise virtual time jumps to the next of those two moments.
// Clock::Sleep advances virtual time without handling anything (the board goes
// on sending meanwhile). The loop stops when the engine is idle (Timer1
// stopped and nothing on its way from the board) or at a time limit.
//
// LinkRig is the same loop without the Controller: any BoardLinkEvents and a
// Timer1 callback drive the link (used to test the rig itself).
#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "protocol/controller.h"
#include "tests/support/fakes.h"
#include "virtualboard/virtual_board.h"
#include "virtualboard/virtual_board_link.h"

namespace burnwell::testing {

// A FakeClock whose Timer1 restarts its 100 ms interval when it is started,
// and whose time has microsecond resolution (now_ms follows now_us).
class RigClock : public FakeClock {
 public:
  static constexpr long long kTimer1Us = 100'000;

  void SetTimer1(bool enabled) override {
    if (enabled && !timer1) timer1DueUs = now_us + kTimer1Us;
    FakeClock::SetTimer1(enabled);
  }
  void Sleep(int ms) override {
    now_us += static_cast<long long>(ms) * 1000;
    FakeClock::Sleep(ms);
    now_ms = now_us / 1000;
  }
  void SetNowUs(long long us) {
    now_us = us;
    now_ms = us / 1000;
  }

  long long now_us = 0;
  long long timer1DueUs = kTimer1Us;
};

struct RigOptions {
  int model = 1;                     // the board's model (the controller's default is 1 too)
  std::optional<bool> runLevel;      // DTR level at which the board runs; by model when unset
  bool pacing = false;               // answers at 1,920 bytes a second
  long long rxLatencyUs = 2'000;     // bytes due within this time arrive in one receive event
  std::string programDir = "/tmp/burnwell-rig/";
  bool startup = false;              // keep the start-up tick (ExecuteStartupProcedures at 100 ms)
};

class LinkRig {
 public:
  explicit LinkRig(const RigOptions& o = {}) : board(o.model, o.runLevel), link(board) {
    board.SetTimeSource([this] { return static_cast<vboard::Micros>(clock.now_us); });
    board.SetPacing(o.pacing);
    link.SetRxLatency(o.rxLatencyUs);
    clock.timer1 = false;  // a bare loop starts with Timer1 stopped
  }
  virtual ~LinkRig() = default;

  // One step of the loop; false when nothing is left to do before `limitUs`
  // (time then stands at the limit when something was still scheduled).
  bool step(long long limitUs) {
    const long long now = clock.now_us;
    const vboard::Micros delivery = link.NextDeliveryTime();
    if (delivery <= now) {
      link.Deliver();
      ++events;
      return true;
    }
    if (clock.timer1 && clock.timer1DueUs <= now) {
      clock.timer1DueUs = now + RigClock::kTimer1Us;
      ++ticks;
      if (onTimer1) onTimer1();
      return true;
    }
    long long next = delivery == vboard::kNever ? vboard::kNever : delivery;
    if (clock.timer1) next = std::min(next, clock.timer1DueUs);
    if (next == vboard::kNever) return false;
    if (next > limitUs) {
      clock.SetNowUs(std::max(now, limitUs));
      return false;
    }
    clock.SetNowUs(next);
    return true;
  }

  // Run until idle; false when the limit (virtual milliseconds from now) came first.
  bool run(long long limitMs = 120'000) {
    const long long limit = clock.now_us + limitMs * 1000;
    while (step(limit)) {
    }
    return idle();
  }
  // Run until `pred` holds (checked before every step); false when the engine
  // went idle or the limit came first without it.
  bool runUntil(const std::function<bool()>& pred, long long limitMs = 120'000) {
    const long long limit = clock.now_us + limitMs * 1000;
    while (!pred()) {
      if (!step(limit)) return pred();
    }
    return true;
  }
  // Let `ms` of virtual time pass, handling everything that falls due.
  void advance(long long ms) {
    const long long target = clock.now_us + ms * 1000;
    while (step(target)) {
    }
    clock.SetNowUs(std::max(clock.now_us, target));
  }
  // Timer1 stopped and nothing on its way from the board.
  bool idle() const { return !clock.timer1 && link.NextDeliveryTime() == vboard::kNever; }

  std::string transcript() const { return board.TranscriptText(); }
  long long nowMs() const { return clock.now_us / 1000; }

  vboard::VirtualBoard board;
  vboard::VirtualBoardLink link;
  RigClock clock;
  std::function<void()> onTimer1;
  int events = 0;  // receive events delivered
  int ticks = 0;   // Timer1 ticks delivered
};

class BoardRig : public LinkRig {
 public:
  explicit BoardRig(const RigOptions& o = {}) : LinkRig(o), c(link, clock, op, o.programDir) {
    onTimer1 = [this] { c.Timer1Timer(); };
    if (o.startup) {
      clock.timer1 = true;  // as at program start: the first tick runs the start-up sequence
      clock.timer1DueUs = clock.now_us + RigClock::kTimer1Us;
    } else {
      c.App.StartupPending = false;
    }
  }

  // Open port n through the controller (DTR and RTS raised).
  bool openPort(int port = 1) { return c.ActivateSerialPort(port); }

  ScriptedOperator op;
  Controller c;
};

}  // namespace burnwell::testing

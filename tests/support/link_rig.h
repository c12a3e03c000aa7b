#pragma once
// The run loop of the end-to-end rigs: the in-process virtual board behind a
// link, in virtual time. BoardRig (board_rig.h) puts the main window's
// presenter on it, SessionRig (session_rig.h) one board session.
//
// The run loop, one step at a time:
//   1. bytes the board has put on the wire and that are due are delivered in
//      one receive event (the engine's bytesArrived). Events are raised only
//      here, at the top of the loop: a reply the board produces while the
//      engine is sending waits until the engine has returned;
//   2. otherwise the first timer that is due fires (the watchdog, a timed
//      wait, the start-up tick);
//   3. otherwise virtual time jumps to the next of those two moments.
// The loop stops when the engine is idle (nothing running and nothing on its
// way from the board) or at a time limit.
//
// LinkRig alone is the loop without an engine: any BoardLinkEvents and timers
// made from its clock drive the link (used to test the rig itself).
#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "tests/support/fakes.h"
#include "virtualboard/virtual_board.h"
#include "virtualboard/virtual_board_link.h"

namespace burnwell::testing {

struct RigOptions {
  int model = 1;                     // the board's model (the controller's default is 1 too)
  std::optional<bool> runLevel;      // DTR level at which the board runs; by model when unset
  bool pacing = false;               // answers at 1,920 bytes a second
  long long rxLatencyUs = 2'000;     // bytes due within this time arrive in one receive event
  std::string programDir = "/tmp/burnwell-rig/";
  bool startup = false;              // keep the start-up tick (ExecuteStartupProcedures at 100 ms)
  double noise = 0;                  // line noise: a bit flipped in a byte with this probability, either way
  uint64_t noiseSeed = 1;
};

class LinkRig {
 public:
  explicit LinkRig(const RigOptions& o = {}) : board(o.model, o.runLevel), link(board) {
    board.SetTimeSource([this] { return static_cast<vboard::Micros>(clock.nowUs()); });
    board.SetPacing(o.pacing);
    if (o.noise > 0) board.SetLineNoise(o.noise, o.noiseSeed);
    link.SetRxLatency(o.rxLatencyUs);
  }
  virtual ~LinkRig() = default;

  // One step of the loop; false when nothing is left to do before `limitUs`
  // (time then stands at the limit when something was still scheduled).
  bool step(long long limitUs) {
    const long long now = clock.nowUs();
    const vboard::Micros delivery = link.NextDeliveryTime();
    if (delivery <= now) {
      link.Deliver();
      ++events;
      return true;
    }
    if (clock.fireOneDue()) {
      ++ticks;
      return true;
    }
    long long next = delivery == vboard::kNever ? vboard::kNever : delivery;
    const long long timer = clock.nextDueUs();
    if (timer != ManualClock::kNever) next = next == vboard::kNever ? timer : std::min<long long>(next, timer);
    if (next == vboard::kNever) return false;
    if (next > limitUs) {
      clock.setNowUs(std::max(now, limitUs));
      return false;
    }
    clock.setNowUs(next);
    return true;
  }

  // Run until idle; false when the limit (virtual milliseconds from now) came first.
  bool run(long long limitMs = 120'000) {
    const long long limit = clock.nowUs() + limitMs * 1000;
    while (!idle() && step(limit)) {
    }
    return idle();
  }
  // Run until `pred` holds (checked before every step); false when the engine
  // went idle or the limit came first without it.
  bool runUntil(const std::function<bool()>& pred, long long limitMs = 120'000) {
    const long long limit = clock.nowUs() + limitMs * 1000;
    while (!pred()) {
      if (!step(limit)) return pred();
    }
    return true;
  }
  // Let `ms` of virtual time pass, handling everything that falls due.
  void advance(long long ms) {
    const long long target = clock.nowUs() + ms * 1000;
    while (step(target)) {
    }
    clock.setNowUs(target);
  }
  // Nothing under way (no timer running, for a bare link) and nothing on its
  // way from the board.
  virtual bool idle() const { return !clock.anyActive() && link.NextDeliveryTime() == vboard::kNever; }

  std::string transcript() const { return board.TranscriptText(); }
  long long nowMs() const { return clock.nowMs(); }

  vboard::VirtualBoard board;
  vboard::VirtualBoardLink link;
  FakeClock clock;
  int events = 0;  // receive events delivered
  int ticks = 0;   // timer callbacks run
};

}  // namespace burnwell::testing

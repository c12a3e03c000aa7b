#pragma once
// End-to-end test rig: one board session driving the in-process virtual
// board, in virtual time, with a recording listener where a front would be.
//
//   SessionRig rig;                    // board model 1 (R340-S), port closed
//   rig.openPort();                    // port 1 opened (DTR and RTS raised)
//   rig.session.engine().beginReset(); // the DTR pulse reaches the board...
//   EXPECT_TRUE(rig.run());            // ...which identifies itself; runs until idle
//   rig.session.selectChip(chip, "16F628A");
//   rig.session.begin(Operation::Read);
//   rig.run();
//   EXPECT_EQ(rig.rec.lastQuestion(), "...");
//
// The run loop: link_rig.h.
#include "session/board_session.h"
#include "tests/support/link_rig.h"
#include "tests/support/recording_listener.h"

namespace burnwell::testing {

class SessionRig : public LinkRig {
 public:
  explicit SessionRig(const RigOptions& o = {}, RunMode mode = RunMode::Interactive)
      : LinkRig(o), session(link, clock, rec, mode) {
    rec.engine = &session.engine();
  }
  // The engine idle and nothing on its way from the board.
  bool idle() const override { return !session.engine().busy() && link.NextDeliveryTime() == vboard::kNever; }

  // Opens port n (DTR and RTS raised), as a front does.
  bool openPort(int port = 1) {
    link.SetPort(port);
    link.SetActive(true);
    return link.Active();
  }

  RecordingListener rec;
  BoardSession session;
};

}  // namespace burnwell::testing

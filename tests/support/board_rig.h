#pragma once
// End-to-end test rig: the Controller driving the in-process virtual board, in
// virtual time.
//
//   BoardRig rig;                      // board model 1 (R340-S), port closed, no start-up
//   rig.board.Chip() = vboard::SimChip::WithCalibration(0x345A, 0x0F60);
//   rig.openPort();                    // Controller::ActivateSerialPort(1)
//   rig.c.ports().ResetProgrammer();           // the DTR pulse reaches the board...
//   EXPECT_TRUE(rig.run());            // ...which identifies itself; runs until idle
//   rig.board.SilenceFrom(0x0B);       // faults, chip insertion: see virtual_board.h
//   RigOptions{.noise = 3e-4, .noiseSeed = 7}  // a noisy line from the start (or board.SetLineNoise)
//   rig.c.commands().ReadButtClick();
//   rig.run();
//   EXPECT_EQ(rig.op.lastMessage(), "...");
//   std::cout << rig.transcript();     // every byte both ways, with times
//
// The run loop and LinkRig: link_rig.h.
#include <string>

#include "presenters/controller.h"
#include "tests/support/link_rig.h"

namespace burnwell::testing {

class BoardRig : public LinkRig {
 public:
  explicit BoardRig(const RigOptions& o = {}) : LinkRig(o), c(link, clock, op, o.programDir) {
    // As at program start the first tick runs the start-up sequence; without
    // it the controller starts idle.
    if (o.startup)
      c.Start();
    else
      c.app().StartupPending = false;
  }
  // The engine idle and nothing on its way from the board (the window's
  // clock label keeps its own timer running).
  bool idle() const override {
    return !c.OperationRunning() && !c.Timer1Enabled() && link.NextDeliveryTime() == vboard::kNever;
  }

  // Open port n through the controller (DTR and RTS raised).
  bool openPort(int port = 1) { return c.ports().ActivateSerialPort(port); }

  ScriptedOperator op;
  Controller c;
};

}  // namespace burnwell::testing

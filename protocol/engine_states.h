#pragma once
// The engine's states, private to the engine's source files. Each waits for
// one known reply from the board (or a timer) and names what it does.
#include "protocol/engine.h"

namespace burnwell {

enum class Engine::State {
  None,  // "no state": a plain blank check has no programming after it
  Idle,  // the board identifies itself here after a reset with 'B' + model
  ResetHold,       // the reset line held at its reset level
  Delay,           // a timed wait
  PortSettle,      // a port just opened settles before the reset line is set
  PortPulse,       // the reset pulse after a port was opened
  Probe,           // '?' sent after silence: "??" means the command was unknown
  ProtocolQuery,   // 'P' + the protocol name
  LeaveAfterReply, // any reply, then leave command mode
  Leaving,         // 'Q': command mode left, the run is over

  // Handshake of every chip operation.
  HandshakeParams, HandshakeModel, HandshakeReenter, HandshakeVoltagesOn, HandshakeConfig, HandshakeVoltagesOff,

  // Read.
  ReadVoltagesOn, ReadRom, ReadEepromVoltages, ReadEeprom, ReadDone,
  // Verify (also the read-back of programming on 16-bit and BIT14_F cores).
  VerifyVoltagesOn, VerifyRom, VerifyEepromVoltages, VerifyEeprom, VerifyResult,
  // Blank check (the start of every programming run).
  BlankVoltagesOn, BlankRom, BlankEepromVoltages, BlankEeprom, BlankResult,
  // Erase before programming.
  EraseFirstVoltages, EraseFirst,
  // Erase.
  EraseVoltagesOn, EraseDone, EraseRestoreCalibration, EraseResult, EraseNoRom,
  // The check after an erase: ROM and EEPROM blank checks, then the configuration read-back.
  EraseCheckVoltages, EraseCheckRom, EraseCheckEepromVoltages, EraseCheckEeprom, EraseCheckResult,
  // Programming.
  ProgramRomStart, ProgramRom, ProgramEepromStart, ProgramEeprom, EepromReadbackVoltages, EepromReadback,
  ProgramIdConfig, IdConfigWritten, IdWritten16, FusesWritten16,
  // The configuration read-back after writing it: voltages off, on, read.
  ReadbackVoltagesOff, ReadbackVoltagesOn, ReadbackConfig,
  // ...and where it goes on.
  ConfigCheck, VerifyAfterId16, FuseCheck16,
  // Debug vector.
  WriteDebugVoltages, WriteDebugResult, ReadDebugVoltages, ReadDebugResult,
  // Auto Program loop.
  AutoInsertionAck, AutoAwaitInsertion, AutoChipSettle, AutoChipReady, AutoRemovalAck, AutoAwaitRemoval,
  AutoRemovalSettle,
};

}  // namespace burnwell

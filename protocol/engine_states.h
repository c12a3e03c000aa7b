#pragma once
// The engine's states, private to the engine's source files. Each waits for
// one known reply from the board (or a timer) and names what it does.
#include <array>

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

// The course that Read, Verify and the blank check share, and which of the three runs it.
enum class StreamMode { Read, Verify, Blank };
enum class StreamPhase { VoltagesOn, Rom, EepromVoltages, Eeprom, Result };

inline constexpr int kStateCount = static_cast<int>(Engine::State::AutoRemovalSettle) + 1;

// The step that takes the bytes received in each state. A state belongs to
// exactly one step; the states of the timed waits and the no-state take none
// (their bytes wait with the link).
enum class StepOwner {
  Wait,
  Identification,      // the board's 'B' + model after a reset
  Handshake,           // the start of every chip operation
  Ending,              // leaving command mode, the protocol query, the probe
  Stream,              // Read, Verify (also programming's ROM read-back) and the blank check
                       // (also the start of every programming run): one procedure, by mode
  Erase,               // with the calibration rewrite and the check after it
  EraseBeforeProgram,
  ProgramRom,
  ProgramEeprom,
  ProgramConfig,
  ConfigReadback,      // the configuration read after writing it (and after an erase)
  ChipInfo,            // the debug vector
  AutoProgram,
};

struct StateOwner {
  Engine::State state;
  StepOwner owner;
};

inline constexpr StateOwner kStateOwners[] = {
    {Engine::State::None, StepOwner::Wait},
    {Engine::State::Idle, StepOwner::Identification},
    {Engine::State::ResetHold, StepOwner::Wait},
    {Engine::State::Delay, StepOwner::Wait},
    {Engine::State::PortSettle, StepOwner::Wait},
    {Engine::State::PortPulse, StepOwner::Wait},
    {Engine::State::Probe, StepOwner::Ending},
    {Engine::State::ProtocolQuery, StepOwner::Ending},
    {Engine::State::LeaveAfterReply, StepOwner::Ending},
    {Engine::State::Leaving, StepOwner::Ending},
    {Engine::State::HandshakeParams, StepOwner::Handshake},
    {Engine::State::HandshakeModel, StepOwner::Handshake},
    {Engine::State::HandshakeReenter, StepOwner::Handshake},
    {Engine::State::HandshakeVoltagesOn, StepOwner::Handshake},
    {Engine::State::HandshakeConfig, StepOwner::Handshake},
    {Engine::State::HandshakeVoltagesOff, StepOwner::Handshake},
    {Engine::State::ReadVoltagesOn, StepOwner::Stream},
    {Engine::State::ReadRom, StepOwner::Stream},
    {Engine::State::ReadEepromVoltages, StepOwner::Stream},
    {Engine::State::ReadEeprom, StepOwner::Stream},
    {Engine::State::ReadDone, StepOwner::Stream},
    {Engine::State::VerifyVoltagesOn, StepOwner::Stream},
    {Engine::State::VerifyRom, StepOwner::Stream},
    {Engine::State::VerifyEepromVoltages, StepOwner::Stream},
    {Engine::State::VerifyEeprom, StepOwner::Stream},
    {Engine::State::VerifyResult, StepOwner::Stream},
    {Engine::State::BlankVoltagesOn, StepOwner::Stream},
    {Engine::State::BlankRom, StepOwner::Stream},
    {Engine::State::BlankEepromVoltages, StepOwner::Stream},
    {Engine::State::BlankEeprom, StepOwner::Stream},
    {Engine::State::BlankResult, StepOwner::Stream},
    {Engine::State::EraseFirstVoltages, StepOwner::EraseBeforeProgram},
    {Engine::State::EraseFirst, StepOwner::EraseBeforeProgram},
    {Engine::State::EraseVoltagesOn, StepOwner::Erase},
    {Engine::State::EraseDone, StepOwner::Erase},
    {Engine::State::EraseRestoreCalibration, StepOwner::Erase},
    {Engine::State::EraseResult, StepOwner::Erase},
    {Engine::State::EraseNoRom, StepOwner::Erase},
    {Engine::State::EraseCheckVoltages, StepOwner::Erase},
    {Engine::State::EraseCheckRom, StepOwner::Erase},
    {Engine::State::EraseCheckEepromVoltages, StepOwner::Erase},
    {Engine::State::EraseCheckEeprom, StepOwner::Erase},
    {Engine::State::EraseCheckResult, StepOwner::ConfigReadback},
    {Engine::State::ProgramRomStart, StepOwner::ProgramRom},
    {Engine::State::ProgramRom, StepOwner::ProgramRom},
    {Engine::State::ProgramEepromStart, StepOwner::ProgramEeprom},
    {Engine::State::ProgramEeprom, StepOwner::ProgramEeprom},
    {Engine::State::EepromReadbackVoltages, StepOwner::ProgramEeprom},
    {Engine::State::EepromReadback, StepOwner::ProgramEeprom},
    {Engine::State::ProgramIdConfig, StepOwner::ProgramConfig},
    {Engine::State::IdConfigWritten, StepOwner::ProgramConfig},
    {Engine::State::IdWritten16, StepOwner::ProgramConfig},
    {Engine::State::FusesWritten16, StepOwner::ProgramConfig},
    {Engine::State::ReadbackVoltagesOff, StepOwner::ConfigReadback},
    {Engine::State::ReadbackVoltagesOn, StepOwner::ConfigReadback},
    {Engine::State::ReadbackConfig, StepOwner::ConfigReadback},
    {Engine::State::ConfigCheck, StepOwner::ProgramConfig},
    {Engine::State::VerifyAfterId16, StepOwner::ConfigReadback},
    {Engine::State::FuseCheck16, StepOwner::ConfigReadback},
    {Engine::State::WriteDebugVoltages, StepOwner::ChipInfo},
    {Engine::State::WriteDebugResult, StepOwner::ChipInfo},
    {Engine::State::ReadDebugVoltages, StepOwner::ChipInfo},
    {Engine::State::ReadDebugResult, StepOwner::ChipInfo},
    {Engine::State::AutoInsertionAck, StepOwner::AutoProgram},
    {Engine::State::AutoAwaitInsertion, StepOwner::AutoProgram},
    {Engine::State::AutoChipSettle, StepOwner::Wait},
    {Engine::State::AutoChipReady, StepOwner::Wait},
    {Engine::State::AutoRemovalAck, StepOwner::AutoProgram},
    {Engine::State::AutoAwaitRemoval, StepOwner::AutoProgram},
    {Engine::State::AutoRemovalSettle, StepOwner::Wait},
};

// The owner of each state, by the state's number (the table above, turned
// round once at compile time).
inline constexpr std::array<StepOwner, kStateCount> kOwnerOf = [] {
  std::array<StepOwner, kStateCount> owners{};
  owners.fill(StepOwner::Wait);
  for (const StateOwner& o : kStateOwners) owners[static_cast<size_t>(o.state)] = o.owner;
  return owners;
}();

}  // namespace burnwell

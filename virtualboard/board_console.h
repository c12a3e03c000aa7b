#pragma once
// The text commands of burnwell-boardsim, applied to a virtual board: one line
// in, one line of answer out. Kept apart from the terminal server so that the
// commands can be tested without a terminal.
//
//   reset                       reset pulse (the board identifies itself)
//   insert | remove             put the chip back / take it out of the socket
//   chip blank [ID [REV]]       a new blank chip (device ID and revision in hex)
//   chip cal HHHH [ID [REV]]    a new blank chip with factory calibration HHHH
//   chip otp                    the chip in the socket cannot be erased
//   fault silence CMD [N]       silent from the N-th command CMD (hex, or "any") on
//   fault reply CMD HH [HH...]  the next CMD is answered with these bytes
//   fault program ADDR [WORD]   programming fails at ADDR (read back WORD)
//   fault romflip ADDR [MASK]   ROM read-back of ADDR flipped by MASK
//   fault eepromflip ADDR [MASK]
//   fault model HH | X          the model query answers this byte, or "X"
//   fault cal C | F             the calibration write fails
//   fault config0               the next configuration read starts with 0x00
//   fault debug                 the debug vector write answers 'N'
//   fault unsupported CMD       the firmware does not know CMD
//   fault clear
//   noise P [SEED]              a noisy line: each byte, either way, has a bit flipped with
//                               probability P (decimal, 0..1); SEED (decimal) repeats a run
//   noise off
//   save FILE                   the chip in the socket as a chip state file
//   pace on | off               answers at the line rate (1920 bytes a second)
//   model NAME                  the model the board reports (R210 ... R670)
//   status                      model, mode, chip, pacing
//   help, quit
#include <cstdint>
#include <string>

#include "virtualboard/virtual_board.h"

namespace burnwell::vboard {

struct ConsoleResult {
  std::string reply;  // a line for the user ("ok", an error, a status)
  bool quit = false;
  bool ok = true;
};

ConsoleResult RunConsoleCommand(VirtualBoard& board, const std::string& line);
// "P" and "SEED" of the noise command and option ("off" for P: none); false when not understood.
bool ParseNoise(const std::string& probability, const std::string& seed, double& p, uint64_t& s);
std::string ConsoleHelp();

}  // namespace burnwell::vboard

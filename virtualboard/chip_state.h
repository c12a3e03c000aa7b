#pragma once
// The simulated chip's memory as text, so that a virtual board can keep its
// chip between runs (virtual:MODEL:FILE).
#include <string>

#include "virtualboard/virtual_board.h"

namespace burnwell::vboard {

std::string ChipStateText(const SimChip& chip);
// False (with `error`) when the text is not a whole chip state; `chip` is then unchanged.
bool ParseChipState(const std::string& text, SimChip& chip, std::string& error);

}  // namespace burnwell::vboard

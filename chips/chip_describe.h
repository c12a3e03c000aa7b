#pragma once
// Text views of the chip database for the headless front: the lines of
// `burnwell-cli --chip NAME chip`. Pure functions; the caller only prints.
#include <string>
#include <vector>

#include "chips/chip_definition.h"

namespace burnwell {

// key=value lines of a selected chip (derived fields already set), then one
// `LISTn=FUSEm "name": "option"=value, ...` line per option list. Numbers the
// chip file writes in hex are upper-case hex; the others decimal; flags Y/N.
// Picture is the socket picture that board model shows for the chip once
// selected (the in-circuit connector for ICSPONLY chips).
std::vector<std::string> DescribeChip(const ChipDefinition& chip, int boardModel);

// Splits a fuse editor entry (option name + 40 blanks + value) into its parts.
void SplitOptionEntry(const std::string& entry, std::string& name, std::string& value);

}  // namespace burnwell

#pragma once
// Configuration words compared by name: for each of the chip's option lists
// whose decoded selection differs between two sets of fuse words, one line
// "List name: file Option A, chip Option B".
#include <string>
#include <vector>

#include "chips/chip_definition.h"
#include "fuses/fuse_model.h"

namespace burnwell {

std::vector<std::string> FuseDifferences(const ChipDefinition& chip, const FuseWordTable& first,
                                         const FuseWordTable& second, const std::string& firstName = "file",
                                         const std::string& secondName = "chip");

// The fuse word number (1..7) of a configuration word address as a verify
// reports it (0xFFF; 0x2007, 0x2008; 0x300000 + 2(k-1)); 0 when none.
int FuseWordAtAddress(const ChipDefinition& chip, long address);

// The differences a verify's configuration mismatch makes: `fileWords` with
// the word at `address` read as `actual`. Empty when the address is no fuse word.
std::vector<std::string> FuseMismatchNames(const ChipDefinition& chip, const FuseWordTable& fileWords, long address,
                                           long actual);

}  // namespace burnwell

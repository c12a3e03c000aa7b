#pragma once
// Chip definitions built in code, as chip selection leaves them, for the
// tests and benchmarks that need a chip without reading a chip file.
#include <string>
#include <vector>

#include "chips/chip_definition.h"

namespace burnwell::testing {

// The memory layout: name, core, blank word, program words, EEPROM bytes and
// the blank fuse words (1 to 7 of them). IDafterROM as selection derives it.
inline ChipDefinition MakeChip(const std::string& name, int coreType, int romBlank, int romSize, int eepromSize,
                               std::vector<int> fuseBlank, bool flash = true) {
  ChipDefinition c;
  c.ChipName = name;
  c.CoreType = coreType;
  c.ROMblank = romBlank;
  c.ROMsize = romSize;
  c.EEPROMsize = eepromSize;
  c.FlashChip = flash;
  c.FuseCount = static_cast<int>(fuseBlank.size());
  for (size_t i = 0; i < fuseBlank.size(); ++i) c.FUSEblank[i + 1] = fuseBlank[i];
  c.IDafterROM = name == "16F54" || name == "16F57";
  return c;
}

// What the programming engine reads beyond the layout.
struct ProgrammingTraits {
  int powerSequence = 0;
  int programDelay = 0;
  int eraseMode = 0;
  int chipId = 0xFFFF;
  int programTries = 1;
  int overProgram = 1;
  int chipFlags = 0;
};

inline ChipDefinition WithTraits(ChipDefinition d, const ProgrammingTraits& t) {
  d.PowerSequence = t.powerSequence;
  d.ProgramDelay = t.programDelay;
  d.EraseMode = t.eraseMode;
  d.ChipID = t.chipId;
  d.ProgramTries = t.programTries;
  d.OverProgram = t.overProgram;
  d.ChipFlags = t.chipFlags;
  return d;
}

// A chip file record: a 16F84A with its watchdog option list. Tests append
// more option lists or records.
inline const std::string kRecord16F84A =
    "CHIPNAME=16F84A\r\nINCLUDE=Y\r\nSOCKETIMAGE=18PIN\r\nERASEMODE=1\r\nFLASHCHIP=Y\r\nPOWERSEQUENCE=VCCVPP1\r\n"
    "PROGRAMDELAY=10\r\nPROGRAMTRIES=1\r\nOVERPROGRAM=0\r\nCORETYPE=BIT14_A\r\nROMSIZE=0400\r\nEEPROMSIZE=0040\r\n"
    "FUSEBLANK=3FFF\r\nCPWARN=N\r\nCALWORD=N\r\nBANDGAP=N\r\nICSPONLY=N\r\nCHIPID=0560\r\n"
    "LIST1 FUSE1 \"WDT\" \"Enabled\"=3FFF \"Disabled\"=3FFB\r\n";

}  // namespace burnwell::testing

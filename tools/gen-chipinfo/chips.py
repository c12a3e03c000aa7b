"""The programming parameters of the chip families and the reader of
resources/chip-sources.csv, which holds the chips of the shipped chipinfo.cid. See README.md for where each value comes from.

Chip fields:
  name      the chip name as the selector shows it (at most 8 characters)
  family    a key of FAMILIES
  socket    SOCKETIMAGE keyword: the DIP package that goes into the socket
  rom       program memory in words (with the calibration word, where there is one)
  eeprom    data EEPROM in bytes (0: none)
  fuses     number of configuration words (1, 2 or 7)
  id        device ID with the revision bits cleared; 0xFFFF: the chip has none
  cal       keeps an oscillator calibration word as its last program word
  bandgap   keeps bandgap calibration bits in configuration word bits 13..12
  icsponly  no socket position: programmed in circuit only
  internal_clock_or_mclr  has an internal oscillator or an MCLR-disable option,
            so a running program could take the programming pins: Vpp is
            raised before Vcc
  fuseblank the erased configuration words, where unimplemented bits read 0
"""

import csv
import os

# Programming parameters by family: our own assignment (see README.md).
FAMILIES = {
    # 12-bit baseline flash, no calibration word (16F54, 16F57)
    "base": dict(bits=12, core="BIT12_B", erase=1, flash=True, delay=2, tries=1, overprogram=0,
                 power="VCCVPP1", power_internal="VPP1VCC"),
    # 12-bit baseline flash with an OSCCAL word and ID words after program memory
    "base_cal": dict(bits=12, core="BIT14_H", erase=1, flash=True, delay=2, tries=1, overprogram=0,
                     power="VCCVPP1", power_internal="VPP1VCC"),
    # 12-bit one-time-programmable: pulse up to 25 times, then 11 times the count
    "base_otp": dict(bits=12, core="BIT14_H", erase=0, flash=False, delay=1, tries=25, overprogram=11,
                     power="VCCVPP1", power_internal="VCCVPP1"),
    # 14-bit flash, grouped by programming method
    "mid_a": dict(bits=14, core="BIT14_A", erase=1, flash=True, delay=10, tries=1, overprogram=0,
                  power="VCCVPP1", power_internal="VPP1VCC"),  # 16F83/84/84A, 16F627/628, 16F627A/628A/648A
    "mid_b": dict(bits=14, core="BIT14_B", erase=1, flash=True, delay=10, tries=1, overprogram=0,
                  power="VCCVPP1", power_internal="VPP1VCC"),  # 16F818/819, 16F87/88 (four-word latches)
    "mid_c": dict(bits=14, core="BIT14_C", erase=1, flash=True, delay=10, tries=1, overprogram=0,
                  power="VCCVPP1", power_internal="VPP1VCC"),  # 16F87x
    "mid_d": dict(bits=14, core="BIT14_D", erase=1, flash=True, delay=10, tries=1, overprogram=0,
                  power="VCCVPP1", power_internal="VPP1VCC"),  # 16F87xA
    "mid_e": dict(bits=14, core="BIT14_E", erase=1, flash=True, delay=10, tries=1, overprogram=0,
                  power="VCCVPP1", power_internal="VPP1VCC"),  # 12F629/675, 16F630/676 (OSCCAL, bandgap)
    "mid_f": dict(bits=14, core="BIT14_F", erase=1, flash=True, delay=10, tries=1, overprogram=0,
                  power="VCCVPP1", power_internal="VPP1VCC"),  # 16F7x, 16F737/747/767 (no data EEPROM)
    "mid_g": dict(bits=14, core="BIT14_G", erase=1, flash=True, delay=10, tries=1, overprogram=0,
                  power="VCCVPP1", power_internal="VPP1VCC"),  # 12F683, 16F684/688, 16F88x
    # 16-bit flash
    "pic18_a": dict(bits=16, core="BIT16_A", erase=2, flash=True, delay=5, tries=1, overprogram=0,
                    power="VCCVPP1", power_internal="VPP1VCC"),  # 18Fxx2, 18Fxx8, 18F1220/1320 family (8-byte panels)
    "pic18_b": dict(bits=16, core="BIT16_B", erase=2, flash=True, delay=5, tries=1, overprogram=0,
                    power="VCCVPP1", power_internal="VPP1VCC"),  # 18F2XXX/4XXX, 32-byte write buffer
    "pic18_c": dict(bits=16, core="BIT16_C", erase=2, flash=True, delay=5, tries=1, overprogram=0,
                    power="VCCVPP1", power_internal="VPP1VCC"),  # 18F2XXX/4XXX, 64-byte write buffer
}


SOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "chip-sources.csv")

# The columns of chip-sources.csv, in order.
COLUMNS = ["chip", "family", "socket", "rom", "eeprom", "fuses", "id", "internal", "cal", "bandgap",
           "icsponly", "fuseblank", "datasheet", "programming_doc", "confidence", "shipped_before",
           "core_reasoning", "field_sources"]
CONFIDENCE = ("same programming guide as a shipped chip", "new programming guide")
NO_ID = 0xFFFF


class SourcesError(Exception):
    pass


def load_chips(path=SOURCES):
    """The chips of chip-sources.csv as dicts with the fields described above."""
    chips = []
    with open(path, newline="", encoding="utf-8") as f:
        reader = csv.reader(f)
        header = next(reader)
        if header != COLUMNS:
            raise SourcesError("%s: columns %s, expected %s" % (path, header, COLUMNS))
        for n, row in enumerate(reader, 2):
            if len(row) != len(COLUMNS):
                raise SourcesError("%s:%d: %d fields" % (path, n, len(row)))
            r = dict(zip(COLUMNS, row))
            if r["family"] not in FAMILIES:
                raise SourcesError("%s:%d: unknown family %s" % (path, n, r["family"]))
            if r["confidence"] not in CONFIDENCE:
                raise SourcesError("%s:%d: confidence %r" % (path, n, r["confidence"]))
            for key in ("datasheet", "programming_doc", "core_reasoning", "field_sources"):
                if not r[key]:
                    raise SourcesError("%s:%d: empty %s" % (path, n, key))
            c = dict(name=r["chip"], family=r["family"], socket=r["socket"], rom=int(r["rom"], 16),
                     eeprom=int(r["eeprom"]), fuses=int(r["fuses"]), id=int(r["id"], 16),
                     internal_clock_or_mclr=r["internal"] == "Y", cal=r["cal"] == "Y",
                     bandgap=r["bandgap"] == "Y", icsponly=r["icsponly"] == "Y", sources=r)
            if r["fuseblank"]:
                fb = r["fuseblank"]
                c["fuseblank"] = [int(fb[i:i + 4], 16) for i in range(0, len(fb), 4)]
            chips.append(c)
    return chips

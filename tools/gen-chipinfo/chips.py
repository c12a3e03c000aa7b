"""The chips of the shipped chipinfo.cid and the programming parameters of
their families. See README.md for where each value comes from.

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
                  power="VCCVPP1", power_internal="VPP1VCC"),  # 16F84A, 16F627/628
    "mid_b": dict(bits=14, core="BIT14_B", erase=1, flash=True, delay=10, tries=1, overprogram=0,
                  power="VCCVPP1", power_internal="VPP1VCC"),  # 16F627A/628A/648A, 16F818/819, 16F87/88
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
                    power="VCCVPP1", power_internal="VPP1VCC"),  # 18Fxx2, 18Fxx8
    "pic18_b": dict(bits=16, core="BIT16_B", erase=2, flash=True, delay=5, tries=1, overprogram=0,
                    power="VCCVPP1", power_internal="VPP1VCC"),  # 18F1x20, 18F2455/2550/4455/4550, 18Fx520
}


def chip(name, family, socket, rom, eeprom, fuses, id, internal=False, **extra):
    d = dict(name=name, family=family, socket=socket, rom=rom, eeprom=eeprom, fuses=fuses, id=id,
             internal_clock_or_mclr=internal)
    d.update(extra)
    return d


NO_ID = 0xFFFF
# 12F629/675, 16F630/676: configuration bits 11..9 are unimplemented and read
# 0; bits 13..12 carry the chip's own bandgap calibration.
BANDGAP_BLANK = [0x31FF]

CHIPS = [
    # ---- 12-bit family -------------------------------------------------
    chip("10F200", "base_cal", "0PIN", 0x100, 0, 1, NO_ID, True, cal=True, icsponly=True),
    chip("10F202", "base_cal", "0PIN", 0x200, 0, 1, NO_ID, True, cal=True, icsponly=True),
    chip("10F204", "base_cal", "0PIN", 0x100, 0, 1, NO_ID, True, cal=True, icsponly=True),
    chip("10F206", "base_cal", "0PIN", 0x200, 0, 1, NO_ID, True, cal=True, icsponly=True),
    chip("12F508", "base_cal", "8PIN", 0x200, 0, 1, NO_ID, True, cal=True),
    chip("12F509", "base_cal", "8PIN", 0x400, 0, 1, NO_ID, True, cal=True),
    chip("12F510", "base_cal", "8PIN", 0x400, 0, 1, NO_ID, True, cal=True),
    chip("16F505", "base_cal", "14PIN", 0x400, 0, 1, NO_ID, True, cal=True),
    chip("16F506", "base_cal", "14PIN", 0x400, 0, 1, NO_ID, True, cal=True),
    chip("16F54", "base", "18PIN", 0x200, 0, 1, NO_ID),
    chip("16F57", "base", "28WPIN", 0x800, 0, 1, NO_ID),
    chip("12C508A", "base_otp", "8PIN", 0x200, 0, 1, NO_ID, True, cal=True),
    chip("12C509A", "base_otp", "8PIN", 0x400, 0, 1, NO_ID, True, cal=True),
    # ---- 14-bit family -------------------------------------------------
    chip("16F84A", "mid_a", "18PIN", 0x400, 64, 1, 0x0560),
    chip("16F627", "mid_a", "18PIN", 0x400, 128, 1, 0x07A0, True),
    chip("16F628", "mid_a", "18PIN", 0x800, 128, 1, 0x07C0, True),
    chip("16F627A", "mid_b", "18PIN", 0x400, 128, 1, 0x1040, True),
    chip("16F628A", "mid_b", "18PIN", 0x800, 128, 1, 0x1060, True),
    chip("16F648A", "mid_b", "18PIN", 0x1000, 256, 1, 0x1100, True),
    chip("16F818", "mid_b", "18PIN", 0x400, 128, 1, 0x04C0, True),
    chip("16F819", "mid_b", "18PIN", 0x800, 256, 1, 0x04E0, True),
    chip("16F87", "mid_b", "18PIN", 0x1000, 256, 2, 0x0720, True),
    chip("16F88", "mid_b", "18PIN", 0x1000, 256, 2, 0x0760, True),
    chip("16F870", "mid_c", "28NPIN", 0x800, 64, 1, 0x0D00),
    chip("16F871", "mid_c", "40PIN", 0x800, 64, 1, 0x0D20),
    chip("16F872", "mid_c", "28NPIN", 0x800, 64, 1, 0x08E0),
    chip("16F873", "mid_c", "28NPIN", 0x1000, 128, 1, 0x0960),
    chip("16F874", "mid_c", "40PIN", 0x1000, 128, 1, 0x0920),
    chip("16F876", "mid_c", "28NPIN", 0x2000, 256, 1, 0x09E0),
    chip("16F877", "mid_c", "40PIN", 0x2000, 256, 1, 0x09A0),
    chip("16F873A", "mid_d", "28NPIN", 0x1000, 128, 1, 0x0E40),
    chip("16F874A", "mid_d", "40PIN", 0x1000, 128, 1, 0x0E60),
    chip("16F876A", "mid_d", "28NPIN", 0x2000, 256, 1, 0x0E00),
    chip("16F877A", "mid_d", "40PIN", 0x2000, 256, 1, 0x0E20),
    chip("12F629", "mid_e", "8PIN", 0x400, 128, 1, 0x0F80, True, cal=True, bandgap=True, fuseblank=BANDGAP_BLANK),
    chip("12F675", "mid_e", "8PIN", 0x400, 128, 1, 0x0FC0, True, cal=True, bandgap=True, fuseblank=BANDGAP_BLANK),
    chip("16F630", "mid_e", "14PIN", 0x400, 128, 1, 0x10C0, True, cal=True, bandgap=True, fuseblank=BANDGAP_BLANK),
    chip("16F676", "mid_e", "14PIN", 0x400, 128, 1, 0x10E0, True, cal=True, bandgap=True, fuseblank=BANDGAP_BLANK),
    chip("16F73", "mid_f", "28NPIN", 0x1000, 0, 1, 0x0600),
    chip("16F74", "mid_f", "40PIN", 0x1000, 0, 1, 0x0620),
    chip("16F76", "mid_f", "28NPIN", 0x2000, 0, 1, 0x0640),
    chip("16F77", "mid_f", "40PIN", 0x2000, 0, 1, 0x0660),
    chip("16F737", "mid_f", "28NPIN", 0x1000, 0, 2, 0x0BA0, True),
    chip("16F747", "mid_f", "40PIN", 0x1000, 0, 2, 0x0BE0, True),
    chip("16F767", "mid_f", "28NPIN", 0x2000, 0, 2, 0x0EA0, True),
    chip("12F683", "mid_g", "8PIN", 0x800, 256, 1, 0x0460, True),
    chip("16F684", "mid_g", "14PIN", 0x800, 256, 1, 0x1080, True),
    chip("16F688", "mid_g", "14PIN", 0x1000, 256, 1, 0x1180, True),
    chip("16F882", "mid_g", "28NPIN", 0x800, 128, 2, 0x2000, True),
    chip("16F883", "mid_g", "28NPIN", 0x1000, 256, 2, 0x2020, True),
    chip("16F884", "mid_g", "40PIN", 0x1000, 256, 2, 0x2040, True),
    chip("16F886", "mid_g", "28NPIN", 0x2000, 256, 2, 0x2060, True),
    chip("16F887", "mid_g", "40PIN", 0x2000, 256, 2, 0x2080, True),
    # ---- 16-bit family -------------------------------------------------
    chip("18F242", "pic18_a", "28NPIN", 0x2000, 256, 7, 0x0480),
    chip("18F252", "pic18_a", "28NPIN", 0x4000, 256, 7, 0x0400),
    chip("18F442", "pic18_a", "40PIN", 0x2000, 256, 7, 0x04A0),
    chip("18F452", "pic18_a", "40PIN", 0x4000, 256, 7, 0x0420),
    chip("18F248", "pic18_a", "28NPIN", 0x2000, 256, 7, 0x0800),
    chip("18F258", "pic18_a", "28NPIN", 0x4000, 256, 7, 0x0840),
    chip("18F448", "pic18_a", "40PIN", 0x2000, 256, 7, 0x0820),
    chip("18F458", "pic18_a", "40PIN", 0x4000, 256, 7, 0x0860),
    chip("18F1220", "pic18_b", "18PIN", 0x800, 256, 7, 0x07E0, True),
    chip("18F1320", "pic18_b", "18PIN", 0x1000, 256, 7, 0x07C0, True),
    chip("18F2455", "pic18_b", "28NPIN", 0x3000, 256, 7, 0x1260, True),
    chip("18F2550", "pic18_b", "28NPIN", 0x4000, 256, 7, 0x1240, True),
    chip("18F4455", "pic18_b", "40PIN", 0x3000, 256, 7, 0x1220, True),
    chip("18F4550", "pic18_b", "40PIN", 0x4000, 256, 7, 0x1200, True),
    chip("18F2520", "pic18_b", "28NPIN", 0x4000, 256, 7, 0x1100, True),
    chip("18F4520", "pic18_b", "40PIN", 0x4000, 256, 7, 0x1080, True),
]

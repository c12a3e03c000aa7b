#!/usr/bin/env python3
"""Builds resources/chipinfo.cid, the chip list shipped beside Burnwell.

Chip facts (memory sizes, device IDs, packages, calibration) come from
resources/chip-sources.csv, written from the chips' public data sheets and
programming guides, which also names each chip's documents and the
reasoning behind its core type. The named
configuration options come from the per-chip assembler headers of Debian's
gputils package (/usr/share/gputils/header/p<chip>.inc); gputils' linker
scripts, when present, are used only to cross-check the memory sizes of the
table. The program never needs gputils at run time: the output is committed.

It also writes resources/checksum-rules.csv (the image checksum rows: the
programming guides' tables where they are at hand, the general rule with
masks from gputils' headers for every other chip; see checksums.py) and
tests/image/checksum-general-rule.csv (the general rule for every chip of the
tables at hand, which the tests hold to the tables' worked examples).

Usage: gen_chipinfo.py [-o OUTPUT] [--sources CSV] [--gputils DIR]
                       [--rules FILE] [--rule-examples FILE]
"""

import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chips import FAMILIES, SOURCES, SourcesError, load_chips  # noqa: E402

MAX_LISTS = 34

# Readable list captions for the settings' names in the headers.
LIST_NAMES = {
    "FOSC": "Oscillator", "OSC": "Oscillator",
    "WDTE": "Watchdog Timer", "WDT": "Watchdog Timer", "WDTPS": "WDT Postscaler",
    "PWRTE": "Power-up Timer", "PWRT": "Power-up Timer",
    "BOREN": "Brown-out Reset", "BODEN": "Brown-out Reset", "BOR": "Brown-out Reset",
    "BORV": "Brown-out Voltage", "BORSEN": "BOR Software Enable", "BOR4V": "Brown-out Voltage",
    "MCLRE": "MCLR Pin", "CP": "Code Protect", "CPD": "Data EE Protect",
    "LVP": "Low Voltage Program", "WRT": "Flash Write Protect", "DEBUG": "Debugger",
    "CCPMX": "CCP1 Pin", "CCP2MX": "CCP2 Pin", "FCMEN": "Fail-Safe Clock Mon",
    "FSCM": "Fail-Safe Clock Mon", "IESO": "Clock Switchover", "IOSCFS": "INTOSC Speed",
    "OSCS": "Clock Switching", "STVR": "Stack Overflow Reset", "STVREN": "Stack Overflow Reset",
    "CPB": "Code Protect Boot", "CPC": "Code Protect Config", "WRTC": "Write Protect Config",
    "WRTB": "Write Protect Boot", "WRTD": "Write Protect Data EE", "EBTRB": "Table Read Boot",
    "PLLDIV": "PLL Prescaler", "CPUDIV": "CPU Clock Divider", "USBDIV": "USB Clock Source",
    "VREGEN": "USB Regulator", "PBADEN": "PORTB A/D", "LPT1OSC": "Timer1 Low Power",
    "ICPRT": "ICPORT", "XINST": "Extended Instructions", "BBSIZ": "Boot Block Size",
}
BLOCK_LIST_NAMES = {"CP": "Code Protect Blk ", "WRT": "Write Protect Blk ", "EBTR": "Table Read Blk "}
# Per-block lists merged into one when a chip has more lists than the editor shows.
MERGED_NAMES = {"EBTR": "Table Read Protect", "WRT": "Write Protect", "CP": "Code Protect"}

# Header comments that would mislead (a partial protection described as "off").
SYMBOL_NAMES = {"_CP_50": "CP_50", "_CP_75": "CP_75"}
# Settings whose on/off names say less than the header's comments.
COMMENT_SETTINGS = {"CCP2MX", "CCPMX", "USBDIV"}

SECTION_RE = re.compile(r"^;-----\s+(CONFIG\w*)\s+Options")
OPTION_RE = re.compile(r"^(_\w+)\s+EQU\s+H'([0-9A-Fa-f]+)'\s*(?:;(.*))?$")
REGISTER_SUFFIX_RE = re.compile(r"_\d[LH]$")


class GenError(Exception):
    pass


def read_sections(path):
    """Config option groups of a header: [(section, [[(symbol, value, comment)]])]."""
    sections = []
    groups = None
    group = []
    with open(path, encoding="latin-1") as f:
        for raw in f:
            line = raw.rstrip("\r\n")
            m = SECTION_RE.match(line)
            if m:
                if groups is not None and group:
                    groups.append(group)
                groups = []
                group = []
                sections.append((m.group(1), groups))
                continue
            if groups is None:
                continue
            if line.startswith(";-----"):
                if group:
                    groups.append(group)
                group = []
                groups = None
                continue
            if not line.strip():
                if group:
                    groups.append(group)
                group = []
                continue
            m = OPTION_RE.match(line.strip())
            if m:
                group.append((m.group(1), int(m.group(2), 16), (m.group(3) or "").strip()))
    if groups is not None and group:
        groups.append(group)
    return sections


def fuse_word_of(section, family):
    """(fuse word number, byte position) of a header section."""
    if family == 16:
        m = re.match(r"CONFIG(\d)([LH])$", section)
        if not m:
            raise GenError("unexpected section " + section)
        return int(m.group(1)), 0 if m.group(2) == "L" else 1
    if section == "CONFIG":
        return 1, 0
    m = re.match(r"CONFIG(\d)$", section)
    if not m:
        raise GenError("unexpected section " + section)
    return int(m.group(1)), 0


def split_symbol(symbol):
    return REGISTER_SUFFIX_RE.sub("", symbol.lstrip("_")).split("_")


def setting_and_tokens(symbols):
    parts = [split_symbol(s) for s in symbols]
    firsts = {p[0] for p in parts}
    if len(firsts) == 1 and all(len(p) > 1 for p in parts):
        return parts[0][0], ["_".join(p[1:]) for p in parts]
    lasts = {p[-1] for p in parts}
    if len(lasts) == 1 and all(len(p) > 1 for p in parts):
        return parts[0][-1], ["_".join(p[:-1]) for p in parts]
    return parts[0][0], ["_".join(p[1:]) or p[0] for p in parts]


def list_caption(setting):
    if setting in LIST_NAMES:
        return LIST_NAMES[setting]
    m = re.match(r"(CP|WRT|EBTR)(\d)$", setting)
    if m:
        return BLOCK_LIST_NAMES[m.group(1)] + m.group(2)
    return setting


def option_name(setting, token, comment):
    """Enabled/Disabled for on/off settings (the list caption says what);
    otherwise the header's comment without its parenthesis when that is short,
    else the option's mnemonic from the header."""
    if token in ("ON", "OFF") and setting not in COMMENT_SETTINGS:
        return "Enabled" if token == "ON" else "Disabled"
    text = clean(comment.split(" (")[0])
    if 0 < len(text) <= 48:
        return text
    return setting + "_" + token if token.isdigit() else token


def clean(text):
    text = text.replace("&", "and").replace('"', "'")
    return " ".join(text.split())


def word_mask(family):
    return {12: 0x0FFF, 14: 0x3FFF, 16: 0xFFFF}[family]


def build_lists(chip, family, sections):
    """The chip's option lists: dicts with fuse, name, field, options [(name, value)]."""
    lists = []
    for section, groups in sections:
        word, byte = fuse_word_of(section, family)
        if word > chip["fuses"]:
            raise GenError("%s: section %s beyond %d fuse words" % (chip["name"], section, chip["fuses"]))
        for group in groups:
            seen = set()
            entries = []
            for symbol, value, comment in group:
                if value in seen:
                    continue  # an alias of an option already taken
                seen.add(value)
                entries.append((symbol, value, comment))
            setting, tokens = setting_and_tokens([e[0] for e in entries])
            options = []
            for (symbol, value, comment), token in zip(entries, tokens):
                if family == 16:
                    value = (value << 8) | 0x00FF if byte else 0xFF00 | value
                name = SYMBOL_NAMES.get(symbol) or option_name(setting, token, comment)
                options.append([name, value, token])
            mask = word_mask(family)
            field = 0
            for _, value, _ in options:
                field |= ~value & mask
            if field == 0:
                continue  # a single choice: nothing to set
            values = sorted(v for _, v, _ in options)
            if any(l["fuse"] == word and sorted(v for _, v, _ in l["options"]) == values for l in lists):
                continue  # the same setting again under another name
            lists.append({"fuse": word, "setting": setting, "name": list_caption(setting),
                          "field": field, "options": options})
    return lists


def merge_block_lists(chip, lists):
    for prefix in ("EBTR", "WRT", "CP"):
        if len(lists) <= MAX_LISTS:
            break
        pattern = re.compile(prefix + r"\d$")
        by_word = {}
        for l in lists:
            if pattern.match(l["setting"]):
                by_word.setdefault(l["fuse"], []).append(l)
        for word, members in by_word.items():
            if len(members) < 2:
                continue
            off = on = 0xFFFF
            for l in members:
                values = [v for _, v, _ in l["options"]]
                off &= max(values, key=lambda v: v & l["field"])
                on &= min(values, key=lambda v: v & l["field"])
            merged = {"fuse": word, "setting": prefix, "name": MERGED_NAMES[prefix],
                      "field": sum(l["field"] for l in members),
                      "options": [["Disabled", off, "OFF"], ["All blocks", on, "ALL"]]}
            first = lists.index(members[0])
            lists = [l for l in lists if l not in members]
            lists.insert(first, merged)
    if len(lists) > MAX_LISTS:
        raise GenError("%s: %d option lists" % (chip["name"], len(lists)))
    return lists


CORRECTIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "facts", "option-corrections.csv")


def load_corrections(path=CORRECTIONS):
    """{chip: {setting: (caption, [(name, value)])}}: option lists a chip's
    programming guide corrects (facts/option-corrections.csv, with the page)."""
    import csv
    out = {}
    with open(path, newline="", encoding="utf-8") as f:
        for r in csv.DictReader(f):
            options = []
            for part in r["options"].split(";"):
                name, value = part.rsplit("=", 1)
                options.append((name, int(value, 16)))
            out.setdefault(r["chip"], {})[r["setting"]] = (r["caption"], options)
    return out


def apply_corrections(chip, family, lists, corrections):
    """The chip's lists with the corrected ones in place of the header's."""
    for setting, (caption, options) in corrections.get(chip["name"], {}).items():
        found = [l for l in lists if l["setting"] == setting]
        if len(found) != 1:
            raise GenError("%s: correction of %s matches %d lists" % (chip["name"], setting, len(found)))
        l = found[0]
        field = 0
        for _, value in options:
            field |= ~value & word_mask(family)
        l["name"] = caption
        l["field"] = field
        l["options"] = [[name, value, name] for name, value in options]
    return lists


def fuse_blank(chip, family, lists):
    if "fuseblank" in chip:
        return chip["fuseblank"]
    if family != 16:
        return [word_mask(family)] * chip["fuses"]
    # 16-bit chips: a 1 in every bit an option can set, 0 in unimplemented bits.
    words = [0] * chip["fuses"]
    for l in lists:
        words[l["fuse"] - 1] |= l["field"]
    return words


def order_options(lists, blank):
    """The option an erased chip has comes first, then header order."""
    for l in lists:
        b = blank[l["fuse"] - 1] & l["field"]
        first = [o for o in l["options"] if o[1] & l["field"] == b]
        if first:
            l["options"].remove(first[0])
            l["options"].insert(0, first[0])
        names = set()
        for o in l["options"]:
            if o[0] in names:
                o[0] = clean(o[0] + " (" + o[2] + ")")
            names.add(o[0])


def check_chip(chip, family, lists, blank):
    mask = word_mask(family)
    for l in lists:
        if not l["name"] or '"' in l["name"]:
            raise GenError(chip["name"] + ": bad list name")
        for name, value, _ in l["options"]:
            if not name or "&" in name or '"' in name:
                raise GenError("%s: bad option name %r" % (chip["name"], name))
            if value & ~l["field"] & mask != ~l["field"] & mask:
                raise GenError("%s: %s value %04X clears bits outside its field" % (chip["name"], name, value))
            if l["field"] & ~blank[l["fuse"] - 1]:
                raise GenError("%s: FUSEBLANK clears bits of list %s" % (chip["name"], l["name"]))
    seen = {}
    for l in lists:
        key = l["fuse"]
        if seen.get(key, 0) & l["field"]:
            raise GenError("%s: lists overlap in fuse word %d (%s)" % (chip["name"], key, l["name"]))
        seen[key] = seen.get(key, 0) | l["field"]


def linker_sizes(gputils, chip, family):
    """(program words, EEPROM bytes) from gputils' linker script, or None."""
    path = os.path.join(gputils, "lkr", chip["name"].lower() + "_g.lkr")
    if not os.path.exists(path):
        return None
    rom_end = -1
    eeprom = 0
    for line in open(path, encoding="latin-1"):
        m = re.match(r"CODEPAGE\s+NAME=(\S+)\s+START=0x([0-9A-Fa-f]+)\s+END=0x([0-9A-Fa-f]+)", line)
        if not m:
            continue
        name, start, end = m.group(1), int(m.group(2), 16), int(m.group(3), 16)
        if name == "eedata":
            eeprom = end - start + 1
        elif start < (0x200000 if family == 16 else 0x2000) and not name.endswith("config"):
            if family == 12 and name == ".idlocs":
                continue
            rom_end = max(rom_end, end)
    words = (rom_end + 1) // 2 if family == 16 else rom_end + 1
    return words, eeprom


def record(chip, gputils):
    fam = FAMILIES[chip["family"]]
    family = fam["bits"]
    header = os.path.join(gputils, "header", "p" + chip["name"].lower() + ".inc")
    lists = build_lists(chip, family, read_sections(header))
    lists = merge_block_lists(chip, lists)
    lists = apply_corrections(chip, family, lists, record.corrections)
    blank = fuse_blank(chip, family, lists)
    order_options(lists, blank)
    check_chip(chip, family, lists, blank)

    sizes = linker_sizes(gputils, chip, family)
    if sizes:
        record.checked += 1
    if sizes and sizes != (chip["rom"], chip["eeprom"]):
        raise GenError("%s: table says %s, linker script %s" % (chip["name"], (chip["rom"], chip["eeprom"]), sizes))

    power = chip.get("power") or (fam["power_internal"] if chip["internal_clock_or_mclr"] else fam["power"])
    yn = lambda b: "Y" if b else "N"  # noqa: E731
    out = [
        "CHIPNAME=" + chip["name"],
        "INCLUDE=Y",
        "SOCKETIMAGE=" + chip["socket"],
        "ERASEMODE=%d" % fam["erase"],
        "FLASHCHIP=" + yn(fam["flash"]),
        "POWERSEQUENCE=" + power,
        "PROGRAMDELAY=%d" % fam["delay"],
        "PROGRAMTRIES=%d" % fam["tries"],
        "OVERPROGRAM=%d" % fam["overprogram"],
        "CORETYPE=" + fam["core"],
        "ROMSIZE=%04X" % chip["rom"],
        "EEPROMSIZE=00%02X" % chip["eeprom"] if chip["eeprom"] < 0x100 else "EEPROMSIZE=00%03X" % chip["eeprom"],
        "FUSEBLANK=" + "".join("%04X" % w for w in blank),
        "CPWARN=" + yn(not fam["flash"]),
        "CALWORD=" + yn(chip.get("cal", False)),
        "BANDGAP=" + yn(chip.get("bandgap", False)),
        "ICSPONLY=" + yn(chip.get("icsponly", False)),
        "CHIPID=%04X" % chip["id"],
    ]
    for n, l in enumerate(lists, 1):
        options = " ".join('"%s"=%04X' % (name, value) for name, value, _ in l["options"])
        out.append('LIST%d FUSE%d "%s" %s' % (n, l["fuse"], l["name"], options))
    return out


record.checked = 0
record.corrections = load_corrections()


import checksums  # noqa: E402  (it reads this module's header parser)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("-o", "--output", default=os.path.join(here, "..", "..", "resources", "chipinfo.cid"))
    ap.add_argument("--sources", default=SOURCES)
    ap.add_argument("--gputils", default="/usr/share/gputils")
    ap.add_argument("--rules", default=os.path.join(here, "..", "..", "resources", "checksum-rules.csv"))
    ap.add_argument("--rule-examples", default=os.path.join(here, "..", "..", "tests", "image",
                                                            "checksum-general-rule.csv"))
    ap.add_argument("--tables", default=None)
    args = ap.parse_args()
    if not os.path.isdir(os.path.join(args.gputils, "header")):
        sys.exit("gen_chipinfo: no gputils headers in " + args.gputils + " (apt-get install gputils)")
    lines = []
    try:
        chips = load_chips(args.sources)
        for i, chip in enumerate(chips):
            if i:
                lines.append("")
            lines.extend(record(chip, args.gputils))
        tables = checksums.load_tables(args.tables or checksums.TABLES)
        bits_of = lambda c: FAMILIES[c["family"]]["bits"]  # noqa: E731
        rules = checksums.rules_text(chips, tables, args.gputils, bits_of)
        examples = checksums.examples_text(chips, tables, args.gputils, bits_of, linker_sizes)
    except (GenError, SourcesError) as e:
        sys.exit("gen_chipinfo: " + str(e))
    with open(args.output, "w", newline="") as f:
        f.write("".join(l + "\r\n" for l in lines))
    for path, text in ((args.rules, rules), (args.rule_examples, examples)):
        with open(path, "w", newline="", encoding="utf-8") as f:
            f.write(text)
    print("gen_chipinfo: %d chips written to %s (%d sizes checked against linker scripts)"
          % (len(chips), os.path.normpath(args.output), record.checked))


if __name__ == "__main__":
    main()

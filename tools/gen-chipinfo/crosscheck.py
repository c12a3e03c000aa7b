#!/usr/bin/env python3
"""Cross-checks the shipped chip list against sources that did not write it.

For every record of resources/chipinfo.cid:
  - program and EEPROM size against gputils' linker script (<chip>_g.lkr);
  - configuration word count and addresses against gputils' header
    (p<chip>.inc), with the addresses Burnwell's memory image uses
    (image/memory_image.h); the ID locations likewise;
  - every option value: the bits it clears lie inside the implemented bits
    of its configuration word (the bits gputils' options use), and it is one
    of gputils' values for that word;
  - the erased configuration value (FUSEBLANK): all ones in the word width for
    12- and 14-bit chips, the implemented bits for PIC18 (unimplemented bits
    read 0), unless facts/erased-config.csv gives the data sheet's value;
  - the power-up order: Vpp first for chips whose header offers an MCLR-off
    option or an internal oscillator, unless the programming guide
    raises VDD first (facts/programming-facts.csv);
  - the device ID against facts/device-ids.csv, and masked IDs that collide;
  - chips the board is told to program the same way (core type, erase mode,
    16F7x7 flag) share their programming guide's key facts
    (facts/programming-facts.csv: write panel, erase method, programming
    voltage).
Checksum rules (resources/checksum-rules.csv): every chip's programming
guide has a decision in facts/checksum-sources.csv; a chip of a guide whose
table is at hand has table rows naming the document they come from, every
other chip has the general rule's rows naming its guide; every mask and
condition lies inside the implemented bits of its configuration word (or
byte); the rules file and tests/image/checksum-general-rule.csv are what
the generator writes.
The reasons in facts/left-out.csv are checked too: an ID collision against
the device ID table, the ROM limit against the linker script, a missing core
type against the programming facts of the core types in use.
Also: chip-sources.csv names every chip of the list in the same order, and
writing the list from it again gives the committed file byte for byte.

Exit status 1 when any chip fails; the output lists every finding.
Usage: crosscheck.py [--gputils DIR] [--root DIR]
"""

import argparse
import csv
import os
import re
import subprocess
import sys
import tempfile
from collections import defaultdict

HERE = os.path.dirname(os.path.abspath(__file__))
REVISION_MASK = 0x3FE0  # the bits the chip ID check compares
HEADER_KEYS = ["CHIPNAME", "INCLUDE", "SOCKETIMAGE", "ERASEMODE", "FLASHCHIP", "POWERSEQUENCE", "PROGRAMDELAY",
               "PROGRAMTRIES", "OVERPROGRAM", "CORETYPE", "ROMSIZE", "EEPROMSIZE", "FUSEBLANK", "CPWARN", "CALWORD",
               "BANDGAP", "ICSPONLY", "CHIPID"]
LIST_RE = re.compile(r'^LIST(\d+)\s+FUSE(\d+)\s+"([^"]*)"\s*(.*)$', re.I)
OPTION_RE = re.compile(r'"([^"]*)"\s*=\s*([0-9A-Fa-f]{4})')
EQU_RE = re.compile(r"^(_\w+)\s+EQU\s+H'([0-9A-Fa-f]+)'")
SECTION_RE = re.compile(r"^;-----\s+(CONFIG\w*)\s+Options")
MCLR_OR_INTOSC_RE = re.compile(r"^_(MCLRE?_OFF\w*|(FOSC_|OSC_)?(INTRC|INTOSC|IRC|INTIO)\w*)\s+EQU", re.M | re.I)
# Per-block protection lists the generator merges into one list of two choices.
MERGED_LISTS = ("Table Read Protect", "Write Protect", "Code Protect")


def width_of(core):
    if core.startswith("BIT16"):
        return 16
    if core in ("BIT12_A", "BIT12_B", "BIT14_H"):
        return 12
    return 14


def read_cid(path):
    chips = []
    lines = open(path, encoding="latin-1").read().splitlines()
    i = 0
    while i < len(lines):
        if not lines[i].startswith("CHIPNAME="):
            i += 1
            continue
        rec = {}
        for k, key in enumerate(HEADER_KEYS):
            line = lines[i + k]
            assert line.startswith(key + "="), line
            rec[key] = line[len(key) + 1:]
        i += len(HEADER_KEYS)
        rec["lists"] = []
        while i < len(lines) and lines[i].upper().startswith("LIST"):
            m = LIST_RE.match(lines[i])
            rec["lists"].append({"fuse": int(m.group(2)), "name": m.group(3),
                                 "options": [(n, int(v, 16)) for n, v in OPTION_RE.findall(m.group(4))]})
            i += 1
        chips.append(rec)
    return chips


def read_csv(path):
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f))


def image_addresses(root):
    """Byte addresses of fuse word 1 by family, as the memory image uses them."""
    text = open(os.path.join(root, "image", "memory_image.h")).read()
    get = lambda name: int(re.search(name + r"\s*=\s*(0x[0-9A-Fa-f]+)", text).group(1), 16)  # noqa: E731
    return {12: get("kFuseBase12") // 2, 14: get("kFuseBase14") // 2, 16: get("kFuseBase16"),
            "id14": get("kIdBase14") // 2, "id16": get("kIdBase16")}


def header_facts(gputils, name):
    """Configuration registers {name: address}, IDLOC0 address, and option
    values per register {name: [values]} from gputils' header."""
    regs, options, idloc = {}, defaultdict(list), None
    section = None
    for line in open(os.path.join(gputils, "header", "p" + name.lower() + ".inc"), encoding="latin-1"):
        m = SECTION_RE.match(line)
        if m:
            section = m.group(1)
            continue
        if line.startswith(";-----"):
            section = None
            continue
        m = EQU_RE.match(line.strip())
        if not m:
            continue
        sym, value = m.group(1), int(m.group(2), 16)
        if section:
            options[section].append(value)
        elif re.match(r"_CONFIG\d?[LH]?$", sym):
            regs[sym[1:]] = value
        elif sym == "_IDLOC0":
            idloc = value
    return regs, idloc, options


def linker_sizes(gputils, name, width):
    rom_end, eeprom = -1, 0
    for line in open(os.path.join(gputils, "lkr", name.lower() + "_g.lkr"), encoding="latin-1"):
        m = re.match(r"CODEPAGE\s+NAME=(\S+)\s+START=0x([0-9A-Fa-f]+)\s+END=0x([0-9A-Fa-f]+)", line)
        if not m:
            continue
        sect, start, end = m.group(1), int(m.group(2), 16), int(m.group(3), 16)
        if sect == "eedata":
            eeprom = end - start + 1
        elif start < (0x200000 if width == 16 else 0x2000) and "config" not in sect and "idlocs" not in sect:
            rom_end = max(rom_end, end)
    return ((rom_end + 1) // 2 if width == 16 else rom_end + 1), eeprom


def fuse_words(width, regs, options):
    """{word number: (address, implemented bits, set of option values as words)}"""
    words = {}
    if width == 16:
        for reg, addr in regs.items():
            m = re.match(r"CONFIG(\d)([LH])$", reg)
            n, high = int(m.group(1)), m.group(2) == "H"
            field = 0
            values = set()
            for v in options.get(reg, []):
                field |= ~v & 0xFF
            for v in options.get(reg, []):
                values.add((v << 8 | 0xFF) if high else (0xFF00 | v))
            addr_w, impl, vals = words.get(n, (0x300000 + 2 * (n - 1), 0, set()))
            words[n] = (addr_w, impl | (field << 8 if high else field), vals | values)
            if addr != 0x300000 + 2 * (n - 1) + (1 if high else 0):
                words[n] = (-1, words[n][1], words[n][2])
        return words
    mask = 0x0FFF if width == 12 else 0x3FFF
    for reg, addr in regs.items():
        n = 1 if reg == "CONFIG" else int(reg[6:])
        field = 0
        for v in options.get(reg, []):
            field |= ~v & mask
        words[n] = (addr, field, set(options.get(reg, [])))
    return words


MASK_RE = re.compile(r"CFG(\d)([LH]?)&([0-9A-Fa-f]+)")


def read_checksum_rules(path):
    """{chip: [row fields]} of the checksum rule file; {} when it is absent."""
    rules = defaultdict(list)
    if not os.path.exists(path):
        return rules
    for line in open(path, encoding="utf-8"):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        fields = [f.strip() for f in line.split(",")]
        rules[fields[0]].append(fields)
    return rules


def checksum_findings(name, width, words, doc, decisions, rows):
    """What is wrong with chip `name`'s checksum rows."""
    bad = []
    decision = decisions.get(doc)
    if not decision:
        return ["no checksum decision for %s in facts/checksum-sources.csv" % doc]
    if not rows:
        bad.append("no checksum rows (facts/checksum-sources.csv: %s %s)" % (doc, decision["status"]))
    for fields in rows:
        if len(fields) != 8:
            bad.append("checksum row of %d fields" % len(fields))
            continue
        if decision["status"] == "table":
            if fields[2] == "rule":
                bad.append("general rule rows, though %s's checksum table is known (%s)" % (doc, decision["checksum_doc"]))
            elif fields[1] != decision["checksum_doc"]:
                bad.append("checksum row from %s, expected %s" % (fields[1], decision["checksum_doc"]))
        elif decision["status"] == "rule":
            if fields[2] != "rule":
                bad.append("checksum table rows, though facts/checksum-sources.csv gives %s the general rule" % doc)
            elif fields[1] != doc:
                bad.append("checksum row from %s, expected %s" % (fields[1], doc))
        else:
            bad.append("checksum decision %r for %s is neither table nor rule" % (decision["status"], doc))
        for n, part, mask in MASK_RE.findall(",".join(fields[4:])):
            impl = words.get(int(n), (0, 0, set()))[1]
            if width == 16:
                impl = (impl >> 8 if part == "H" else impl) & 0xFF
            if int(mask, 16) & ~impl:
                bad.append("checksum mask CFG%s%s&%s reaches outside the implemented %0*X"
                           % (n, part, mask, 2 if width == 16 else 4, impl))
    return bad


def panel_facts(prog_facts, programming_doc, chip):
    rows = [r for r in prog_facts if r["programming_doc"] == programming_doc]
    for r in rows:
        if chip in r["chips"].split():
            return r
    for r in rows:
        if r["chips"] == "*":
            return r
    return None


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--gputils", default="/usr/share/gputils")
    ap.add_argument("--root", default=os.path.normpath(os.path.join(HERE, "..", "..")))
    args = ap.parse_args()
    if not os.path.isdir(os.path.join(args.gputils, "header")):
        print("crosscheck: no gputils headers in %s (tools/setup-deps installs gputils)" % args.gputils)
        return 1

    cid_path = os.path.join(args.root, "resources", "chipinfo.cid")
    sources_path = os.path.join(args.root, "resources", "chip-sources.csv")
    chips = read_cid(cid_path)
    sources = {r["chip"]: r for r in read_csv(sources_path)}
    ids = {r["chip"]: r for r in read_csv(os.path.join(HERE, "facts", "device-ids.csv"))}
    prog_facts = read_csv(os.path.join(HERE, "facts", "programming-facts.csv"))
    erased = {r["chip"]: r for r in read_csv(os.path.join(HERE, "facts", "erased-config.csv"))}
    left_out = read_csv(os.path.join(HERE, "facts", "left-out.csv"))
    # Option lists a programming guide corrects: their values are the guide's
    # (with its page), not necessarily the header's.
    corrected = {(r["chip"], r["caption"]): {int(o.rsplit("=", 1)[1], 16) for o in r["options"].split(";")}
                 for r in read_csv(os.path.join(HERE, "facts", "option-corrections.csv"))}
    checksum_decisions = {r["programming_doc"]: r for r in read_csv(os.path.join(HERE, "facts", "checksum-sources.csv"))}
    checksum_rules = read_checksum_rules(os.path.join(args.root, "resources", "checksum-rules.csv"))
    checksum_count = defaultdict(list)
    addresses = image_addresses(args.root)

    failures = defaultdict(list)  # chip -> findings
    general = []

    # The list and its sources file name the same chips, and the list is what
    # the generator writes from the sources.
    if [c["CHIPNAME"] for c in chips] != list(sources):
        general.append("chip-sources.csv and chipinfo.cid name different chips or orders")
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "chipinfo.cid")
        out_rules = os.path.join(tmp, "checksum-rules.csv")
        out_examples = os.path.join(tmp, "checksum-general-rule.csv")
        r = subprocess.run([sys.executable, os.path.join(HERE, "gen_chipinfo.py"), "-o", out, "--sources", sources_path,
                            "--gputils", args.gputils, "--rules", out_rules, "--rule-examples", out_examples],
                           capture_output=True, text=True)
        if r.returncode != 0:
            general.append("the generator refuses the sources: " + (r.stderr or r.stdout).strip())
        else:
            if open(out, "rb").read() != open(cid_path, "rb").read():
                general.append("chipinfo.cid differs from what gen_chipinfo.py writes from chip-sources.csv")
            for made, committed in ((out_rules, os.path.join(args.root, "resources", "checksum-rules.csv")),
                                    (out_examples, os.path.join(args.root, "tests", "image",
                                                                "checksum-general-rule.csv"))):
                if not os.path.exists(committed) or open(made, "rb").read() != open(committed, "rb").read():
                    general.append("%s differs from what gen_chipinfo.py writes" % os.path.basename(committed))

    by_method = defaultdict(list)
    by_id = defaultdict(list)
    for c in chips:
        name = c["CHIPNAME"]
        bad = failures[name]
        core = c["CORETYPE"]
        width = width_of(core)
        blank = [int(c["FUSEBLANK"][i:i + 4], 16) for i in range(0, len(c["FUSEBLANK"]), 4)]

        # Memory sizes
        rom, eeprom = int(c["ROMSIZE"], 16), int(c["EEPROMSIZE"][2:], 16)
        lrom, leeprom = linker_sizes(args.gputils, name, width)
        if (rom, eeprom) != (lrom, leeprom):
            bad.append("sizes ROM %X EEPROM %d, linker script ROM %X EEPROM %d" % (rom, eeprom, lrom, leeprom))

        # Configuration words
        regs, idloc, options = header_facts(args.gputils, name)
        words = fuse_words(width, regs, options)
        # PIC18 headers list only the registers a chip implements (18Fxx8 has
        # no CONFIG3); the chip file always carries seven words for them.
        if (width != 16 and sorted(words) != list(range(1, len(blank) + 1))) \
                or (width == 16 and (len(blank) != 7 or not words or max(words) > 7)):
            bad.append("%d configuration words, header has %s" % (len(blank), sorted(words)))
        for n, (addr, impl, values) in sorted(words.items()):
            want = addresses[width] + (2 * (n - 1) if width == 16 else n - 1)
            if addr != want:
                bad.append("configuration word %d at %Xh in the header, %Xh in the image" % (n, addr, want))
        if width == 16:
            want_id = addresses["id16"]
        elif width == 14:
            want_id = addresses["id14"]
        else:
            want_id = rom  # ID words after program memory: BIT14_H, or 16F54/57 by name
            if core != "BIT14_H" and name not in ("16F54", "16F57"):
                bad.append("12-bit chip whose ID words the program would not place after program memory")
        if idloc != want_id:
            bad.append("ID locations at %Xh in the header, %Xh for the program" % (idloc or 0, want_id))

        # Option values inside the implemented bits, and gputils' own values
        full = {12: 0x0FFF, 14: 0x3FFF, 16: 0xFFFF}[width]
        for l in c["lists"]:
            addr, impl, values = words.get(l["fuse"], (0, 0, set()))
            for oname, v in l["options"]:
                cleared = ~v & full
                if cleared & ~impl:
                    bad.append("%s / %s = %04X clears bits %04X outside the implemented %04X of word %d"
                               % (l["name"], oname, v, cleared & ~impl, impl, l["fuse"]))
                field = 0
                for o in l["options"]:
                    field |= ~o[1] & full
                # One of the header's values within the list's field, or (a
                # merged per-block list) the AND of single-bit values.
                single = [~hv & full for hv in values if bin(~hv & full).count("1") == 1]
                merged = 0
                for bit in single:
                    if bit & cleared == bit:
                        merged |= bit
                if cleared and not any((hv | ~field) & full == v for hv in values) \
                        and not (l["name"] in MERGED_LISTS and merged == cleared) \
                        and v not in corrected.get((name, l["name"]), ()):
                    bad.append("%s / %s = %04X is none of the header's values" % (l["name"], oname, v))

        # Power-up order: a chip whose header offers an MCLR-off option or an
        # internal oscillator could run a program that takes the programming
        # pins, so Vpp must come first.
        header_text = open(os.path.join(args.gputils, "header", "p" + name.lower() + ".inc"), encoding="latin-1").read()
        takes_pins = bool(MCLR_OR_INTOSC_RE.search(header_text))
        src = sources.get(name)
        order = panel_facts(prog_facts, src["programming_doc"], name) if src else None
        if order and order["power_order"] == "VDD first":
            if not c["POWERSEQUENCE"].startswith("VCC"):
                bad.append("POWERSEQUENCE %s, %s raises VDD first" % (c["POWERSEQUENCE"], src["programming_doc"]))
        elif takes_pins != c["POWERSEQUENCE"].startswith("VPP"):
            bad.append("POWERSEQUENCE %s, the header %s an MCLR-off option or internal oscillator"
                       % (c["POWERSEQUENCE"], "offers" if takes_pins else "offers no"))

        # Erased configuration value
        if name in erased:
            want_blank = [int(erased[name]["fuseblank"][i:i + 4], 16) for i in range(0, len(erased[name]["fuseblank"]), 4)]
        elif width == 16:
            want_blank = [words.get(n, (0, 0, set()))[1] for n in range(1, 8)]
        else:
            want_blank = [full] * len(words)
        if blank != want_blank:
            bad.append("FUSEBLANK %s, erased value %s" % (c["FUSEBLANK"], "".join("%04X" % w for w in want_blank)))

        # Device ID
        chip_id = int(c["CHIPID"], 16)
        if chip_id != 0xFFFF:
            by_id[(width, chip_id & REVISION_MASK)].append(name)
        fact = ids.get(name)
        if not fact:
            bad.append("no device ID in facts/device-ids.csv")
        elif fact["device_id"] == "none":
            if chip_id != 0xFFFF:
                bad.append("CHIPID %04X for a chip without device ID" % chip_id)
        else:
            want = int(fact["device_id"], 16) & REVISION_MASK
            if chip_id != want:
                bad.append("CHIPID %04X, device ID table %04X (%s)" % (chip_id, want, fact["source"]))

        # Key facts of the programming guide
        src = sources.get(name)
        if not src:
            bad.append("not in chip-sources.csv")
            continue

        # Checksum rows from the programming guide's table
        bad.extend(checksum_findings(name, width, words, src["programming_doc"], checksum_decisions,
                                     checksum_rules.get(name, [])))
        kinds = {f[2] == "rule" for f in checksum_rules.get(name, []) if len(f) == 8}
        checksum_count["rule" if kinds == {True} else "table" if kinds == {False} else "none"].append(
            src["programming_doc"])
        facts = panel_facts(prog_facts, src["programming_doc"], name)
        if not facts:
            bad.append("programming guide %s not in facts/programming-facts.csv" % src["programming_doc"])
            continue
        if (c["ERASEMODE"] == "0") != (facts["erase"] == "none"):
            bad.append("ERASEMODE %s, guide erase: %s" % (c["ERASEMODE"], facts["erase"]))
        flag = "16F7x7" if name in ("16F737", "16F747", "16F767") else ""
        by_method[(core, c["ERASEMODE"], flag)].append((name, src["programming_doc"], facts))

    for chip in sorted(set(checksum_rules) - {c["CHIPNAME"] for c in chips}):
        general.append("checksum rows for %s, which is not in the list" % chip)

    # Masked device IDs that collide
    for (width, value), names in sorted(by_id.items()):
        if len(names) > 1:
            for n in names:
                failures[n].append("device ID %04X also belongs to %s" % (value, ", ".join(x for x in names if x != n)))

    # Chips programmed the same way share their programming guide's key facts
    method_lines = []
    notes = []
    for (core, erase, flag), members in sorted(by_method.items()):
        key = " ".join(x for x in (core, "ERASEMODE=" + erase, flag) if x)
        for fact in ("write_panel", "erase", "vpp"):
            known = {m[2][fact] for m in members if m[2][fact] != "?"}
            if fact == "vpp" and len(known) > 1 and any(v.endswith(" max") for v in known):
                # A guide that gives only a maximum below the others' voltage:
                # the board applies one voltage per core type, which this list
                # cannot see; said, not failed.
                notes.append("%s: programming voltages %s: the board's voltage for %s must stay within %s" % (
                    key, ", ".join(sorted({"%s (%s)" % (f["vpp"], s) for _, s, f in members})), core,
                    " and ".join(sorted(v for v in known if v.endswith(" max")))))
                continue
            if len(known) > 1:
                for name, doc, facts in members:
                    failures[name].append("%s mixes %s: %s" % (key, fact.replace("_", " "), ", ".join(
                        sorted({"%s (%s)" % (f[fact], s) for _, s, f in members if f[fact] != "?"}))))
                    break
                for name, doc, facts in members[1:]:
                    failures[name].append("%s mixes %s" % (key, fact.replace("_", " ")))
        panels = sorted({m[2]["write_panel"] for m in members})
        docs_used = sorted({m[1] for m in members})
        method_lines.append("  %-32s %3d chips  panel %-18s erase %-26s vpp %s  (%s)" % (
            key, len(members), "/".join(panels), "/".join(sorted({m[2]["erase"] for m in members})),
            "/".join(sorted({m[2]["vpp"] for m in members})), " ".join(docs_used)))

    # The reasons chips are left out, checked where the facts allow.
    listed = {c["CHIPNAME"]: c for c in chips}
    method_facts = {}
    for (core, erase, flag), members in by_method.items():
        for _, _, f in members:
            method_facts.setdefault((f["write_panel"], f["erase"]), set()).add(core)
    left_lines = []
    for r in left_out:
        name, kind = r["chip"], r["kind"]
        holds = False
        if name in listed:
            general.append("%s is both in the list and left out" % name)
        elif kind == "id_collision":
            fact = ids.get(name)
            if fact and fact["device_id"] != "none":
                masked = int(fact["device_id"], 16) & REVISION_MASK
                holds = any(int(c["CHIPID"], 16) == masked for c in chips)
        elif kind == "rom_limit":
            width = 16 if name.startswith("18F") else 14
            holds = linker_sizes(args.gputils, name, width)[0] > 0x8000
        elif kind == "no_core_type":
            f = panel_facts(prog_facts, r["programming_doc"], name)
            holds = bool(f) and f["write_panel"] != "?" and (f["write_panel"], f["erase"]) not in method_facts
        elif kind == "no_method_flag":
            holds = True  # the flag's chip names are fixed in the program
        if not holds:
            general.append("left out %s: the reason (%s) does not hold against the facts" % (name, kind))
        left_lines.append("  %-8s %s %-15s %s" % (name, r["programming_doc"], kind, r["reason"]))

    # Report
    total = len(chips)
    failed = sorted(n for n, f in failures.items() if f)
    print("crosscheck: %d chips against gputils %s and facts/*.csv" % (total, args.gputils))
    counts = defaultdict(int)
    for c in chips:
        counts[width_of(c["CORETYPE"])] += 1
    print("  %d 12-bit, %d 14-bit, %d 16-bit" % (counts[12], counts[14], counts[16]))
    print("core types and their programming facts:")
    for line in method_lines:
        print(line)
    unknown = sorted({m[1] for ms in by_method.values() for m in ms if m[2]["write_panel"] == "?"})
    if unknown:
        print("write panel not recorded (not compared): " + " ".join(unknown))
    print("checksum: table rows %d chips (%s); general rule %d chips (%d guides); none %d chips" % (
        len(checksum_count["table"]), " ".join(sorted(set(checksum_count["table"]))), len(checksum_count["rule"]),
        len(set(checksum_count["rule"])), len(checksum_count["none"])))
    print("left out (facts/left-out.csv; id_collision, rom_limit and no_core_type checked):")
    for line in left_lines:
        print(line)
    for n in notes:
        print("NOTE " + n)
    for g in general:
        print("FAIL " + g)
    for n in failed:
        for f in failures[n]:
            print("FAIL %s: %s" % (n, f))
    print("crosscheck: %d of %d chips pass%s" % (total - len(failed), total, "" if not general else
                                                   "; %d list-wide findings" % len(general)))
    return 1 if failed or general else 0


if __name__ == "__main__":
    sys.exit(main())

"""The image checksum rows of resources/checksum-rules.csv.

A chip whose programming guide's checksum table is at hand gets that table's
rows (facts/checksum-tables.csv, each with its document, table and page, and
the document's slips beside the row). Every other chip gets the general rule
that all of those tables share, written here from gputils' header for the
chip:

  - unprotected: the sum of every program word up to the last user location
    (a calibration word at the last address is not summed), plus each
    configuration word ANDed with a mask;
  - protected: the masked configuration words plus SUM_ID (the four ID
    locations' low nibbles, ID0 the most significant), plus the unprotected
    part of program memory where protection is partial;
  - the mask: the configuration bits that the header's option values define;
  - PIC18: the byte sum of program memory plus each configuration byte
    masked; protected, the blocks whose code protection bit is clear leave
    the sum and the ID locations' low nibbles are added, one per location.

The program reads only the CSV; gputils is needed here, at generation time.
"""

import csv
import os
import re

from gen_chipinfo import GenError, read_sections, setting_and_tokens, word_mask

HERE = os.path.dirname(os.path.abspath(__file__))
TABLES = os.path.join(HERE, "facts", "checksum-tables.csv")
TABLE_COLUMNS = ["chip", "document", "table", "page", "protection", "when", "sum", "config", "sum_id", "slip"]

RANGE_RE = re.compile(r"([0-9A-Fa-f]{4,6})h?\s*(?:to|-)\s*([0-9A-Fa-f]{4,6})h")
BLOCK_RE = re.compile(r"(Boot [Bb]lock|Block (\d+))\s*\(0*([0-9A-Fa-f]+)-0*([0-9A-Fa-f]+)h\)")
BOOT_WORDS_RE = re.compile(r"(\d+)K words")

FILE_HEADER = """\
# The image checksum as the chip maker's tools show it: one row per chip and
# code protection case. Written by tools/gen-chipinfo/gen_chipinfo.py; do not
# edit by hand (a user's own copy beside the chip list overrides this file).
#
# chip,document,source,protection,when,sum,config,sum_id
#   document: the chip's programming guide;
#   source: the guide's table the row was read in ("TABLE 5-1"), or "rule":
#     the general rule every table at hand shares, its masks the
#     configuration bits that gputils' header for the chip defines
#     (tools/gen-chipinfo/checksums.py says how each part is derived);
#   the other fields: image/image_checksum.h.
# Which guides have table rows: tools/gen-chipinfo/facts/checksum-sources.csv.
"""


def load_tables(path=TABLES):
    """{chip: [row dicts]} of the table rows read in the programming guides."""
    rows = {}
    with open(path, newline="", encoding="utf-8") as f:
        reader = csv.reader(f)
        if next(reader) != TABLE_COLUMNS:
            raise GenError("%s: columns, expected %s" % (path, TABLE_COLUMNS))
        for n, r in enumerate(reader, 2):
            if len(r) != len(TABLE_COLUMNS):
                raise GenError("%s:%d: %d fields" % (path, n, len(r)))
            row = dict(zip(TABLE_COLUMNS, r))
            rows.setdefault(row["chip"], []).append(row)
    return rows


def selector(section, bits):
    """'CFG1' for CONFIG / CONFIG1 of a 12/14-bit chip, 'CFG5L' for CONFIG5L."""
    if bits == 16:
        m = re.match(r"CONFIG(\d)([LH])$", section)
        return "CFG%s%s" % (m.group(1), m.group(2))
    return "CFG1" if section == "CONFIG" else "CFG" + section[6:]


def masks(sections, bits):
    """[(selector, mask, groups)] in header order: the bits the options define."""
    full = 0xFF if bits == 16 else word_mask(bits)
    out = []
    for section, groups in sections:
        mask = 0
        for group in groups:
            for _, value, _ in group:
                mask |= ~value & full
        out.append((selector(section, bits), mask, groups))
    return out


def hexw(value, bits):
    return "%02X" % value if bits == 16 else "%04X" % value


def config_terms(ms, bits):
    return ";".join("%s&%s" % (sel, hexw(mask, bits)) for sel, mask, _ in ms if mask)


def protection_group(ms, bits):
    """(selector, field, [(symbol, value, comment)]) of the code protection
    setting of a 12/14-bit chip."""
    full = word_mask(bits)
    for sel, _, groups in ms:
        for group in groups:
            setting, _ = setting_and_tokens([g[0] for g in group])
            if setting != "CP":
                continue
            field = 0
            for _, value, _ in group:
                field |= ~value & full
            if field:
                return sel, field, group
    return None


def rule_rows_word(name, bits, rom, cal, sections):
    """Rule rows of a 12- or 14-bit chip: [(protection, when, sum, config, sum_id, note)]."""
    ms = masks(sections, bits)
    last = rom - 1 - (1 if cal else 0)
    config = config_terms(ms, bits)
    cp = protection_group(ms, bits)
    if cp is None:
        raise GenError("%s: no code protection setting in the header" % name)
    sel, field, group = cp
    rows = []
    seen = set()
    levels = 0
    for symbol, value, comment in group:
        value &= field
        if value in seen:
            continue
        seen.add(value)
        levels += 1
    for symbol, value, comment in group:
        value &= field
        if value not in seen:
            continue
        seen.discard(value)
        when = "%s&%s=%s" % (sel, hexw(field, bits), hexw(value, bits))
        if value == field:
            rows.append(["off", when, "0000-%04X" % last, config, ""])
            continue
        m = RANGE_RE.search(comment)
        if m and int(m.group(1), 16) > 0:
            first = int(m.group(1), 16)
            label = "%04X-%04X" % (first, min(int(m.group(2), 16), rom - 1))
            rows.append([label, when, "0000-%04X" % min(first - 1, last), config, "nibbles"])
        elif re.search(r"protection off", comment, re.I):
            # A partial protection of memory this chip does not have (the
            # header repeats the larger chip's option): nothing leaves the sum.
            label = symbol.lstrip("_").split("_", 1)[1].lower()
            rows.append([label, when, "0000-%04X" % last, config, "nibbles"])
        elif levels == 2:
            # On/off protection: any value of the field but all ones (a
            # HEX file may clear only some of a multi-bit CP field) protects.
            rows.append(["on", "", "", config, "nibbles"])
        else:
            rows.append(["all", when, "", config, "nibbles"])
    rows.sort(key=lambda r: r[0] != "off")
    return rows


def pic18_blocks(sections, rom_bytes):
    """({block: (first, last)}, boot sizes [(when, last)] or None) from the
    header's protection comments."""
    blocks = {}
    boot_sizes = []
    for section, groups in sections:
        for group in groups:
            for symbol, value, comment in group:
                m = BLOCK_RE.search(comment)
                if m:
                    key = "boot" if m.group(2) is None else int(m.group(2))
                    blocks.setdefault(key, (int(m.group(3), 16), int(m.group(4), 16)))
                if symbol.startswith("_BBSIZ"):
                    w = BOOT_WORDS_RE.search(comment)
                    if not w:
                        raise GenError("boot block size without its words: " + comment)
                    boot_sizes.append((section, value, int(w.group(1)) * 1024 * 2 - 1))
    return blocks, boot_sizes


def rule_rows_pic18(name, rom, sections):
    ms = masks(sections, 16)
    rom_bytes = rom * 2
    config = config_terms(ms, 16)
    cp_bits = 0
    cpb = 0
    for sel, _, groups in ms:
        for group in groups:
            for symbol, value, _ in group:
                if re.match(r"_CP\d_", symbol) and sel == "CFG5L":
                    cp_bits |= ~value & 0xFF
                if symbol.startswith("_CPB_") and sel == "CFG5H":
                    cpb |= ~value & 0xFF
    if not cp_bits or not cpb:
        raise GenError("%s: no block code protection in the header" % name)
    blocks, boot_sizes = pic18_blocks(sections, rom_bytes)
    numbered = sorted(k for k in blocks if k != "boot")
    if "boot" not in blocks or not numbered or len(numbered) != bin(cp_bits).count("1"):
        raise GenError("%s: the header's comments do not give every code protection block" % name)
    # The blocks lie end to end and end with program memory.
    spans = [blocks["boot"]] + [blocks[k] for k in numbered]
    for (a0, a1), (b0, b1) in zip(spans, spans[1:]):
        if b0 != a1 + 1:
            raise GenError("%s: code protection blocks do not lie end to end" % name)
    if spans[-1][1] != rom_bytes - 1:
        raise GenError("%s: the last block ends at %X, program memory at %X" % (name, spans[-1][1], rom_bytes - 1))
    rows = [["off", "CFG5L&%02X=%02X;CFG5H&%02X=%02X" % (cp_bits, cp_bits, cpb, cpb), "0000-%04X" % (rom_bytes - 1),
             config, ""]]
    sizes = [(None, blocks["boot"][1])]
    if boot_sizes:
        field = 0
        for section, value, _ in boot_sizes:
            field |= ~value & 0xFF
        sizes = [("%s&%02X=%02X" % (selector(section, 16), field, value & field), last)
                 for section, value, last in boot_sizes]
    for when, boot_last in sizes:
        parts = ["0000-%04X@CFG5H&%02X=%02X" % (boot_last, cpb, cpb)]
        for k in numbered:
            first, last = blocks[k]
            first = max(first, boot_last + 1)
            if first > last:
                continue
            bit = 1 << k
            parts.append("%04X-%04X@CFG5L&%02X=%02X" % (first, last, bit, bit))
        label = "protected" if when is None else "protected (boot block 0000-%04X)" % boot_last
        rows.append([label, when or "", ";".join(parts), config, "digits"])
    return rows


def rule_rows(chip, bits, gputils):
    """The general rule's rows of `chip` (a dict with name, rom, cal)."""
    header = os.path.join(gputils, "header", "p" + chip["name"].lower() + ".inc")
    sections = read_sections(header)
    if bits == 16:
        return rule_rows_pic18(chip["name"], chip["rom"], sections)
    return rule_rows_word(chip["name"], bits, chip["rom"], chip.get("cal", False), sections)


def rules_text(chips, tables, gputils, bits_of):
    """The text of checksum-rules.csv for `chips` (in list order)."""
    out = [FILE_HEADER]
    for chip in chips:
        name = chip["name"]
        doc = chip["sources"]["programming_doc"]
        rows = tables.get(name)
        if rows:
            first = rows[0]
            out.append("#\n# %s: %s %s, page %s\n" % (name, first["document"], first["table"], first["page"]))
            for r in rows:
                if r["slip"]:
                    out.append("# slip (%s): %s\n" % (r["protection"], r["slip"]))
                out.append(",".join([name, r["document"], r["table"], r["protection"], r["when"], r["sum"],
                                     r["config"], r["sum_id"]]) + "\n")
            continue
        bits = bits_of(chip)
        out.append("#\n# %s: %s, general rule\n" % (name, doc))
        if chip.get("bandgap"):
            out.append("# the bandgap calibration bits (13:12) are not in the header's options and not summed;\n"
                       "# whether the guide's table masks them is not known from a table\n")
        if chip.get("cal"):
            out.append("# the calibration word at the last address is not summed\n")
        for r in rule_rows(chip, bits, gputils):
            out.append(",".join([name, doc, "rule"] + r) + "\n")
    return "".join(out)


# The chips whose worked examples the test holds the general rule to, beyond
# the chips of the table rows: DS41620 (16F1459) and DS41630 (18F25K50).
EXAMPLE_CHIPS = [("16F1459", 14), ("18F25K50", 16)]

EXAMPLES_HEADER = """\
# The general rule applied to every chip of every checksum table at hand,
# written by tools/gen-chipinfo/gen_chipinfo.py beside checksum-rules.csv.
# tests/image/image_checksum_test.cpp holds these rows to the tables' worked
# examples; the chip cross-check keeps this file what the generator writes.
"""


def examples_text(chips, tables, gputils, bits_of, linker_sizes):
    """The general rule's rows of the table chips and EXAMPLE_CHIPS."""
    out = [EXAMPLES_HEADER]
    by_name = {c["name"]: c for c in chips}
    for name in list(dict.fromkeys(tables)) + [n for n, _ in EXAMPLE_CHIPS]:
        if name in by_name:
            chip, bits = by_name[name], bits_of(by_name[name])
            doc = tables[name][0]["document"]
        else:
            bits = dict(EXAMPLE_CHIPS)[name]
            chip = {"name": name, "rom": linker_sizes(gputils, {"name": name}, bits)[0], "cal": False}
            doc = {"16F1459": "DS41620", "18F25K50": "DS41630"}[name]
        for r in rule_rows(chip, bits, gputils):
            out.append(",".join([name, doc, "rule"] + r) + "\n")
    return "".join(out)

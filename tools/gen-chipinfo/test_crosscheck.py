#!/usr/bin/env python3
"""The cross-check finds what it is meant to find: each case damages one
record of a copy of the chip list and expects a finding that names the chip."""

import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))


def record_edit(chip, key, new):
    def edit(text):
        lines = text.split("\r\n")
        at = lines.index("CHIPNAME=" + chip)
        for i in range(at, at + 18):
            if lines[i].startswith(key + "="):
                lines[i] = key + "=" + new
        return "\r\n".join(lines)
    return edit


def line_edit(chip, old, new):
    def edit(text):
        start = text.index("CHIPNAME=%s\r\n" % chip)
        at = text.index(old, start)
        return text[:at] + new + text[at + len(old):]
    return edit


CASES = [
    ("ROM size", "16F628A", record_edit("16F628A", "ROMSIZE", "0400"), "sizes"),
    ("EEPROM size", "18F2620", record_edit("18F2620", "EEPROMSIZE", "00100"), "sizes"),
    ("fuse word count", "16F88", record_edit("16F88", "FUSEBLANK", "3FFF"), "configuration words"),
    ("erased value", "16F84A", record_edit("16F84A", "FUSEBLANK", "1FFF"), "FUSEBLANK"),
    ("PIC18 erased value", "18F452", record_edit("18F452", "FUSEBLANK", "FFFF" * 7), "FUSEBLANK"),
    ("option outside the implemented bits", "12F629",
     line_edit("12F629", '"Disabled"=3FF7', '"Disabled"=37F7'), "outside the implemented"),
    ("option the header lacks", "16F877A", line_edit("16F877A", '"Disabled"=3FFB', '"Disabled"=3FF9'), "none of the header"),
    ("device ID", "16F690", record_edit("16F690", "CHIPID", "1420"), "device ID"),
    ("masked IDs that collide", "16F689", record_edit("16F689", "CHIPID", "1400"), "also belongs to 16F690"),
    ("ID for a chip without one", "16F84", record_edit("16F84", "CHIPID", "0540"), "without device ID"),
    ("core type mix", "16F628A", record_edit("16F628A", "CORETYPE", "BIT14_B"), "mixes write panel"),
    ("PIC18 erase mix", "18F1320", record_edit("18F1320", "CORETYPE", "BIT16_B"), "mixes erase"),
    ("12-bit ID placement", "16F59", record_edit("16F59", "CORETYPE", "BIT12_B"), "would not place"),
    ("power-up order", "16F690", record_edit("16F690", "POWERSEQUENCE", "VCCVPP1"), "POWERSEQUENCE"),
    ("one-time chip told to erase", "12C508A", record_edit("12C508A", "ERASEMODE", "1"), "ERASEMODE"),
]


def drop_rows(chip):
    return lambda text: "".join(l for l in text.splitlines(True) if not l.startswith(chip + ","))


def text_edit(old, new):
    return lambda text: text.replace(old, new, 1)


# Damage to the checksum rules: (what, chip, edit of checksum-rules.csv, expected finding)
RULE_CASES = [
    ("chip of a known table without rows", "12F615", drop_rows("12F615"), "no checksum rows"),
    ("chip of the general rule without rows", "18F452", drop_rows("18F452"), "no checksum rows"),
    ("table rows for a chip of the general rule", "16F84A",
     text_edit("16F84A,DS30262,rule,off", "16F84A,DS30262,TABLE 5-1,off"), "checksum table rows, though"),
    ("general rule for a chip whose table is known", "16F877",
     text_edit("16F877,DS39025,TABLE 5-1,off", "16F877,DS39025,rule,off"), "general rule rows, though"),
    ("rows citing another document", "16F616", text_edit("16F616,DS41396,TABLE 6-1,off", "16F616,DS41284,TABLE 6-1,off"),
     "expected DS41396"),
    ("mask outside the implemented bits", "16F628A",
     text_edit("16F628A,DS41196,rule,off,CFG1&2000=2000,0000-07FF,CFG1&21FF",
               "16F628A,DS41196,rule,off,CFG1&2000=2000,0000-07FF,CFG1&23FF"),
     "reaches outside"),
]


def copy_root(tmp, cid=None, rules=None):
    os.makedirs(os.path.join(tmp, "resources"))
    os.symlink(os.path.join(ROOT, "image"), os.path.join(tmp, "image"))
    os.makedirs(os.path.join(tmp, "tests", "image"))
    shutil.copy(os.path.join(ROOT, "tests", "image", "checksum-general-rule.csv"), os.path.join(tmp, "tests", "image"))
    shutil.copy(os.path.join(ROOT, "resources", "chip-sources.csv"), os.path.join(tmp, "resources"))
    for name, text in (("chipinfo.cid", cid), ("checksum-rules.csv", rules)):
        if text is None:
            shutil.copy(os.path.join(ROOT, "resources", name), os.path.join(tmp, "resources"))
        else:
            with open(os.path.join(tmp, "resources", name), "w", newline="") as f:
                f.write(text)


def run(root):
    r = subprocess.run([sys.executable, os.path.join(HERE, "crosscheck.py"), "--root", root],
                       capture_output=True, text=True)
    return r.returncode, r.stdout + r.stderr


def main():
    failed = 0
    code, out = run(ROOT)
    if code != 0:
        print("the committed chip list fails the cross-check:\n" + out)
        failed += 1
    cid = open(os.path.join(ROOT, "resources", "chipinfo.cid"), newline="").read()
    for what, chip, edit, expect in CASES:
        with tempfile.TemporaryDirectory() as tmp:
            damaged = edit(cid)
            assert damaged != cid, what
            copy_root(tmp, cid=damaged)
            code, out = run(tmp)
            hits = [l for l in out.splitlines() if l.startswith("FAIL %s:" % chip) and expect in l]
            drift = any("differs from what gen_chipinfo.py writes" in l for l in out.splitlines())
            if code == 0 or not hits or not drift:
                print("MISSED %s (%s): exit %d\n%s" % (what, chip, code, out))
                failed += 1
            else:
                print("found  %-36s %s" % (what, hits[0]))
    rules = open(os.path.join(ROOT, "resources", "checksum-rules.csv"), newline="").read()
    for what, chip, edit, expect in RULE_CASES:
        with tempfile.TemporaryDirectory() as tmp:
            damaged = edit(rules)
            assert damaged != rules, what
            copy_root(tmp, rules=damaged)
            code, out = run(tmp)
            hits = [l for l in out.splitlines() if l.startswith("FAIL %s:" % chip) and expect in l]
            drift = any("checksum-rules.csv differs from what gen_chipinfo.py writes" in l for l in out.splitlines())
            if code == 0 or not hits or not drift:
                print("MISSED %s (%s): exit %d\n%s" % (what, chip, code, out))
                failed += 1
            else:
                print("found  %-36s %s" % (what, hits[0]))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

#!/bin/sh
# Rebuilds the HEX files of this folder from their assembler sources (gpasm),
# and the byte listings (*.vmem) that an independent HEX tool (srec_cat) reads
# from them; the reader tests compare what we load with those listings.
set -e
cd "$(dirname "$0")"
asm() { gpasm -q -a "$2" -o "$3" "$1" >/dev/null; rm -f "${3%.hex}.cod" "${3%.hex}.lst"; }
asm p16f628a.asm inhx8m p16f628a_inhx8m.hex
asm p16f628a.asm inhx32 p16f628a_inhx32.hex
asm p16f54.asm inhx8m p16f54_inhx8m.hex
asm p12f508.asm inhx8m p12f508_inhx8m.hex
asm p18f452.asm inhx32 p18f452_inhx32.hex
asm p18f2550.asm inhx32 p18f2550_inhx32.hex
for f in *.hex; do
  srec_cat "$f" -intel -o - -vmem 8 | grep -v '^/\*' > "${f%.hex}.vmem"
done

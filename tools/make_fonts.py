#!/usr/bin/env python3
"""Builds src/screen/rom_fonts.cpp: the 8x8, 8x14 and 8x16 character sets in
the VGA ROM layout (code page 437 order, 8 pixels wide, bit 7 leftmost, one
byte per row), taken from the public-domain VGA console fonts that Debian
ships in console-setup-linux (/usr/share/consolefonts).

Each code page 437 code is mapped to its Unicode character and looked up in
the font's Unicode table; a code the font lacks gets an empty glyph. Without
--family the font family that covers most of the 640 cells is chosen.

    python3 tools/make_fonts.py [--family Uni2] [--fonts DIR] [--out FILE] [--report]
"""

import argparse
import gzip
import os
import struct
import sys

FONT_DIR = "/usr/share/consolefonts"
HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUT = os.path.join(HERE, "..", "src", "screen", "rom_fonts.cpp")

# The three sets: file suffix, rows per glyph, number of codes in the table.
SETS = [("VGA8", 8, 128), ("VGA14", 14, 256), ("VGA16", 16, 256)]

# Codes 0x01..0x1F and 0x7F show graphic characters on the PC; Python's cp437
# codec maps them to control characters, so they are listed here.
LOW_GRAPHICS = "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"

# Look-alikes a font may carry instead of the code page's own character.
ALTERNATES = {
    "►": "▶▸", "◄": "◀◂", "▬": "■", "ß": "β", "µ": "μ", "∙": "·", "·": "∙",
    "Ω": "Ω", "∅": "ϕφ", "φ": "ϕ", "ε": "∈", "δ": "ð",
}


def cp437_table():
    """Unicode character for each code 0..255; None for code 0 (an empty cell)."""
    table = [None] * 256
    for code in range(1, 0x20):
        table[code] = LOW_GRAPHICS[code - 1]
    for code in range(0x20, 0x7F):
        table[code] = chr(code)
    table[0x7F] = "⌂"
    for code in range(0x80, 0x100):
        table[code] = bytes([code]).decode("cp437")
    return table


def read_psf(path):
    """Returns (rows per glyph, bytes per row, list of glyph bytes, {char: glyph index})."""
    with gzip.open(path, "rb") as f:
        data = f.read()
    mapping = {}
    if data[:2] == b"\x36\x04":
        mode, charsize = data[2], data[3]
        count = 512 if mode & 0x01 else 256
        height, row_bytes = charsize, 1
        glyph_start = 4
        glyphs = [data[glyph_start + i * charsize: glyph_start + (i + 1) * charsize]
                  for i in range(count)]
        if mode & 0x02:
            pos = glyph_start + count * charsize
            index = 0
            in_sequence = False
            while index < count and pos + 1 < len(data):
                (value,) = struct.unpack_from("<H", data, pos)
                pos += 2
                if value == 0xFFFF:
                    index += 1
                    in_sequence = False
                elif value == 0xFFFE:
                    in_sequence = True
                elif not in_sequence:
                    mapping.setdefault(chr(value), index)
    elif data[:4] == b"\x72\xb5\x4a\x86":
        (_version, header_size, flags, count, charsize, height,
         width) = struct.unpack_from("<7I", data, 4)
        row_bytes = (width + 7) // 8
        glyphs = [data[header_size + i * charsize: header_size + (i + 1) * charsize]
                  for i in range(count)]
        if flags & 0x01:
            pos = header_size + count * charsize
            for index in range(count):
                end = data.index(b"\xff", pos)
                entry = data[pos:end]
                pos = end + 1
                single = entry.split(b"\xfe", 1)[0]
                for ch in single.decode("utf-8", errors="ignore"):
                    mapping.setdefault(ch, index)
    else:
        raise ValueError(f"{path}: not a PSF font")
    if row_bytes != 1:
        raise ValueError(f"{path}: glyphs are not 8 pixels wide")
    return height, glyphs, mapping


def family_files(font_dir, family):
    return [os.path.join(font_dir, f"{family}-{suffix}.psf.gz") for suffix, _, _ in SETS]


def build_tables(font_dir, family, cp437):
    """Returns ([(file name, table bytes, missing codes)], cells covered)."""
    result = []
    covered = 0
    for (suffix, rows, codes), path in zip(SETS, family_files(font_dir, family)):
        height, glyphs, mapping = read_psf(path)
        if height != rows:
            raise ValueError(f"{path}: {height} rows per glyph, expected {rows}")
        table = bytearray(rows * codes)
        missing = []
        for code in range(codes):
            ch = cp437[code]
            if ch is None:
                covered += 1  # code 0 is an empty cell in every ROM set
                continue
            index = mapping.get(ch)
            for alt in ALTERNATES.get(ch, ""):
                if index is None:
                    index = mapping.get(alt)
            if index is None:
                missing.append(code)
                continue
            table[code * rows:(code + 1) * rows] = glyphs[index][:rows]
            covered += 1
        result.append((os.path.basename(path), bytes(table), missing))
    return result, covered


def candidate_families(font_dir):
    names = set()
    for name in os.listdir(font_dir):
        if name.endswith("-VGA8.psf.gz"):
            names.add(name[: -len("-VGA8.psf.gz")])
    return sorted(f for f in names
                  if all(os.path.exists(p) for p in family_files(font_dir, f)))


def emit(out_path, family, tables):
    names = ", ".join(name for name, _, _ in tables)
    lines = [
        "// Generated by tools/make_fonts.py; do not edit.",
        f"// Source: {names}",
        "// (public-domain VGA console fonts from Debian's console-setup-linux).",
        f"// Regenerate: python3 tools/make_fonts.py --family {family}"
        " (without --family the best-covering family is chosen).",
        "// Code page 437 order; codes the font lacks are empty glyphs.",
        '#include "screen/rom_fonts.h"',
        "",
    ]
    for (suffix, rows, codes), (name, table, missing) in zip(SETS, tables):
        var = {"VGA8": "rom_font_8x8", "VGA14": "rom_font_8x14", "VGA16": "rom_font_8x16"}[suffix]
        gap = ", ".join(f"0x{c:02X}" for c in missing) or "none"
        lines.append(f"// {name}: codes missing: {gap}")
        lines.append(f"const std::uint8_t {var}[{rows * codes}] = {{")
        for code in range(codes):
            glyph = table[code * rows:(code + 1) * rows]
            lines.append("    " + ", ".join(f"0x{b:02X}" for b in glyph) + f", // 0x{code:02X}")
        lines.append("};")
        lines.append("")
    with open(out_path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--family", help="font family, e.g. Uni2 (default: best coverage)")
    parser.add_argument("--fonts", default=FONT_DIR, help="folder of the .psf.gz fonts")
    parser.add_argument("--out", default=DEFAULT_OUT, help="the C++ file to write")
    parser.add_argument("--report", action="store_true",
                        help="print the coverage of every family and write nothing")
    args = parser.parse_args()

    cp437 = cp437_table()
    total = sum(codes for _, _, codes in SETS)
    if args.report or not args.family:
        scores = []
        for family in candidate_families(args.fonts):
            try:
                _, covered = build_tables(args.fonts, family, cp437)
            except ValueError:
                continue
            scores.append((covered, family))
        scores.sort(key=lambda s: (-s[0], s[1]))
        if args.report:
            for covered, family in scores:
                print(f"{family:12} {covered}/{total}")
            return 0
        if not scores:
            print("no usable VGA8/VGA14/VGA16 font family found", file=sys.stderr)
            return 1
        family = scores[0][1]
    else:
        family = args.family
    tables, covered = build_tables(args.fonts, family, cp437)
    emit(args.out, family, tables)
    print(f"{family}: {covered}/{total} cells -> {os.path.normpath(args.out)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

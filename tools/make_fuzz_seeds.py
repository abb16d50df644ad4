#!/usr/bin/env python3
"""Fills fuzz/corpus/ with seed inputs for the fuzz targets.

fuzz/corpus/pcx/: small hand-made PCX files, one per awkward header or data
layout (prefix "gen-"), the bundled samples (prefix "sample-") and the small
public peer files (prefix "<source>-"). fuzz/corpus/run/: whole-run inputs
(two-byte script length, script bytes, picture) for fuzz_run.
fuzz/corpus/85s/: good .85S picture files and near misses, one per check. The seeds of
fuzz/corpus/picture/ come from tools/make_picture_seeds.py.

Usage: tools/make_fuzz_seeds.py [--peer-corpus DIR]
Run it again after a change; it rewrites only the files it makes.
"""
import argparse
import pathlib
import shutil
import struct
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
PEER_SIZE_LIMIT = 100 * 1024
# Licence unclear (the source says some images are probably copyrighted).
PEER_FOLDERS_LEFT_OUT = {"devil"}


def header(xmin=0, ymin=0, xmax=0, ymax=0, signature=(0x0A, 5, 1, 8), planes=1, bpl=None):
    if bpl is None:
        bpl = (xmax - xmin + 1) & 0xFFFF
    h = bytearray(128)
    h[0:4] = bytes(signature)
    struct.pack_into("<4H", h, 4, xmin & 0xFFFF, ymin & 0xFFFF, xmax & 0xFFFF, ymax & 0xFFFF)
    struct.pack_into("<2H", h, 12, 72, 72)
    h[65] = planes & 0xFF
    struct.pack_into("<H", h, 66, bpl & 0xFFFF)
    struct.pack_into("<H", h, 68, 1)
    return bytes(h)


def encode_line(line):
    """Standard run-length coding of one line; runs stop at the line's end."""
    out = bytearray()
    i = 0
    while i < len(line):
        v = line[i]
        n = 1
        while i + n < len(line) and line[i + n] == v and n < 63:
            n += 1
        if n > 1 or v >= 0xC0:
            out += bytes((0xC0 | n, v))
        else:
            out.append(v)
        i += n
    return bytes(out)


def encode(pixels, width, height, pad=0):
    out = bytearray()
    for y in range(height):
        out += encode_line(pixels[y * width:(y + 1) * width] + bytes(pad))
    return bytes(out)


def palette(kind="ramp"):
    if kind == "ramp":
        entries = bytes(v for i in range(256) for v in (i, 255 - i, (i * 7) & 0xFF))
    else:
        entries = bytes((255, 252, 4) * 85 + (3, 0, 128))
    return bytes((12,)) + entries


def picture(width, height, pixels=None, pad=0, bpl=None, **kw):
    if pixels is None:
        # Bands of equal colour, so large seeds stay small once coded.
        pixels = bytes((x // 9 * 3 + y // 7 * 5) & 0xFF for y in range(height) for x in range(width))
    if bpl is None:
        bpl = width + pad
    return header(xmax=width - 1, ymax=height - 1, bpl=bpl, **kw) + \
        encode(pixels, width, height, pad) + palette()


def pcx_seeds():
    s = {}
    s["valid-1x1"] = picture(1, 1)
    s["valid-8x8"] = picture(8, 8)
    s["valid-70x46"] = picture(70, 46)
    s["valid-320x200"] = picture(320, 200)
    s["valid-65535x1"] = header(xmax=65534, ymax=0) + \
        encode(bytes(65535), 65535, 1) + palette()
    s["valid-offset-origin"] = header(xmin=100, ymin=200, xmax=109, ymax=204) + \
        encode(bytes(range(50)), 10, 5) + palette()
    s["palette-shifts"] = header(xmax=3, ymax=0) + bytes((0, 1, 2, 3)) + palette("shifts")
    for pad in range(4):
        s["odd-width-pad%d" % pad] = picture(7, 5, pad=pad)
    s["bytes-per-line-0"] = picture(5, 3, bpl=0)
    s["bytes-per-line-1"] = picture(5, 3, bpl=1)
    s["bytes-per-line-odd"] = picture(6, 3, bpl=7)
    s["bytes-per-line-huge"] = picture(5, 3, bpl=0xFFFF)
    s["planes-3"] = header(xmax=3, ymax=1, planes=3) + bytes(range(24)) + palette()
    s["planes-0"] = picture(4, 2, planes=0)
    s["pixel-c0"] = header(xmax=2, ymax=0) + bytes((0xC0, 0xC1, 0x07, 0x09)) + palette()
    s["run-ff"] = header(xmax=62, ymax=0) + bytes((0xFF, 0x33)) + palette()
    s["runs-past-line-end"] = header(xmax=4, ymax=2) + \
        bytes((0xFF, 1, 0xC3, 2, 0xC2, 3, 0xC9, 4)) + palette()
    s["run-of-zero-length-c0"] = header(xmax=3, ymax=1) + bytes((0xC0,) * 8) + palette()
    s["truncated-in-run"] = header(xmax=9, ymax=9) + bytes((0xC5,))
    s["truncated-data"] = header(xmax=9, ymax=9) + bytes(range(17))
    s["truncated-data-with-palette"] = header(xmax=99, ymax=99) + bytes(5) + palette()
    s["width-0"] = header(xmin=5, xmax=4, ymax=9) + palette()
    s["height-0"] = header(xmax=9, ymin=3, ymax=2) + palette()
    s["width-and-height-0"] = header(xmin=1, xmax=0, ymin=1, ymax=0) + palette()
    s["xmax-below-xmin"] = header(xmin=10, xmax=2, ymax=0) + palette()
    s["too-large-256x256"] = header(xmax=255, ymax=255) + palette()
    s["too-large-65535x65535"] = header(xmax=65534, ymax=65534) + palette()
    s["too-large-no-marker"] = header(xmax=255, ymax=255) + bytes(800)
    s["exact-65535-no-marker"] = header(xmax=65534, ymax=0) + bytes(1000)
    s["missing-marker"] = picture(4, 4)[:-769] + bytes(769)
    s["marker-off-by-one"] = picture(4, 4)[:-769] + bytes((0, 12)) + bytes(767)
    s["no-palette"] = header(xmax=3, ymax=3) + bytes(16)
    for i, name in enumerate(("manufacturer", "version", "encoding", "bits")):
        sig = [0x0A, 5, 1, 8]
        sig[i] ^= 0x01 if i != 3 else 0x09
        s["wrong-" + name] = picture(4, 4, signature=sig)
    s["version-3"] = picture(4, 4, signature=(0x0A, 3, 1, 8))
    s["encoding-0"] = picture(4, 4, signature=(0x0A, 5, 0, 8))
    s["empty"] = b""
    s["short-11"] = header(xmax=1, ymax=1)[:11]
    s["short-12"] = header(xmax=1, ymax=1)[:12]
    s["header-only"] = header(xmax=1, ymax=1)
    s["palette-only"] = palette()
    s["header-and-palette-overlap"] = header(xmax=1, ymax=1)[:100] + palette()
    return {"gen-" + k: v for k, v in s.items()}


KEYS = ["esc", "enter", "b", "alt", "home", "up", "pageup", "left", "kp5", "right", "down",
        "pagedown"]
COUNTS = [1, 1, 1, 2, 3, 5, 10, 30]


def step(*names, count=1):
    """Script bytes for one step: the keys held together, held `count` passes."""
    sel = max(i for i, c in enumerate(COUNTS) if c == count) if count in COUNTS else 0
    out = bytearray()
    for i, name in enumerate(names):
        key = 12 if name == "." else KEYS.index(name)
        join = 0x10 if i + 1 < len(names) else 0
        out.append(key | join | ((sel if i == 0 else 0) << 5))
    return bytes(out)


def png(width, height, rows):
    """A PNG (8-bit RGB) of the given filtered rows, for the other formats' path."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(rows, 9))
            + chunk(b"IEND", b""))


def run_input(script, pic):
    return struct.pack("<H", len(script)) + script + pic


def run_seeds():
    small = picture(8, 8)
    medium = picture(70, 46)
    s = {
        "enter": run_input(step("enter"), small),
        "esc": run_input(step("esc"), small),
        "steps-run-out": run_input(step("left", count=3), small),
        "pan-then-enter": run_input(step("left", count=30) + step("up", count=5) +
                                    step("enter"), medium),
        "alt-pan": run_input(step("alt", "right", count=5) + step("alt", "down", count=5) +
                             step("enter"), medium),
        "zoom-in": run_input(step("pageup", count=30) + step("enter"), medium),
        "zoom-out": run_input(step("pagedown", count=30) + step("pagedown", count=30) +
                              step("enter"), medium),
        "home-kp5-b": run_input(step("left", count=30) + step("home") + step("kp5") +
                                step("b") + step(".", count=2) + step("enter"), medium),
        "esc-and-enter": run_input(step("esc", "enter"), small),
        "zoomed-out-far-away": run_input(step("pagedown", count=30) * 3 +
                                         step("down", count=30) * 20 + step("enter"), medium),
        "width-0": run_input(step("enter"), pcx_seeds()["gen-width-0"]),
        "65535x1": run_input(step("pagedown", count=30) + step("enter"),
                             pcx_seeds()["gen-valid-65535x1"]),
        "too-large": run_input(step("enter"), pcx_seeds()["gen-too-large-256x256"]),
        "not-pcx": run_input(step("enter"), b"GIF89a" + bytes(200)),
        "png-enter": run_input(step("left", count=5) + step("enter"),
                               png(20, 10, b"".join(b"\0" + bytes((x * 12 + y * 20) % 256 for x in range(60))
                                                  for y in range(10)))),
        "png-reduced-zoom-out": run_input(step("pagedown", count=30) + step("enter"),
                                          png(4100, 3, bytes(3 * (1 + 4100 * 3)))),
        "empty-picture-file": run_input(step("enter"), b""),
        "raw-valid": run_input(b"\xff" + b"left*5 alt+up*2 enter", small),
        "raw-malformed-name": run_input(b"\xff" + b"lfet enter", small),
        "raw-malformed-count": run_input(b"\xff" + b"left* enter", small),
        "raw-empty": run_input(b"\xff", small),
    }
    return {"gen-" + k: v for k, v in s.items()}


TI85_COMMENT = b"Machine code stored as a string.       ZS4"


def ti85_file(data, comment=TI85_COMMENT):
    """A TI-85 variable file around a data section, with its checksum."""
    return (b"**TI85**\x1a\x0c\x00" + comment + struct.pack("<H", len(data)) + data +
            struct.pack("<H", sum(data) & 0xFFFF))


def ti85_entry(name, vtype, data):
    return (struct.pack("<HHBB", len(name) + 4, len(data), vtype, len(name)) + name +
            struct.pack("<H", len(data)) + data)


def ti85_picture_data(levels):
    """The string's content: prefix 00 7F, then the complemented planes of weight 4, 2, 1."""
    out = bytearray(b"\x00\x7f")
    for weight in (4, 2, 1):
        for group in range(0, 128 * 64, 8):
            byte = 0
            for j in range(8):
                if not levels[group + j] & weight:
                    byte |= 0x80 >> j
            out.append(byte)
    return struct.pack("<H", len(out)) + bytes(out)


def ti85_seeds():
    white = [7] * (128 * 64)
    ramp = [(r + c // 16) & 7 for r in range(64) for c in range(128)]
    checks = [((r // 8 + c // 8) & 1) * 7 for r in range(64) for c in range(128)]
    good = ti85_entry(b"abc", 0x0C, ti85_picture_data(white))

    def changed(data, at, value):
        d = bytearray(data)
        d[at:at + len(value)] = value
        return bytes(d)

    whole = ti85_file(good)
    s = {
        "good-abc-white": whole,
        "good-empty-name": ti85_file(ti85_entry(b"", 0x0C, ti85_picture_data(ramp))),
        "good-ABCDEFGH": ti85_file(ti85_entry(b"ABCDEFGH", 0x0C, ti85_picture_data(checks))),
        "good-other-comment": ti85_file(good, b"Single file dated Mon Jan  1 00:00:00 2001"),
        "empty": b"",
        "signature-ti86": changed(whole, 5, b"6"),
        "signature-tail": changed(whole, 9, b"\x0a"),
        "header-only": whole[:40],
        "last-byte-cut": whole[:-1],
        "byte-appended": whole + b"\x00",
        "bad-checksum": changed(whole, len(whole) - 2, b"\x00\x00"),
        "no-data": ti85_file(b""),
        "real-number": ti85_file(ti85_entry(b"x", 0x00, bytes(10))),
        "name-length-9": ti85_file(changed(good, 5, b"\x09")),
        "header-length-off": ti85_file(changed(good, 0, b"\x08")),
        "lengths-differ": ti85_file(changed(good, 2, b"\x05")),
        "two-variables": ti85_file(good + ti85_entry(b"x", 0x00, bytes(10))),
        "short-string": ti85_file(ti85_entry(b"txt", 0x0C, b"\x05\x00HELLO")),
        "string-3075": ti85_file(ti85_entry(b"abc", 0x0C, struct.pack("<H", 3075) + bytes(3075))),
        "prefix-007e": ti85_file(changed(good, 13, b"\x00\x7e")),
    }
    return {"gen-" + k: v for k, v in s.items()}


def write_all(folder, files):
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in sorted(files.items()):
        (folder / name).write_bytes(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--peer-corpus", type=pathlib.Path,
                        default=ROOT.parent / "shared" / "corpus" / "pcx")
    args = parser.parse_args()

    pcx_dir = ROOT / "fuzz" / "corpus" / "pcx"
    write_all(pcx_dir, pcx_seeds())
    for sample in sorted((ROOT / "samples").glob("*.pcx")):
        shutil.copyfile(sample, pcx_dir / ("sample-" + sample.name))
    if args.peer_corpus.is_dir():
        for path in sorted(args.peer_corpus.rglob("*")):
            rel = path.relative_to(args.peer_corpus)
            if (not path.is_file() or rel.parts[0] in PEER_FOLDERS_LEFT_OUT
                    or path.suffix.lower() not in (".pcx", ".bin")
                    or path.stat().st_size >= PEER_SIZE_LIMIT):
                continue
            shutil.copyfile(path, pcx_dir / "-".join(rel.parts))
    write_all(ROOT / "fuzz" / "corpus" / "run", run_seeds())
    write_all(ROOT / "fuzz" / "corpus" / "85s", ti85_seeds())


if __name__ == "__main__":
    main()

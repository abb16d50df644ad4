#!/usr/bin/python3
"""Fills fuzz/corpus/picture/ with small seed files for fuzz_picture.

One file per kind each format has (PNG colour types, bit depths,
transparency, interlacing; baseline, progressive, grey and EXIF-oriented
JPEG; GIF with transparency, interlacing and two frames; BMP of every depth,
RLE and top-down; lossy, lossless and extended WebP), a few wide pictures
that the loader reduces, and hand-made headers at the size limits. Each is a
few KB at most. Written with Pillow, ImageMagick for what Pillow cannot write.

Usage: tools/make_picture_seeds.py  (the system's Python, where Pillow is)
Run it again after a change; it rewrites only the files it makes.
"""
import io
import pathlib
import struct
import subprocess
import tempfile
import zlib

from PIL import Image

OUT = pathlib.Path(__file__).resolve().parent.parent / "fuzz" / "corpus" / "picture"
LIMIT = 8 * 1024


def pattern(w, h, mode="RGB"):
    im = Image.new("RGB", (w, h))
    im.putdata([((x * 37) % 256, (y * 53) % 256, ((x ^ y) * 29) % 256) for y in range(h) for x in range(w)])
    return im.convert(mode) if mode != "RGB" else im


def palette(w, h, n):
    return pattern(w, h).quantize(n)


def save(name, im, **options):
    buf = io.BytesIO()
    im.save(buf, **options)
    write(name, buf.getvalue())


def write(name, data):
    if len(data) > LIMIT:
        raise SystemExit(f"make_picture_seeds: {name} is {len(data)} bytes, more than {LIMIT}")
    (OUT / name).write_bytes(data)


def magick(name, source, *args):
    with tempfile.TemporaryDirectory() as tmp:
        src = pathlib.Path(tmp) / "in.png"
        source.save(src)
        dst = pathlib.Path(tmp) / "out"
        subprocess.run(["convert", str(src), *args[:-1], f"{args[-1]}:{dst}"], check=True)
        write(name, dst.read_bytes())


def heif(name, source, *args):
    """Written by libheif's own encoder (HEIC with x265, AVIF with aom)."""
    with tempfile.TemporaryDirectory() as tmp:
        src = pathlib.Path(tmp) / "in.png"
        source.save(src)
        dst = pathlib.Path(tmp) / name
        subprocess.run(["heif-enc", *args, "-o", str(dst), str(src)], check=True, stdout=subprocess.DEVNULL)
        write(name, dst.read_bytes())


def pcx(w, h, pixels, rgb):
    """An 8-bit PCX file, run-length coded a byte at a time."""
    head = struct.pack("<BBBBHHHHHH", 10, 5, 1, 8, 0, 0, w - 1, h - 1, 72, 72) + bytes(48)
    head += struct.pack("<BBHH", 0, 1, w, 1) + bytes(128 - 70)
    body = b"".join(bytes([0xC1, p]) for p in pixels)
    return head + body + b"\x0c" + rgb


def exif(orientation):
    ifd = struct.pack("<2sHI", b"II", 42, 8) + struct.pack("<H", 1)
    ifd += struct.pack("<HHIHH", 0x0112, 3, 1, orientation, 0) + struct.pack("<I", 0)
    return b"Exif\0\0" + ifd


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_claiming(w, h, rows):
    ihdr = struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + png_chunk(b"IDAT", zlib.compress(rows, 9))
            + png_chunk(b"IEND", b""))


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    rgb = pattern(23, 17)
    rgba = rgb.copy()
    rgba.putalpha(Image.frombytes("L", rgb.size, bytes((x * 40 + y * 3) % 256 for y in range(17) for x in range(23))))
    p16 = palette(23, 17, 16)
    grey = pattern(23, 17, "L")

    # PNG
    save("png-rgb.png", rgb, format="PNG")
    save("png-rgba.png", rgba, format="PNG")
    save("png-palette.png", p16, format="PNG")
    save("png-palette-2bit.png", palette(23, 17, 4), format="PNG", bits=2)
    save("png-palette-key.png", p16, format="PNG", transparency=3)
    save("png-palette-alpha.png", p16, format="PNG", transparency=bytes(range(0, 256, 16)))
    save("png-grey.png", grey, format="PNG")
    save("png-grey-key.png", grey, format="PNG", transparency=100)
    save("png-grey-alpha.png", Image.merge("LA", (grey, rgba.getchannel("A"))), format="PNG")
    save("png-1bit.png", grey.convert("1"), format="PNG")
    save("png-rgb-key.png", rgb, format="PNG", transparency=rgb.getpixel((0, 0)))
    magick("png-rgb16.png", rgb, "-depth", "16", "PNG48")
    magick("png-rgba16.png", rgba, "-depth", "16", "PNG64")
    magick("png-interlaced.png", rgb, "-interlace", "PNG", "PNG")
    magick("png-grey16.png", grey, "-depth", "16", "PNG")
    # Wider than the window reaches: reduced.
    write("png-wide-4100x2.png", png_claiming(4100, 2, bytes(2 * (1 + 4100 * 3))))
    write("png-tall-3x2100.png", png_claiming(3, 2100, b"".join(b"\0" + bytes([y % 256] * 9) for y in range(2100))))
    write("png-claims-100000x100000.png", png_claiming(100000, 100000, b"\0" * 64))

    # JPEG
    save("jpeg-baseline.jpg", rgb, format="JPEG", quality=80)
    save("jpeg-progressive.jpg", rgb, format="JPEG", quality=80, progressive=True)
    save("jpeg-grey.jpg", grey, format="JPEG")
    save("jpeg-444.jpg", rgb, format="JPEG", subsampling=0)
    for o in (3, 6, 8):
        save(f"jpeg-orientation-{o}.jpg", rgb, format="JPEG", quality=60, exif=exif(o))
    save("jpeg-wide-2100x8.jpg", Image.new("L", (2100, 8), 90), format="JPEG")
    magick("jpeg-cmyk.jpg", pattern(9, 7), "-colorspace", "CMYK", "JPEG")
    with io.BytesIO() as b:
        Image.new("L", (8, 8)).save(b, format="JPEG")
        j = bytearray(b.getvalue())
        at = j.index(b"\xff\xc0")
        j[at + 5:at + 9] = struct.pack(">HH", 65500, 65500)
        write("jpeg-claims-65500x65500.jpg", bytes(j))

    # GIF
    save("gif-palette.gif", p16, format="GIF")
    save("gif-key.gif", p16, format="GIF", transparency=2)
    save("gif-grey.gif", grey.quantize(64), format="GIF")
    save("gif-two-frames.gif", p16, format="GIF", save_all=True, append_images=[p16.rotate(90)])
    magick("gif-plain.gif", palette(23, 17, 30), "-interlace", "none", "GIF")

    # BMP
    save("bmp-24.bmp", rgb, format="BMP")
    save("bmp-8.bmp", p16, format="BMP")
    save("bmp-grey.bmp", grey, format="BMP")
    save("bmp-1.bmp", grey.convert("1"), format="BMP")
    magick("bmp-rle8.bmp", p16, "-compress", "RLE", "-type", "Palette", "BMP3")
    magick("bmp-4.bmp", palette(23, 17, 8), "-type", "Palette", "-depth", "4", "BMP3")
    magick("bmp-565.bmp", rgb, "-define", "bmp:subtype=RGB565", "BMP")
    magick("bmp-32-alpha.bmp", rgba, "BMP")
    with io.BytesIO() as b:
        rgb.save(b, format="BMP")
        top_down = bytearray(b.getvalue())
        struct.pack_into("<i", top_down, 22, -17)
        write("bmp-top-down.bmp", bytes(top_down))

    # WebP
    save("webp-lossy.webp", rgb, format="WEBP", quality=50)
    save("webp-lossless.webp", rgb, format="WEBP", lossless=True)
    save("webp-alpha.webp", rgba, format="WEBP", lossless=True)
    save("webp-lossy-alpha.webp", rgba, format="WEBP", quality=50)
    save("webp-animated.webp", rgb, format="WEBP", save_all=True, append_images=[rgb.rotate(90)])

    # TIFF (ImageMagick and Pillow), HEIC and AVIF (libheif)
    save("tiff-rgb.tif", rgb, format="TIFF")
    save("tiff-lzw-alpha.tif", rgba, format="TIFF", compression="tiff_lzw")
    save("tiff-palette.tif", p16, format="TIFF")
    save("tiff-two-pages.tif", rgb, format="TIFF", save_all=True, append_images=[p16])
    magick("tiff-big-endian-16.tif", rgb, "-depth", "16", "-endian", "MSB", "TIFF")
    magick("tiff-orientation-6.tif", rgb, "-orient", "RightTop", "TIFF")
    magick("tiff-grey-1bit.tif", grey, "-monochrome", "TIFF")
    heif("heic-rgb.heic", pattern(16, 16), "-q", "30")
    heif("heic-alpha.heic", rgba.crop((0, 0, 16, 16)), "-q", "30")
    heif("avif-rgb.avif", pattern(16, 16), "-A", "-q", "30")
    heif("avif-alpha.avif", rgba.crop((0, 0, 16, 16)), "-A", "-q", "30")

    # PCX, the table's last entry, and formats that are named but not read
    write("pcx-8bit.pcx", pcx(5, 3, [(i * 7) % 16 for i in range(15)], bytes(range(256)) * 3))
    write("jxl-codestream.jxl", b"\xff\x0a\xfa\x7f\x01\x90\x08")
    write("tga-with-footer.tga", bytes([0, 0, 2]) + bytes(15) + bytes(8) + b"TRUEVISION-XFILE.\0")
    print(f"make_picture_seeds: {len(list(OUT.iterdir()))} files in {OUT}")


if __name__ == "__main__":
    main()

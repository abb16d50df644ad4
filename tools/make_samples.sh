#!/bin/sh
# Makes the bundled pictures in samples/: the PCX files from ImageMagick's
# built-in images and from a bundled photograph (256-colour, 8 bits per
# pixel, one plane, version 5, RLE, palette at the end, and at most 65,535
# pixels so the program can load them), and the photographs themselves,
# copied from Debian's python3-skimage.
set -eu
out=${1:-$(dirname "$0")/../samples}
mkdir -p "$out"
command -v convert >/dev/null || { echo "make_samples: ImageMagick's convert is needed" >&2; exit 1; }

# astronaut (NASA, public domain), chelsea and coffee (CC0), as Debian ships them.
skimage=/usr/lib/python3/dist-packages/skimage/data
for photo in astronaut chelsea coffee; do
    if [ -f "$skimage/$photo.png" ]; then
        cp "$skimage/$photo.png" "$out/$photo.png"
    elif [ ! -f "$out/$photo.png" ]; then
        echo "make_samples: $photo.png needs Debian's python3-skimage" >&2
        exit 1
    fi
done

# 70 x 46 = 3,220 pixels.
convert rose: -colors 256 -type Palette PCX:"$out/rose.pcx"
# 640 x 480 shrunk to fit 320 x 200 (the whole screen) and centred on white:
# 64,000 pixels.
convert logo: -resize 320x200 -background white -gravity center -extent 320x200 \
    -colors 256 -type Palette PCX:"$out/logo.pcx"

# The cat (451 x 300) enlarged to cover 320 x 200 and cut to it, the whole
# screen: 64,000 pixels.
convert "$out/chelsea.png" -resize '320x200^' -gravity center -extent 320x200 \
    -colors 256 -type Palette PCX:"$out/chelsea.pcx"

# Refuse anything the reader would not take.
for f in "$out/rose.pcx" "$out/logo.pcx" "$out/chelsea.pcx"; do
    head=$(od -An -tx1 -N4 "$f" | tr -d ' \n')
    planes=$(od -An -tu1 -j65 -N1 "$f" | tr -d ' ')
    size=$(wc -c <"$f")
    marker=$(od -An -tu1 -j$((size - 769)) -N1 "$f" | tr -d ' ')
    if [ "$head" != 0a050108 ] || [ "$planes" != 1 ] || [ "$marker" != 12 ]; then
        echo "make_samples: $f is not an 8-bit one-plane PCX with a palette" >&2
        exit 1
    fi
    echo "$f: $(identify -format '%wx%h, %k colours' "$f"), $size bytes"
done

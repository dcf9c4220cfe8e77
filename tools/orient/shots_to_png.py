#!/usr/bin/env python3
"""Turns the screenshots the calibration tests keep (binary PPM files in
ZT_SHOT_DIR, a folder outside /tmp: the tests run with a private /tmp) into
half-size PNG files beside them, as under docs/:

    mkdir -p build/shots
    ZT_SHOT_DIR=$PWD/build/shots ctest --test-dir build -R 'OrientRun|NotTouch'
    python3 tools/orient/shots_to_png.py build/shots/*.ppm
"""
import struct
import sys
import zlib


def chunk(kind, body):
    return (struct.pack(">I", len(body)) + kind + body +
            struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))


def convert(src, dst, scale=2):
    data = open(src, "rb").read()
    parts = data.split(b"\n", 3)
    w, h = map(int, parts[1].split())
    pixels = parts[3]
    rows = []
    for y in range(0, h, scale):
        row = pixels[y * w * 3:(y + 1) * w * 3]
        row = b"".join(row[x * 3:x * 3 + 3] for x in range(0, w, scale))
        rows.append(b"\x00" + row)
    header = struct.pack(">IIBBBBB", (w + scale - 1) // scale, len(rows), 8, 2, 0, 0, 0)
    with open(dst, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                  chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    for path in sys.argv[1:]:
        convert(path, path[:-4] + ".png")

#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_lt into corpus/fuzz_lt/: well-formed
scenarios of its input format (see the comment at the top of fuzz_lt.cpp).
Run it again after changing the format."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
# Index of each state in the target's state table.
NONE, DOWN, LIFTED, KEY_A, KEY_B = 0, 1, 2, 3, 4
TIMEOUT, FAIL, SHORT, MID, MODE = 0xC0, 0xE0, 0xE8, 0xF0, 0xF8
COMMON, SPLIT, FULL, ORIENT = 0, 1, 2, 3


def put(name, data):
    d = os.path.join(HERE, "corpus", "fuzz_lt")
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def header(mode, online=0, soft_keys=0, points=0, sidekey_orient=0, keys=0):
    b0 = mode | (online << 2) | (soft_keys << 4)
    b1 = points | (sidekey_orient << 7) | (3 << 2)
    return bytes([b0, b1, keys])


def coord(v):
    v += 200
    return bytes([(v >> 8) & 0xFF, v & 0xFF])


def sample(x1, y1, s1, x2=0, y2=0, s2=NONE):
    return bytes([0]) + coord(x1) + coord(y1) + coord(x2) + coord(y2) + bytes([s1 | (s2 << 3)])


def stroke(x, y, n=5, dx=10):
    return b"".join(sample(x + dx * i, y, DOWN) for i in range(n)) + sample(x + dx * n, y, LIFTED)


put("one-pen", header(COMMON) + stroke(1600, 1200) + bytes([TIMEOUT]))
put("two-pens", header(COMMON) + sample(1000, 800, DOWN, 2000, 1200, DOWN) * 4 + bytes([TIMEOUT]))
put("pen-then-gone", header(COMMON) + sample(1600, 1200, DOWN) * 3 + bytes([FAIL]))
put("split", header(SPLIT) + bytes([MID + 3]) + sample(400, 1200, DOWN, 2800, 1200, DOWN) * 3
    + sample(0, 0, NONE) + bytes([TIMEOUT]))
put("full", header(FULL) + sample(400, 1200, DOWN, 2800, 1200, DOWN) * 3
    + sample(410, 1200, DOWN, 0, 0, NONE) + sample(0, 0, NONE) + bytes([FAIL]))
put("buttons", header(COMMON, online=1, keys=1) + sample(1600, 1200, KEY_A) + sample(1600, 1200, KEY_B)
    + stroke(1600, 1200))
put("side-key", header(COMMON, soft_keys=1) + sample(400, 300, DOWN) * 3 + sample(400, 300, LIFTED))
put("orient", header(ORIENT, points=2) + stroke(400, 300, 30, 0) + stroke(2800, 2100, 30, 0)
    + bytes([MODE + COMMON]) + stroke(1600, 1200))
put("sidekey-orient", header(ORIENT, points=1, sidekey_orient=1) + stroke(400, 300, 30, 0)
    + sample(3399, 1200, DOWN) + bytes([SHORT, 7, TIMEOUT]))

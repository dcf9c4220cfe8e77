#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_dvt into corpus/fuzz_dvt/: per model and
mode a stroke of one or two contacts, a lift, a time-out and a failure in
the middle of strokes; DVTQYX frames over two reports, a count of 255 and
key reports. The input format is described at the top of fuzz_dvt.cpp."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# report id, touching status, count byte (None: no count)
MODELS = [(0x01, 7, None), (0x0B, 7, None), (0x01, 7, None), (0x0A, 1, 53)]
TIMEOUT, FAIL = bytes([0xE0]), bytes([0xEC])


def put(name, data):
    d = os.path.join(HERE, "corpus", "fuzz_dvt")
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def record(status, x, y, w=20, h=20):
    return bytes([status, 1]) + struct.pack("<HHHH", x, y, w, h)


def report(model, *records, count=None):
    rid, _, count_byte = MODELS[model]
    b = bytearray(64)
    b[0] = rid
    for k, r in enumerate(records):
        b[1 + 10 * k: 11 + 10 * k] = r
    if count_byte is not None:
        b[count_byte] = len(records) if count is None else count
    return bytes([0x00]) + bytes(b)


def key(state, x, y):
    return bytes([0xD0, 0x12, 1, state]) + struct.pack("<HH", x, y) + bytes(9)


for model in range(4):
    down = MODELS[model][1]
    for mode, name in enumerate(["common", "split", "full", "orient"]):
        b0 = model | (mode << 2) | 0x20 | 0x40 | 0x80  # classification, side keys, on line
        header = bytes([b0, 0x05 | (3 << 5), 5, 20, ]) + struct.pack("<i", 960) + bytes([0x82 if mode == 3 else 4])
        two = mode in (1, 2)
        strokes = [report(model, record(down, 4000 + 300 * i, 9000 + 100 * i, 60, 60),
                          *([record(down, 26000 - 200 * i, 12000)] if two else []))
                   for i in range(10)]
        lift = report(model, record(0, 0, 0), count=0)
        body = b"".join(strokes) + lift + b"".join(strokes[:4]) + TIMEOUT + b"".join(strokes[:3]) + FAIL
        body += b"".join(strokes[:2]) + bytes([0xF8 | 2]) + b"".join(strokes[:2])
        put("%d_%s" % (model, name), header + body)

# DVTQYX in dual-full mode: seven contacts over two reports, a first half
# of 255 contacts, first halves that never complete, key reports.
head = bytes([3 | (2 << 2) | 0x40, 0x05, 5, 20]) + struct.pack("<i", 960) + bytes([4])
row = [record(1, 2000 + 3000 * k, 8000) for k in range(5)]
put("qyx_frames", head + report(3, *row, count=7) + report(3, *row[:2], count=0) +
    report(3, *row, count=255) + report(3, *row, count=0) + report(3, *row, count=7) * 20 +
    report(3, row[0], count=1) + TIMEOUT)
put("qyx_keys", bytes([3 | 0x40, 0x05, 5, 20]) + struct.pack("<i", 960) + bytes([4]) +
    key(0xFF, 300, 2920) + key(0xFF, 300, 2920) + key(0x00, 300, 2920) + key(0xFF, 32400, 1000) +
    key(0x33, 300, 2920) + report(3, record(1, 300, 2920)) + FAIL)

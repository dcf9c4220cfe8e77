#!/usr/bin/env python3
"""Writes dvt-<model>.hidrec: a tap, a drag and a two-finger touch on each
DVT frame as it reports them (vendor 0x1314; the products are made up,
the frames are attached by a Board row).

The frames report while touched: 64-byte reports, report id in byte 0,
10-byte contact records from byte 1 (status; a second byte; X, Y, width,
height as little-endian 16-bit words, board units 0..32767). DVTQYX's
contacts touch with status 1 and its frames carry their contact count in
byte 53; it also sends 16-byte key reports (0x12, status, 0xFF pressed /
0x00 released, X, Y).

    python3 tests/recordings/make_dvt_recordings.py
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
PERIOD_US = 8000

# name, product, report id, touching status, count byte
MODELS = [("dvt", 0x2014, 0x01, 7, None), ("dvth", 0x2015, 0x0B, 7, None),
          ("dvtq", 0x2016, 0x01, 7, None), ("dvtqyx", 0x2017, 0x0A, 1, 53)]


def report(rid, count_byte, contacts):
    b = [0] * 64
    b[0] = rid
    for k, (status, x, y, size) in enumerate(contacts):
        o = 1 + 10 * k
        b[o] = status
        b[o + 1] = k + 1
        for i, v in enumerate((x, y, size, size)):
            b[o + 2 + 2 * i] = v & 0xFF
            b[o + 3 + 2 * i] = (v >> 8) & 0xFF
    if count_byte is not None:
        b[count_byte] = sum(1 for c in contacts if c[0] != 0)
    return b


def key(state, x, y):
    return [0x12, 1, state, x & 0xFF, x >> 8, y & 0xFF, y >> 8] + [0] * 9


class Capture:
    def __init__(self, rid, down, count_byte):
        self.rid, self.down, self.count_byte = rid, down, count_byte
        self.us = 0
        self.lines = []

    def emit(self, data):
        self.lines.append("E: %06d.%06d %d %s" % (self.us // 1000000, self.us % 1000000, len(data),
                                                  " ".join("%02x" % v for v in data)))
        self.us += PERIOD_US

    def frame(self, contacts):
        self.emit(report(self.rid, self.count_byte, contacts))

    def stroke(self, points, size):
        for x, y in points:
            self.frame([(self.down, x, y, size)])
        x, y = points[-1]
        self.frame([(0, x, y, 0)])

    def pause(self, ms):
        self.us += 1000 * ms


def main():
    for name, pid, rid, down, count_byte in MODELS:
        c = Capture(rid, down, count_byte)
        c.pause(100)
        c.lines.append("# a tap")
        c.stroke([(8000, 8000)] * 6, 60)
        c.pause(300)
        c.lines.append("# a drag across the screen")
        c.stroke([(6000 + 400 * i, 16000) for i in range(40)], 120)
        c.pause(300)
        c.lines.append("# two fingers at once, then both lift")
        for i in range(6):
            c.frame([(down, 10000 + 200 * i, 20000, 100), (down, 14000 + 200 * i, 24000, 100)])
        c.frame([(0, 11000, 20000, 0), (0, 15000, 24000, 0)])
        if count_byte is not None:
            c.pause(300)
            c.lines.append("# key reports away from any side key: no pointer")
            c.emit(key(0xFF, 16000, 16000))
            c.emit(key(0x00, 16000, 16000))
        head = ["# %s touch frame: a tap, a drag and two fingers (written by make_dvt_recordings.py)"
                % name.upper(),
                "N: %s touch frame" % name.upper(),
                "I: 3 1314 %04x" % pid,
                "R: 33 06 00 ff 09 01 a1 01 15 00 26 ff 00 75 08 95 40 09 01 81 02 95 40 09 01 91 02 "
                "95 40 09 01 b1 02 c0"]
        with open(os.path.join(HERE, "dvt-%s.hidrec" % name), "w") as f:
            f.write("\n".join(head + c.lines) + "\n")
        expect = os.path.join(HERE, "dvt-%s.expect" % name)
        if not os.path.exists(expect):
            with open(expect, "w") as f:
                f.write("board %d\n" % (20 + MODELS.index((name, pid, rid, down, count_byte))))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes the demo recordings of three boards, each a tap, a drag and a lift:

  irx-demo.hidrec    IRX frame: 64-byte reports, report id 5, two contact
                     records of the multi-touch family (status 7 touching).
  irhkc-demo.hidrec  IRHKC frame: 7-byte reports, status in byte 1 (1
                     touching), X and Y little-endian from byte 2; then the
                     four pen-tray codes.
  ui-demo.hidrec     UI pen board: 8-byte reports, report id 3, raw A and
                     B + 0x4000, byte 5, event in byte 6 (0x60 down, 0x61
                     up, 0x69 front button), q last; one jump the filter
                     refuses and a lift the filter refuses.

    python3 tests/recordings/make_irx_ui_demos.py tests/recordings
"""
import math
import os
import sys

PERIOD_US = 5000


class Capture:
    def __init__(self, title, name, ids, descriptor):
        self.us = 100000
        self.lines = ["# %s (written by make_irx_ui_demos.py)" % title, "N: %s" % name,
                      "I: 3 %s" % ids, "R: %d %s" % (len(descriptor.split()), descriptor)]

    def emit(self, data):
        self.lines.append("E: %06d.%06d %d %s" % (self.us // 1000000, self.us % 1000000, len(data),
                                                  " ".join("%02x" % v for v in data)))
        self.us += PERIOD_US

    def note(self, text):
        self.lines.append("# " + text)

    def pause(self, ms):
        self.us += 1000 * ms

    def write(self, path):
        with open(path, "w") as f:
            f.write("\n".join(self.lines) + "\n")


def le(v):
    return [v & 0xFF, (v >> 8) & 0xFF]


def irx(contacts):
    b = [0] * 64
    b[0] = 5
    for k, (cid, status, x, y, size) in enumerate(contacts):
        o = 1 + 10 * k
        b[o] = status
        b[o + 1] = cid
        b[o + 2:o + 10] = le(x) + le(y) + le(size) + le(size)
    return b


def irhkc(status, x, y):
    return [1, status] + le(x) + le(y) + [0]


def ui(event, x, y, q=0xFF, a=None, b=None):
    if a is None:
        r = math.hypot(x, y)
        t = 0.7853975 - math.atan2(x, y)
        a = int(round(r * math.cos(t)))
        b = int(round(r * math.sin(t)))
    return [3] + le(a & 0xFFFF) + le((b + 0x4000) & 0xFFFF) + [0, event, q]


def main(out):
    c = Capture("IRX frame: a tap, a drag, two fingers", "IRX touch frame", "1314 1105",
                "06 00 ff 09 01 a1 01 85 05 15 00 26 ff 00 75 08 95 3f 09 01 81 02 c0")
    c.note("a tap")
    for _ in range(6):
        c.emit(irx([(1, 7, 8000, 8000, 20)]))
    c.emit(irx([(1, 0, 8000, 8000, 0)]))
    c.pause(300)
    c.note("a drag")
    for i in range(20):
        c.emit(irx([(2, 7, 6000 + 500 * i, 16000, 20)]))
    c.emit(irx([(2, 0, 15500, 16000, 0)]))
    c.pause(300)
    c.note("two fingers: the pointer follows their midpoint")
    for i in range(6):
        c.emit(irx([(3, 7, 10000 + 200 * i, 10000, 20), (4, 7, 14000 + 200 * i, 10000, 20)]))
    c.emit(irx([(3, 0, 11000, 10000, 0), (4, 0, 15000, 10000, 0)]))
    c.note("a report of another id is ignored")
    bad = irx([(5, 7, 9000, 9000, 20)])
    bad[0] = 1
    c.emit(bad)
    c.write(os.path.join(out, "irx-demo.hidrec"))

    c = Capture("IRHKC frame: a tap, a drag, the pen tray", "IRHKC touch frame", "1314 1106",
                "06 00 ff 09 01 a1 01 85 01 15 00 26 ff 00 75 08 95 06 09 01 81 02 c0")
    c.note("a tap")
    for _ in range(6):
        c.emit(irhkc(1, 8000, 8000))
    c.emit(irhkc(0, 8000, 8000))
    c.pause(300)
    c.note("a drag")
    for i in range(20):
        c.emit(irhkc(1, 6000 + 500 * i, 16000))
    c.emit(irhkc(0, 15500, 16000))
    c.pause(300)
    c.note("the pen tray: blue, red, green, the last pen")
    for code in (0x0A, 0x0B, 0x0C, 0x0D):
        c.emit(irhkc(code, 0, 0))
    c.write(os.path.join(out, "irhkc-demo.hidrec"))

    c = Capture("UI pen board: a tap, a drag, a refused jump, the front button", "UI pen board",
                "1314 1107", "06 00 ff 09 01 a1 01 85 03 15 00 26 ff 00 75 08 95 07 09 01 81 02 c0")
    c.note("a tap")
    for _ in range(6):
        c.emit(ui(0x60, 8000, 8000))
    c.emit(ui(0x61, 8000, 8000))
    c.pause(300)
    c.note("a drag with one implausible jump (poor q, far B) the filter drops")
    for i in range(20):
        c.emit(ui(0x60, 12000 + 300 * i, 16000))
        if i == 10:
            c.emit(ui(0x60, 0, 0, q=10, a=30000, b=9000))
    c.note("the lift comes with a poor q and a far B: it still releases")
    c.emit(ui(0x61, 0, 0, q=0, a=30000, b=-9000))
    c.pause(300)
    c.note("the front button, twice in one contact, then the lift")
    c.emit(ui(0x69, 16000, 16000))
    c.emit(ui(0x69, 16000, 16000))
    c.emit(ui(0x61, 16000, 16000))
    c.write(os.path.join(out, "ui-demo.hidrec"))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__)))

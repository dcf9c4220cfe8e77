#!/usr/bin/env python3
"""Writes the touches of the calibration demo (scripts/demo.sh --calibrate)
as a capture for the board simulator: a simulated ZEZ frame (1314:1104),
mounted a little askew over a screen of WIDTH x HEIGHT pixels, is touched
at each calibration target in turn, then once more at every target after
the run, when the new grid should put the pointer on them.

    make_calibration_demo.py POINTS WIDTH HEIGHT > calibration.hidrec

Reports as in make_zez_demo.py: 64 bytes at 200 Hz while touched, report id
in byte 0, six 10-byte contact records from byte 1.
"""
import sys

PERIOD_US = 5000
# Samples per target: the service drops the first 8 and keeps 20.
HOLD_REPORTS = 50
# Time to read each target's screen before it is touched.
LOOK_MS = 1500


def board_at(sx, sy):
    """Where a screen pixel lies on the frame's glass (board units)."""
    return int(round(1500 + 14.8 * sx + 0.4 * sy)), int(round(1200 + 27.5 * sy - 0.3 * sx))


def targets(n, w, h):
    cols, rows = {4: (2, 2), 12: (4, 3), 20: (5, 4), 25: (5, 5)}.get(n, (3, 3))
    out = []
    for k in range(n):
        i, j = k // rows, k % rows
        out.append((int(0.04 * w + i * 0.92 * w / (cols - 1)), int(0.04 * h + j * 0.92 * h / (rows - 1))))
    return out


def report(status, x, y, size):
    b = [0] * 64
    b[0] = 0x01
    b[1], b[2] = status, 1
    for i, v in enumerate((x, y, size, size)):
        b[3 + 2 * i] = v & 0xFF
        b[4 + 2 * i] = (v >> 8) & 0xFF
    return b


class Capture:
    def __init__(self):
        self.us = 0
        self.lines = []

    def emit(self, data):
        self.lines.append("E: %06d.%06d %d %s" % (self.us // 1000000, self.us % 1000000, len(data),
                                                  " ".join("%02x" % v for v in data)))
        self.us += PERIOD_US

    def touch(self, x, y, count):
        for i in range(count):
            self.emit(report(7, x + i % 3 - 1, y + (i // 3) % 3 - 1, 20))
        self.emit(report(0, x, y, 0))

    def pause(self, ms):
        self.us += 1000 * ms


def main():
    n, w, h = (int(a) for a in sys.argv[1:4])
    c = Capture()
    for k, (sx, sy) in enumerate(targets(n, w, h)):
        c.pause(LOOK_MS)
        c.lines.append("# target %d of %d at screen (%d,%d)" % (k + 1, n, sx, sy))
        c.touch(*board_at(sx, sy), HOLD_REPORTS)
    # The service takes a few seconds to put the new grid in force.
    c.pause(4000)
    for k, (sx, sy) in enumerate(targets(n, w, h)):
        c.lines.append("# check: a tap on target %d at (%d,%d)" % (k + 1, sx, sy))
        c.touch(*board_at(sx, sy), 10)
        c.pause(300)
    out = sys.stdout
    out.write("# ZEZ touch frame: a %d-point calibration of a %dx%d screen "
              "(written by make_calibration_demo.py)\n" % (n, w, h))
    out.write("N: ZEZ touch frame\n")
    out.write("I: 3 1314 1104\n")
    out.write("R: 33 06 00 ff 09 01 a1 01 15 00 26 ff 00 75 08 95 40 09 01 81 02 "
              "95 40 09 01 91 02 95 40 09 01 b1 02 c0\n")
    for line in c.lines:
        out.write(line + "\n")


if __name__ == "__main__":
    main()

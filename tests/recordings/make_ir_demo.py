#!/usr/bin/env python3
"""Writes ir-demo.hidrec: a touch sequence of the infrared frame (board type
7) attached as a HID board under vendor 0x2207, product 0x0007 (a Board0
row of the configuration names it).

The frame reports at 100 Hz while touched: 18-byte input reports, two
header bytes and the 16-byte frame report. Report code 0xB1 while a contact
is down, 0xAA when it lifts; X and Y are given as the start and end beam of
the contact's shadow (big-endian 16-bit) with a weight byte at each end;
byte 15 is the XOR of bytes 0 to 14. A board point is in 1/256 beam.

    python3 tests/recordings/make_ir_demo.py > tests/recordings/ir-demo.hidrec
"""
import sys

PERIOD_US = 10000  # between reports while touched


def report(code, x, y, width):
    """A contact centred on beam (x, y), `width` beams wide on both axes."""
    x1, x2 = x - width // 2, x - width // 2 + width
    y1, y2 = y - width // 2, y - width // 2 + width
    b = [0x00, 0x00, code,
         x1 >> 8, x1 & 0xFF, 0x80, x2 >> 8, x2 & 0xFF, 0x80,
         y1 >> 8, y1 & 0xFF, 0x80, y2 >> 8, y2 & 0xFF, 0x80]
    x = 0
    for v in b:
        x ^= v
    return [0x01, 0x10] + b + [x]


class Capture:
    def __init__(self):
        self.us = 0
        self.lines = []

    def emit(self, data):
        self.lines.append("E: %06d.%06d %d %s" % (self.us // 1000000, self.us % 1000000, len(data),
                                                  " ".join("%02x" % v for v in data)))
        self.us += PERIOD_US

    def stroke(self, points, width):
        for x, y in points:
            self.emit(report(0xB1, x, y, width))
        self.emit(report(0xAA, 0, 0, 0))

    def pause(self, ms):
        self.us += 1000 * ms


def main():
    c = Capture()
    c.pause(100)
    c.lines.append("# a tap: a narrow contact (a pen)")
    c.stroke([(30, 30)] * 6, 3)
    c.pause(400)
    c.lines.append("# a drag across the screen: a finger")
    c.stroke([(20 + i, 64) for i in range(81)], 10)
    c.pause(400)
    c.lines.append("# a long still hold: a palm; right-clicks once held long enough")
    c.stroke([(64, 100)] * 160, 30)
    out = sys.stdout
    out.write("# IR touch frame: a tap, a drag and a long hold (written by make_ir_demo.py)\n")
    out.write("N: IR touch frame\n")
    out.write("I: 3 2207 0007\n")
    out.write("R: 33 06 00 ff 09 01 a1 01 15 00 26 ff 00 75 08 95 12 09 01 81 02 "
              "95 12 09 01 91 02 95 12 09 01 b1 02 c0\n")
    for line in c.lines:
        out.write(line + "\n")


if __name__ == "__main__":
    main()

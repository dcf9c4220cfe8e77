#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into corpus/<target>/.

Each seed is a well-formed scenario of its target's input format (see the
comment at the top of each fuzz_*.cpp), so that fuzzing starts from inputs
that reach deep into the code. Run it again after changing a format."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))


def put(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


# ---------------------------------------------------------------- companion socket
def datagrams(style, *texts):
    out = bytes([style & 0xFF])
    for t in texts:
        b = t.encode("latin-1") if isinstance(t, str) else t
        out += bytes([len(b)]) + b
    return out


put("fuzz_ipc_sock", "start_online", datagrams(12, "#ZT@Start"))
put("fuzz_ipc_sock", "start_offline", datagrams(-1, "#ZT@Start", "#ZT@Close"))
put("fuzz_ipc_sock", "dual", datagrams(12, "#ZT@StartDualSplit@5000", "#ZT@StartDual@5001",
                                       "#ZT@ShutDownDual"))
put("fuzz_ipc_sock", "workrect", datagrams(13, "#ZT@WorkRect@100,0,800,600",
                                           "#ZT@WorkRect@2147483647,0,2147483647,1"))
put("fuzz_ipc_sock", "flags", datagrams(14, "#ZT@InBoardFrm", "#ZT@NotInBoardFrm", "#ZT@Earea",
                                        "#ZT@Mouse", "#ZT@Pen"))
put("fuzz_ipc_sock", "trailing", datagrams(15, "#ZT@Start\n", "#ZT@", "ZT", "#XY@Start"))
put("fuzz_ipc_sock", "full50", datagrams(28, "#ZT@WorkRect@" + "9" * 37))

# ---------------------------------------------------------------- configuration
shipped = open(os.path.join(TOP, "Config", "config.xml"), "rb").read()
put("fuzz_config", "shipped", shipped)
put("fuzz_config", "empty", b"")
put("fuzz_config", "truncated", shipped[: len(shipped) // 2])
put("fuzz_config", "not_xml", b"port=4869\ndotNum=4\n")
irq = (b'<?xml version="1.0"?>\n<!-- x -->\n<ZTBoard><Global><port num="5000"/>'
       b'<CurrentRun TYPE="x"/><Device path=""/></Global>'
       b'<ZTBoardWorkIRQ><coordinate dotNum="%d" %s/>'
       b'<Constants LIMIT_COUNT="7" LIMIT_MOVE="x" RC1="1e400" RC2="" ORIENT_RECV_DATA_SIZE="%d"/>'
       b'<HOTKEY key0="(1.5,2.25)" key13="(nan,inf)"/>'
       b'<Flag Enable_Soft_Sidekey="1" bKeyPen="2"/><DriverSet VALUE1_T="-1" VALUE2_T="99999999999"/>'
       b'</ZTBoardWorkIRQ><ZTBoardWorkIRQ><coordinate dotNum="4"/></ZTBoardWorkIRQ>'
       b'<ZTBoardWorkLT><coordinate dotNum="9" %s/></ZTBoardWorkLT></ZTBoard>\n')
dots9 = b" ".join(b'dot%d="(%d.0,%d.0)"' % (i, 1000 + 1500 * (i // 3), 800 + 1100 * (i % 3))
                  for i in range(9))
put("fuzz_config", "grid9", irq % (9, dots9, 20, dots9))
put("fuzz_config", "odd_values", irq % (25, b'dot0="(1e308,-1e308)" dot1="(0,0)" dot2="(0,0)"',
                                        1000, b'dot0="(-1,-1)" dot4="(0.0,0.0)"'))
put("fuzz_config", "negative", irq % (-3, b"", -5, b'dot8="(-1,-1)"'))

# ---------------------------------------------------------------- HID device
def reply(family, hand):
    # a read of the full length (kind 3), header bytes, then the 8-byte reply
    return bytes([3, 0x00, 0x00, family, hand, 0, 0, 0, 0, 0, 0])


OPEN, WRITE_OK = 1, 3
put("fuzz_hid", "et_query", bytes([8, OPEN, WRITE_OK]) + reply(0xE9, 0xDD) +
    bytes([0, 16, 3]) + bytes(range(18)) + bytes([1, 12, 3]) + bytes(80))
put("fuzz_hid", "etd_retry", bytes([9, OPEN, WRITE_OK]) + bytes([1]) + bytes([WRITE_OK]) +
    reply(0x00, 0x55) + bytes([WRITE_OK]) + reply(0xC8, 0xCA) + bytes([0, 12, 2, 5]) + bytes(5))
put("fuzz_hid", "etp", bytes([10, OPEN, WRITE_OK]) + reply(0xE5, 0x55) +
    bytes([6, 0, OPEN, 3, 20, 3]) + bytes(64) + bytes([4, 30, 3]) + bytes(80))
put("fuzz_hid", "frame_raw", bytes([4, OPEN, 2, 68, 3]) + bytes(64) + bytes([0, 10, 2, 17]) +
    bytes(17) + bytes([0, 10, 0]))
put("fuzz_hid", "open_fails", bytes([8, 0]))

# ---------------------------------------------------------------- multi-touch frames
def record(status, x, y, w=20, h=20, ident=1):
    return bytes([status, ident]) + struct.pack("<HHHH", x, y, w, h)


def report(*records, count=None, count_byte=None):
    b = bytearray(64)
    b[0] = 0x01
    for k, r in enumerate(records):
        b[1 + 10 * k: 11 + 10 * k] = r
    if count_byte is not None:
        b[count_byte] = count
    return bytes(b)


def stream(*reports):
    out = b""
    for r in reports:
        out += r if len(r) < 64 else bytes([0x00]) + r
    return out


TIMEOUT, FAIL = bytes([0xE0]), bytes([0xEC])
for model in range(4):
    count_byte = {2: 62, 3: 61}.get(model)
    for mode, name in enumerate(["common", "split", "full", "orient"]):
        b0 = model | (mode << 2) | 0x20  # with stroke classification
        b1 = 0x05 | (0x10 if mode == 0 else 0)
        header = bytes([b0, b1, 30, 60, 6]) + struct.pack("<i", 960) + bytes([0x82])
        touch = [report(record(7, 4000 + 300 * i, 9000 + 100 * i, 30, 30),
                        record(7 if mode in (1, 2) else 0, 26000 - 200 * i, 12000, 20, 20, 2),
                        count=2, count_byte=count_byte) for i in range(12)]
        lift = report(record(0, 0, 0), count=0, count_byte=count_byte)
        if mode == 3:
            body = stream(*[report(record(7, 1000, 500)) for _ in range(12)], lift,
                          *[report(record(7, 1000, 32000)) for _ in range(12)], lift)
        else:
            body = stream(*touch, lift, *touch[:4], TIMEOUT, *touch[:3], FAIL, *touch[:2])
        put("fuzz_zez", "%d_%s" % (model, name), header + body)
# a mode change with contacts down, and a pen-tray key
put("fuzz_zez", "mode_change", bytes([0x01, 0x00, 0, 0, 4]) + struct.pack("<i", 2147483647) +
    bytes([1]) + stream(report(record(7, 5000, 5000)), bytes([0xFE]), report(record(7, 5000, 5000)),
                        bytes([0xF9]), report(record(0x0A, 0, 0)), bytes([0xF4, 10])))

# ---------------------------------------------------------------- infrared frame
def ir_report(code, x1, w1, x2, w2, y1, w3, y2, w4):
    b = bytearray(16)
    b[2] = code
    b[3:5] = struct.pack(">H", x1)
    b[5] = w1
    b[6:8] = struct.pack(">H", x2)
    b[8] = w2
    b[9:11] = struct.pack(">H", y1)
    b[11] = w3
    b[12:14] = struct.pack(">H", y2)
    b[14] = w4
    for i in range(15):
        b[15] ^= b[i]
    return bytes(b)


def ir_touch(code, bx, by, size=0):
    return ir_report(code, bx, 0, bx + size, 0, by, 0, by, 0)


def ir_stream(*reports):
    # 0x70 and above: the report as it comes (its checksum is already right)
    out = b""
    for r in reports:
        out += r if len(r) < 16 else bytes([0x70]) + r
    return out


def ir_steps(*steps):
    # the conversation's reads: 0 nothing, 1 a report (as it comes), 2 a failure
    out = bytes([len(steps)])
    for s in steps:
        out += bytes([0]) if s is None else bytes([1, 0x70]) + s
    return out


IR_DONE = ir_report(0xCF, 0, 0, 0, 0, 0, 0, 0, 0)
IR_MODULES = [ir_report(0xD0, 0x5B00 | 20, 0, 0, 0, 0, 0, 0, 0),
              ir_report(0xD0, 0x5700 | 12, 0, 0, 0, 0, 0, 0, 0)]
IR_STATE35 = ir_report(0xF8, 0x3500, 0, 0, 0, 0, 0, 0, 0)
stroke = [ir_touch(0xB1, 40 + i, 40 + i, 5 + i) for i in range(8)]
holds = [ir_touch(0xB2, 60, 60 + i) for i in range(4)]
release = ir_touch(0xAA, 0, 0)
for name, b0, b1, steps, body in [
    ("hid_gesture", 0x08, 0x00, ir_steps(None, IR_DONE), ir_stream(*stroke, release, *holds, release)),
    ("serial_modules", 0x48, 0x00, ir_steps(None, *IR_MODULES, IR_STATE35, IR_STATE35, None, None,
                                            None, IR_DONE),
     ir_stream(*stroke, bytes([0xE0]), *stroke[:3], bytes([0xEC]))),
    ("size_report", 0x04, 0x00, ir_steps(None, IR_DONE), ir_stream(*stroke, release, *stroke)),
    ("auto_measure", 0x02, 0x00, ir_steps(None, IR_DONE), ir_stream(*(stroke * 5), release)),
    ("orient", 0x00, 0x80, ir_steps(None, IR_DONE),
     ir_stream(*[ir_touch(0xB1, 10, 10)] * 40, bytes([0xE0]), *[ir_touch(0xB1, 120, 120)] * 40, release)),
    ("side_keys", 0x28, 0x03, ir_steps(None, IR_DONE),
     ir_stream(*[ir_touch(0xB1, 4, 10)] * 5, release, *stroke)),
    ("silence_return", 0x08, 0x00, ir_steps(None, IR_DONE),
     ir_stream(*stroke[:2], *([bytes([0xE0])] * 10), *stroke[2:], bytes([0xFE]), release)),
]:
    put("fuzz_ir", name, bytes([b0, b1, 25, 75, 1]) + steps + body)

# ------------------------------------------------------------------ camera vision
def camera(settings=None, exp_count=24, ops=b""):
    # Settings in the order of fuzz_camera.cpp, defaults of the service.
    values = settings or [150, 400, 8, 500, 400, 3, 5, 40, 30, 38, -7, 60, 85, 100]
    return b"".join(struct.pack("<h", v) for v in values) + bytes([exp_count]) + ops


def picture(dark=4, spots=(), noise=0, seed=1, frames=1):
    out = bytes([0, dark, len(spots)])
    for x, y, w, h, lvl in spots:
        out += struct.pack("<HH", x + 10, y + 10) + bytes([w, h, lvl])
    return out + bytes([noise, seed, frames - 1])


DARK = picture(frames=12)
put("fuzz_camera", "startup_dark", camera(ops=DARK * 3 + b"\x02"))
put("fuzz_camera", "one_pen", camera(ops=DARK * 3 + picture(spots=[(100, 50, 5, 5, 255)], frames=6) + DARK + b"\x02"))
put("fuzz_camera", "two_pens", camera(ops=DARK * 3 + picture(spots=[(60, 60, 5, 5, 255), (200, 150, 5, 5, 255)], frames=4) + b"\x02"))
put("fuzz_camera", "blink_a", camera(ops=DARK * 3 + b"".join(
    picture(spots=[(100, 100, 5, 5, 255)] if on else [], frames=n) for on, n in
    [(1, 4), (0, 4), (1, 4), (0, 8), (1, 4), (0, 2)]) + b"\x02"))
put("fuzz_camera", "large_area", camera(ops=DARK * 3 + picture(spots=[(100, 100, 30, 30, 255)], frames=12) * 5 + b"\x02"))
put("fuzz_camera", "noise", camera(ops=DARK * 3 + picture(noise=200, seed=3, frames=3) + b"\x02"))
put("fuzz_camera", "thin_area_corner", camera(ops=DARK * 3 + b"\x03" + struct.pack("<hhhh", 320, 315, 235, 240) + picture(spots=[(315, 235, 5, 5, 255)], frames=3) + b"\x02"))
put("fuzz_camera", "all_lit_settings", camera(settings=[-1, -1, 8, 500, 400, 3, 5, 40, 30, 38, -7, 60, 85, 100], ops=DARK * 3 + b"\x03" + struct.pack("<hhhh", 105, 100, 50, 55) + picture(dark=0) + b"\x02"))
put("fuzz_camera", "misses_and_reopen", camera(ops=DARK * 2 + b"\x04\x03\x05" + DARK * 3 + b"\x02"))
put("fuzz_camera", "raw_frame", camera(ops=DARK * 3 + b"\x01" + bytes(range(256)) * 600 + b"\x02"))

# ---------------------------------------------------------------- pen boards
def pen_stroke(model, x, y, code):
    """A selector byte (odd: the check byte is made right; 0x03: first pen of
    PSD, 0x01: 0xEE) and the report, bytes 0 and 7 left to the target."""
    if model == 1:  # ETPD: 14-bit, counted from the far edge
        x, y = 16384 - x, 16384 - y
        return bytes([0x01, 0, 0, code, x >> 7, x & 0x7F, y >> 7, y & 0x7F, 0])
    if model == 0:  # ET: X first
        return bytes([0x01, 0, 0, code, x >> 6, x & 0x3F, y >> 6, y & 0x3F, 0])
    return bytes([0x03, 0, 0, code, y >> 6, y & 0x3F, x >> 6, x & 0x3F, 0])  # PS, PSD: Y first


PEN_TIMEOUT, PEN_FAIL, PEN_EXPIRE = bytes([0xD0]), bytes([0xE0]), bytes([0xF0])
for model, (down, up) in enumerate([(0x51, 0x61), (0x81, 0x83), (0x51, 0x61), (0x51, 0x61)]):
    for mode, name in enumerate(["common", "split", "full", "orient"]):
        b0 = model | (mode << 2) | 0x40 | 0x80  # keys, classification
        header = bytes([b0, 0x01 | (3 << 2), 50, 150, 0x11])
        strokes = [pen_stroke(model, 1500 + 40 * i, 2000, down) for i in range(10)]
        lift = pen_stroke(model, 1900, 2000, up)
        extra = b""
        if model == 3:
            extra = b"".join(pen_stroke(model, 1500 + 40 * i, 2000, 0x62) for i in range(5)) + PEN_EXPIRE
            extra += bytes([0x03, 0, 0, 0x50, 0, 0, 200, 0, 0])  # contact value
        elif model == 2:
            extra = bytes([0x03, 0, 0, 0x50, 0, 120, 0, 0, 0])
        else:
            extra = bytes([0x01, 0, 0, 0x85, 0, 0, 0, 0, 0, 0x01, 0, 0, 0xFC, 0, 0, 0, 0, 0])
        body = b"".join(strokes) + lift + extra + b"".join(strokes[:3]) + PEN_TIMEOUT + \
            b"".join(strokes[:2]) + PEN_FAIL + b"".join(strokes[:2])
        put("fuzz_pen", "%d_%s" % (model, name), header + body)

# ---------------------------------------------------------------- IPC server's parser
def ipc_str(s):
    b = s.encode("utf-8") if isinstance(s, str) else s
    return struct.pack("<I", len(b)) + b


def ipc_wire(seed, *parts):
    return bytes([seed]) + b"".join(parts)


put("fuzz_ipc_wire", "calibration", ipc_wire(
    3, b"\x0a" + ipc_str("Orient"), b"\x04" + ipc_str("9"), b"\x07" + ipc_str("9"), b"\x0b"))
put("fuzz_ipc_wire", "settings", ipc_wire(
    4, b"\x0a" + ipc_str("DriversSet"), b"\x04" + ipc_str("data"), b"\x02" + ipc_str("x") + b"\x01",
    b"\x03" + ipc_str("i") + b"\x01" + ipc_str("poke"), b"\x01\x14" + ipc_str("exec"),
    b"\x06" + ipc_str("9") + b"\x14" + ipc_str(b"fin\x00"), b"\x09\x05\x08\xff"))
put("fuzz_ipc_wire", "half_advise", ipc_wire(5, b"\x0a" + ipc_str("Orient"), b"\x04\x01\x00\x00\x00"))
put("fuzz_ipc_wire", "huge_topic", ipc_wire(6, b"\x0a" + struct.pack("<I", 0x7FFFFFFF) + b"x" * 64))
put("fuzz_ipc_wire", "limits", ipc_wire(
    7, b"\x0a" + ipc_str("T" * 4096), b"\x06" + ipc_str("i") + b"\x14" + ipc_str(b"d" * 4096),
    b"\x06" + ipc_str("i") + b"\x14" + struct.pack("<I", 4097)))

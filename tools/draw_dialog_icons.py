#!/usr/bin/env python3
"""Draws the images of the message box and the receive-progress dialog into
resources/skin/dialogs/: the kind icons, the three animations (GIF), the
dialog panel, the title-bar buttons and the window icon (ICO)."""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png import Canvas, circle, rounded, segment, union, save_ico  # noqa: E402

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "skin", "dialogs")
os.makedirs(OUT, exist_ok=True)

WHITE = (255, 255, 255, 255)
BLUE = (0x3c, 0x8c, 0xdc, 255)
NAVY = (0x2d, 0x51, 0x98, 255)
TEAL = (0x2a, 0x9d, 0xc4, 255)
ORANGE = (0xf5, 0xa6, 0x23, 255)
RED = (0xe0, 0x44, 0x3e, 255)
GREEN = (0x43, 0xb0, 0x5c, 255)
GREY = (0xb8, 0xc4, 0xd6, 255)


def out(name):
    return os.path.join(OUT, name)


# --- shapes not in png.py

def arc(cx, cy, r, width, a0, a1):
    """A thick arc from angle a0 to a1 (degrees, counter-clockwise, y up),
    with round caps."""
    a0r, a1r = math.radians(a0), math.radians(a1)
    span = (a1r - a0r) % (2 * math.pi)

    def body(x, y):
        d = math.hypot(x - cx, y - cy)
        if abs(d - r) > width / 2:
            return False
        a = math.atan2(cy - y, x - cx)
        return (a - a0r) % (2 * math.pi) <= span

    cap0 = circle(cx + r * math.cos(a0r), cy - r * math.sin(a0r), width / 2)
    cap1 = circle(cx + r * math.cos(a1r), cy - r * math.sin(a1r), width / 2)
    return union(body, cap0, cap1)


def polygon(points):
    """Even-odd fill of a closed polygon."""
    def f(x, y):
        inside = False
        n = len(points)
        for i in range(n):
            x0, y0 = points[i]
            x1, y1 = points[(i + 1) % n]
            if (y0 > y) != (y1 > y):
                xc = x0 + (y - y0) * (x1 - x0) / (y1 - y0)
                if x < xc:
                    inside = not inside
        return inside
    return f


def rounded_polygon(points, r):
    """A polygon grown by r with round corners (points are the inner ones)."""
    edges = [segment(*points[i], *points[(i + 1) % len(points)], 2 * r) for i in range(len(points))]
    return union(polygon(points), *edges)


def shift(f, dx, dy):
    return lambda x, y: f(x - dx, y - dy)


# --- kind icons, 64 x 64, centred in the box's 77 x 77 icon area

def kind_icons():
    c = Canvas(64, 64)
    c.fill(circle(32, 32, 29), BLUE)
    c.fill(union(circle(32, 18.5, 4.5), rounded(28, 26, 36, 48, 3)), WHITE)
    c.save(out("information.png"))

    c = Canvas(64, 64)
    c.fill(circle(32, 32, 29), TEAL)
    c.fill(union(arc(32, 24.5, 9, 6.5, -75, 165),
                 segment(34.3, 33.2, 32, 37.5, 6.5),
                 segment(32, 37.5, 32, 39.5, 6.5),
                 circle(32, 48, 4)), WHITE)
    c.save(out("question.png"))

    c = Canvas(64, 64)
    c.fill(rounded_polygon([(32, 8), (57, 53), (7, 53)], 4), ORANGE)
    c.fill(union(segment(32, 23, 32, 39, 6.5), circle(32, 47, 3.8)), WHITE)
    c.save(out("warning.png"))

    c = Canvas(64, 64)
    c.fill(circle(32, 32, 29), RED)
    c.fill(union(segment(21, 21, 43, 43, 7), segment(43, 21, 21, 43, 7)), WHITE)
    c.save(out("critical.png"))

    c = Canvas(64, 64)
    c.fill(circle(32, 32, 29), GREEN)
    c.fill(union(segment(18.5, 33, 28, 42.5, 7), segment(28, 42.5, 46, 23.5, 7)), WHITE)
    c.save(out("success.png"))


# --- GIF writer (GIF89a, one global palette, looping)

def quantise(frames):
    """Maps RGBA frames (composited on white) to one palette of at most 256
    colours; returns (palette, list of index lists)."""
    def opaque(p):
        a = p[3] / 255.0
        return tuple(int(c * a + 255 * (1 - a) + 0.5) for c in p[:3])

    def snap(rgb):
        return tuple(min(255, (v + 8) // 17 * 17) for v in rgb)

    counts = {}
    flat = []
    for fr in frames:
        px = [snap(opaque(p)) for row in fr.px for p in row]
        flat.append(px)
        for p in px:
            counts[p] = counts.get(p, 0) + 1
    palette = sorted(counts, key=lambda k: -counts[k])[:256]
    index = {p: i for i, p in enumerate(palette)}
    cache = {}

    def nearest(p):
        if p in index:
            return index[p]
        if p not in cache:
            cache[p] = min(range(len(palette)),
                           key=lambda i: sum((a - b) ** 2 for a, b in zip(palette[i], p)))
        return cache[p]

    return palette, [[nearest(p) for p in px] for px in flat]


def lzw(indices, min_size):
    clear, eoi = 1 << min_size, (1 << min_size) + 1
    out_bytes = bytearray()
    state = {"buf": 0, "bits": 0, "size": min_size + 1}

    def emit(code):
        state["buf"] |= code << state["bits"]
        state["bits"] += state["size"]
        while state["bits"] >= 8:
            out_bytes.append(state["buf"] & 0xFF)
            state["buf"] >>= 8
            state["bits"] -= 8

    def fresh():
        return {bytes([i]): i for i in range(clear)}, eoi + 1

    table, next_code = fresh()
    emit(clear)
    w = b""
    for k in indices:
        wk = w + bytes([k])
        if wk in table:
            w = wk
            continue
        emit(table[w])
        # The decoder widens one entry late, so widen before adding.
        if next_code >= (1 << state["size"]) and state["size"] < 12:
            state["size"] += 1
        if next_code < 4095:
            table[wk] = next_code
            next_code += 1
        else:
            emit(clear)
            table, next_code = fresh()
            state["size"] = min_size + 1
        w = bytes([k])
    if w:
        emit(table[w])
    emit(eoi)
    if state["bits"]:
        out_bytes.append(state["buf"] & 0xFF)
    return bytes(out_bytes)


def save_gif(frames, path, delay_cs=10):
    w, h = frames[0].w, frames[0].h
    palette, indexed = quantise(frames)
    bits = max(1, (len(palette) - 1).bit_length())
    size = 1 << bits
    pal = b"".join(bytes(p) for p in palette) + b"\x00\x00\x00" * (size - len(palette))
    data = b"GIF89a" + struct.pack("<HHBBB", w, h, 0x80 | ((bits - 1) << 4) | (bits - 1), 0, 0) + pal
    data += b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
    min_size = max(2, bits)
    for idx in indexed:
        data += b"\x21\xf9\x04" + struct.pack("<BHBB", 0x04, delay_cs, 0, 0)
        data += b"\x2c" + struct.pack("<HHHHB", 0, 0, w, h, 0)
        body = lzw(idx, min_size)
        data += bytes([min_size])
        for i in range(0, len(body), 255):
            part = body[i:i + 255]
            data += bytes([len(part)]) + part
        data += b"\x00"
    data += b"\x3b"
    with open(path, "wb") as f:
        f.write(data)


# --- animations

def sending_frames():
    """A paper plane that bobs while trail dashes stream behind it."""
    frames = []
    n = 10
    plane = polygon([(14, 34), (54, 14), (40, 50), (33, 38)])
    fold = polygon([(33, 38), (54, 14), (36, 47)])
    for i in range(n):
        c = Canvas(64, 64, WHITE)
        bob = 2.0 * math.sin(2 * math.pi * i / n)
        for k in range(3):
            t = ((i / n) + k / 3.0) % 1.0
            x = 4 + 20 * t
            y = 46 + 10 * t
            c.fill(segment(x, y + bob, x + 6, y - 3 + bob, 2.6), (0x9c, 0xc3, 0xec, int(255 * (1 - t))))
        c.fill(shift(plane, 0, bob), BLUE)
        c.fill(shift(fold, 0, bob), (0x2a, 0x6f, 0xb8, 255))
        frames.append(c)
    return frames


def encrypting_frames():
    """A padlock whose shackle closes, then a pulse on the key hole."""
    frames = []
    lifts = [10, 10, 8, 5, 2, 0, 0, 0, 0, 0]
    for i, lift in enumerate(lifts):
        c = Canvas(64, 64, WHITE)
        shackle = union(arc(32, 25 - lift, 11, 5.5, 0, 180),
                        segment(43, 25 - lift, 43, 34 - lift * 0.3, 5.5),
                        segment(21, 25 - lift, 21, 34, 5.5))
        c.fill(shackle, GREY if lift else NAVY)
        c.fill(rounded(13, 31, 51, 57, 5), ORANGE)
        glow = 1.0 if i >= 6 and i % 2 == 0 else 0.0
        if glow:
            c.fill(circle(32, 42, 6.5), (255, 255, 255, 90))
        c.fill(union(circle(32, 41, 4), segment(32, 42, 32, 49, 3.6)), WHITE)
        frames.append(c)
    return frames


def receiving_frames():
    """An envelope that drops into an inbox tray."""
    frames = []
    n = 10
    tray = union(segment(10, 46, 10, 62, 4), segment(10, 62, 62, 62, 4), segment(62, 62, 62, 46, 4),
                 segment(10, 46, 24, 46, 4), segment(48, 46, 62, 46, 4),
                 segment(24, 46, 28, 52, 4), segment(28, 52, 44, 52, 4), segment(44, 52, 48, 46, 4))
    for i in range(n):
        c = Canvas(72, 72, WHITE)
        t = i / (n - 1)
        y = -6 + 40 * (t * t)
        alpha = 255 if t < 0.85 else int(255 * (1 - (t - 0.85) / 0.15 * 0.8))
        env = rounded(22, y, 50, y + 20, 2.5)
        flap = union(segment(23.5, y + 1.5, 36, y + 11, 2.4), segment(48.5, y + 1.5, 36, y + 11, 2.4))
        # clip to above the tray's floor so the envelope disappears into it
        clip = lambda x, yy: yy < 56  # noqa: E731
        c.fill(lambda x, yy: env(x, yy) and clip(x, yy), BLUE[:3] + (alpha,))
        c.fill(lambda x, yy: flap(x, yy) and env(x, yy) and clip(x, yy), WHITE[:3] + (alpha,))
        c.fill(tray, NAVY)
        frames.append(c)
    return frames


# --- window parts

def panel():
    """Dialog panel with transparent margins for the drop shadow; drawn as a
    nine-slice border image (16 px slices), so one image fits any size."""
    c = Canvas(48, 48)
    c.fill(rounded(9, 14, 39, 39, 5), (0xd5, 0xdc, 0xe6, 255))
    c.fill(rounded(10, 15, 38, 38, 4), WHITE)
    c.save(out("tck-bj.png"))


def title_buttons():
    cross = union(segment(8, 8, 17, 17, 1.8), segment(17, 8, 8, 17, 1.8))
    for name, bg in (("brelmond_close01.png", None),
                     ("brelmond_close02.png", (0xe8, 0x4b, 0x3c, 255)),
                     ("brelmond_close03.png", (0xb8, 0x32, 0x26, 255))):
        c = Canvas(25, 25)
        if bg:
            c.fill(rounded(1, 1, 24, 24, 3), bg)
        c.fill(cross, WHITE)
        c.save(out(name))
    dash = rounded(7.5, 15.5, 17.5, 17.3, 0.8)
    for name, bg in (("brelmond_minimize01.png", None),
                     ("brelmond_minimize02.png", (255, 255, 255, 60))):
        c = Canvas(25, 25)
        if bg:
            c.fill(rounded(1, 1, 24, 24, 3), bg)
        c.fill(dash, WHITE)
        c.save(out(name))


def window_icon():
    """desktop.ico with 16 and 32 pixel images (32-bit BMP entries)."""
    images = []
    for size in (16, 32):
        s = size / 32.0
        c = Canvas(size, size)
        c.fill(rounded(1 * s, 1 * s, 31 * s, 31 * s, 6 * s), NAVY)
        c.fill(rounded(6 * s, 9 * s, 26 * s, 23 * s, 1.5 * s), WHITE)
        c.fill(union(segment(7 * s, 10 * s, 16 * s, 17 * s, 1.8 * s),
                     segment(25 * s, 10 * s, 16 * s, 17 * s, 1.8 * s)), NAVY)
        images.append(c)
    save_ico(images, out("desktop.ico"))


if __name__ == "__main__":
    kind_icons()
    save_gif(sending_frames(), out("fasong.gif"))
    save_gif(encrypting_frames(), out("jiami.gif"), delay_cs=12)
    save_gif(receiving_frames(), out("shouqu.gif"))
    panel()
    title_buttons()
    window_icon()
    print("images written to", os.path.normpath(OUT))

#!/usr/bin/env python3
"""Draws the images of the mail page into resources/skin/mailform/ and writes
resources/skin/mailform.qrc: the toolbar icons on the blue header (normal,
active and disabled), the window buttons the dialogs do not already have,
the search field images, the logos, the folder-tree and list arrows, the
page strip and the add-account button.

The close and minimise pictures of the dialogs (dialogs.qrc) serve the
mail page too; only the names they lack are drawn here."""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png import Canvas, circle, rect, rounded, segment, union, minus  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "skin")
OUT = os.path.join(ROOT, "mailform")
os.makedirs(OUT, exist_ok=True)

WHITE = (255, 255, 255, 255)
DIM = (255, 255, 255, 95)          # disabled glyph on the header
GLOW = (255, 255, 255, 38)         # hover plate behind a glyph
NAVY = (0x2d, 0x51, 0x98, 255)     # header blue
DEEP = (0x1f, 0x39, 0x69, 255)     # search field
SLATE = (0x6e, 0x8f, 0xa7, 255)    # selection of the folder tree
INK = (0x5a, 0x6b, 0x78, 255)      # arrows on light ground
PALE = (0xdb, 0xdc, 0xde, 255)     # blank-page logo
STRIP = (0xd9, 0xe1, 0xe6, 255)
LINE = (0xc3, 0xcd, 0xd4, 255)
MUTED = (0x8a, 0x9b, 0xa8, 255)

written = []


def save(c, name):
    c.save(os.path.join(OUT, "brelmond_%s.png" % name))
    written.append(name)


def poly(points, width):
    """An open polyline of thick segments with round joins."""
    parts = [segment(*points[i], *points[i + 1], width) for i in range(len(points) - 1)]
    parts += [circle(x, y, width / 2) for x, y in points]
    return union(*parts)


def arc(cx, cy, r, width, a0, a1):
    """A thick arc from angle a0 to a1 (degrees, counter-clockwise, y up)."""
    a0r, a1r = math.radians(a0), math.radians(a1)
    span = (a1r - a0r) % (2 * math.pi)

    def f(x, y):
        if abs(math.hypot(x - cx, y - cy) - r) > width / 2:
            return False
        return (math.atan2(cy - y, x - cx) - a0r) % (2 * math.pi) <= span
    return f


def triangle(p0, p1, p2):
    def side(a, b, x, y):
        return (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0])

    def f(x, y):
        s = (side(p0, p1, x, y), side(p1, p2, x, y), side(p2, p0, x, y))
        return all(v >= 0 for v in s) or all(v <= 0 for v in s)
    return f


def mirror(f, w):
    return lambda x, y: f(w - x, y)


def shift(f, dx, dy):
    return lambda x, y: f(x - dx, y - dy)


def fill_box(c, f, box, rgba, ss=4):
    """Canvas.fill restricted to a bounding box (large images stay quick)."""
    x0, y0, x1, y1 = (int(max(0, box[0])), int(max(0, box[1])),
                      int(min(c.w, box[2] + 1)), int(min(c.h, box[3] + 1)))
    for y in range(y0, y1):
        for x in range(x0, x1):
            n = 0
            for sy in range(ss):
                for sx in range(ss):
                    if f(x + (sx + 0.5) / ss, y + (sy + 0.5) / ss):
                        n += 1
            if n:
                c.blend(x, y, rgba, n / (ss * ss))


# --- word mark: straight-stroke capitals, so no font is needed

def letters(word, x, y, h, stroke, gap):
    """Shapes and bounding boxes of the capitals of word, left edge x, top y."""
    shapes = []
    w = h * 0.72
    s2 = stroke / 2
    for ch in word:
        if ch == "T":
            f = union(segment(x + s2, y + s2, x + w - s2, y + s2, stroke),
                      segment(x + w / 2, y + s2, x + w / 2, y + h - s2, stroke))
            cw = w
        elif ch == "A":
            f = union(poly([(x + s2, y + h - s2), (x + w / 2, y + s2), (x + w - s2, y + h - s2)], stroke),
                      segment(x + w * 0.27, y + h * 0.64, x + w * 0.73, y + h * 0.64, stroke * 0.85))
            cw = w
        elif ch == "V":
            f = poly([(x + s2, y + s2), (x + w / 2, y + h - s2), (x + w - s2, y + s2)], stroke)
            cw = w
        elif ch == "I":
            f = segment(x + s2, y + s2, x + s2, y + h - s2, stroke)
            cw = stroke
        elif ch == "X":
            f = union(segment(x + s2, y + s2, x + w - s2, y + h - s2, stroke),
                      segment(x + w - s2, y + s2, x + s2, y + h - s2, stroke))
            cw = w
        else:
            raise ValueError(ch)
        shapes.append((f, (x - 1, y - 1, x + cw + 1, y + h + 1)))
        x += cw + gap
    return shapes, x - gap


def envelope(x, y, w, h, stroke):
    """Outline of a letter: the frame and the flap."""
    s2 = stroke / 2
    frame = minus(rounded(x, y, x + w, y + h, stroke),
                  rounded(x + stroke, y + stroke, x + w - stroke, y + h - stroke, stroke * 0.4))
    flap = poly([(x + stroke, y + stroke + s2), (x + w / 2, y + h * 0.58), (x + w - stroke, y + stroke + s2)],
                stroke)
    return union(frame, flap)


def logos():
    # Header logo, white on the blue header.
    c = Canvas(124, 31)
    fill_box(c, envelope(2, 5, 30, 21, 2.4), (0, 0, 34, 28), WHITE)
    for f, box in letters("TAVIX", 42, 7, 17, 3.0, 4)[0]:
        fill_box(c, f, box, WHITE)
    save(c, "logo1")

    # Blank-page logo, pale on the light detail area.
    c = Canvas(359, 138)
    fill_box(c, envelope(20, 28, 104, 76, 7), (18, 26, 126, 106), PALE)
    shapes, right = letters("TAVIX", 142, 41, 50, 9, 11)
    for f, box in shapes:
        fill_box(c, f, box, PALE)
    save(c, "logo2")


# --- toolbar glyphs, 37 x 29, white line art

def glyph_receive():
    tray = poly([(6, 17), (12, 17), (14, 21), (23, 21), (25, 17), (31, 17)], 2)
    box = poly([(6, 17), (6, 25), (31, 25), (31, 17)], 2)
    arrow = union(segment(18.5, 3.5, 18.5, 14, 2.2), poly([(13.5, 9.5), (18.5, 14.5), (23.5, 9.5)], 2.2))
    return union(tray, box, arrow)


def glyph_write():
    paper = poly([(21, 6), (7, 6), (7, 25), (26, 25), (26, 15)], 2)
    pencil = union(segment(15.5, 17.5, 29, 4, 3.4), triangle((12.5, 20.5), (14.2, 15.6), (17.4, 18.8)))
    return union(paper, pencil)


def glyph_reply(heads):
    parts = []
    for i in range(heads):
        tip = 6 + 6 * i
        parts.append(poly([(tip + 6.5, 5.5), (tip, 12), (tip + 6.5, 18.5)], 2.2))
    start = 6 + 6 * (heads - 1)
    parts.append(segment(start, 12, 22, 12, 2.2))
    parts.append(arc(22, 20, 8, 2.2, 0, 90))
    parts.append(segment(30, 20, 30, 25, 2.2))
    return union(*parts)


def glyph_forward():
    return mirror(glyph_reply(1), 37)


def glyph_delete():
    lid = union(segment(8, 8, 29, 8, 2.2), poly([(14.5, 8), (15.5, 4.5), (21.5, 4.5), (22.5, 8)], 2))
    can = poly([(10.5, 11), (12, 25.5), (25, 25.5), (26.5, 11)], 2)
    ribs = union(segment(15.5, 14, 16, 22.5, 1.8), segment(21.5, 14, 21, 22.5, 1.8))
    return union(lid, can, ribs)


def toolbar():
    glyphs = (("receiv", glyph_receive(), False),
              ("write", glyph_write(), False),
              ("reply", glyph_reply(1), True),
              ("allreply", glyph_reply(2), True),
              ("send", glyph_forward(), True),
              ("delete", glyph_delete(), True))
    for name, g, disabled in glyphs:
        c = Canvas(37, 29)
        c.fill(g, WHITE)
        save(c, name + "01")
        c = Canvas(37, 29)
        c.fill(rounded(1, 0.5, 36, 28.5, 5), GLOW)
        c.fill(g, WHITE)
        save(c, name + "02")
        if disabled:
            c = Canvas(37, 29)
            c.fill(g, DIM)
            save(c, name + "03")


# --- window buttons, 25 x 25 like the dialogs' close and minimise

def window_buttons():
    c = Canvas(25, 25)
    c.fill(rounded(1, 1, 24, 24, 3), (255, 255, 255, 100))
    c.fill(rounded(7.5, 15.5, 17.5, 17.3, 0.8), WHITE)
    save(c, "minimize03")

    single = minus(rounded(7, 7, 18, 18, 1), rect(8.8, 10, 16.2, 16.2))
    back = minus(union(poly([(9.5, 6.5), (9.5, 5), (19.5, 5), (19.5, 15), (18, 15)], 1.6)), rect(-1, -1, -1, -1))
    front = minus(rounded(5.5, 9, 15.5, 19, 1), rect(7.1, 11.4, 13.9, 17.4))
    double = union(back, front)
    for base, glyph in (("magnify", single), ("maximum", double)):
        for suffix, bg in (("01", None), ("02", (255, 255, 255, 60)), ("03", (255, 255, 255, 100))):
            c = Canvas(25, 25)
            if bg:
                c.fill(rounded(1, 1, 24, 24, 3), bg)
            c.fill(glyph, WHITE)
            save(c, base + suffix)


# --- header extras

def header_extras():
    # Extra button: a pair of chevrons on a slim bar of the header.
    chev = union(poly([(6, 38), (10, 45), (6, 52)], 1.8), poly([(11, 38), (15, 45), (11, 52)], 1.8))
    c = Canvas(20, 90)
    c.fill(chev, WHITE)
    save(c, "xiangyou1")
    c = Canvas(20, 90)
    c.fill(rounded(1, 25, 19, 65, 4), GLOW)
    c.fill(chev, WHITE)
    save(c, "xiangyou2")

    # Magnifier inside the search field.
    c = Canvas(14, 14)
    c.fill(union(minus(circle(5.8, 5.8, 5.0), circle(5.8, 5.8, 3.4)), segment(9.2, 9.2, 12.8, 12.8, 2.2)),
           WHITE)
    save(c, "search")

    # Small arrow that opens the extended search.
    for name, colour in (("pull01", (255, 255, 255, 200)), ("pull02", WHITE)):
        c = Canvas(11, 6)
        c.fill(triangle((0.5, 0.5), (10.5, 0.5), (5.5, 5.8)), colour)
        save(c, name)

    # Feature list: three bars and a small arrow, on the search row.
    bars = union(*[rounded(12, y, 28, y + 2, 1) for y in (9, 14, 19)])
    down = triangle((31, 13), (37, 13), (34, 17))
    for name, bg in (("Featurelist01", DEEP), ("Featurelist02", (0x29, 0x4a, 0x86, 255))):
        c = Canvas(45, 30)
        c.fill(rounded(0, 0, 45, 30, 2), bg)
        c.fill(union(bars, down), WHITE)
        save(c, name)


# --- folder tree and mail list arrows

def arrows():
    c = Canvas(12, 12)
    c.fill(triangle((4, 2.5), (9, 6), (4, 9.5)), INK)
    save(c, "shou01")
    c = Canvas(12, 12)
    c.fill(triangle((2.5, 4), (9.5, 4), (6, 9)), INK)
    save(c, "kai01")
    c = Canvas(16, 16)
    c.fill(triangle((6, 4), (11, 8), (6, 12)), INK)
    save(c, "shouaccount01")
    c = Canvas(16, 16)
    c.fill(triangle((4, 6), (12, 6), (8, 11)), INK)
    save(c, "kaiaccount01")


# --- add-account button, 120 x 30: a plus beside a letter, no words

def add_account():
    plus = union(segment(44, 15, 54, 15, 2.2), segment(49, 10, 49, 20, 2.2))
    letter = envelope(60, 9, 17, 12, 1.6)
    for name, fill, ink in (("tianjia01", (255, 255, 255, 255), SLATE),
                            ("tianjia02", SLATE, WHITE)):
        c = Canvas(120, 30)
        c.fill(rounded(0.5, 0.5, 119.5, 29.5, 4), SLATE)
        c.fill(rounded(1.7, 1.7, 118.3, 28.3, 3), fill)
        c.fill(union(plus, letter), ink)
        save(c, name)


# --- page strip below the folder tree

def glyph_mail():
    return envelope(2.5, 3, 18, 12.5, 1.6)


def glyph_contact():
    head = minus(circle(11.5, 6.2, 3.8), circle(11.5, 6.2, 2.2))
    body = minus(arc(11.5, 17.5, 6.5, 1.6, 0, 180), rect(0, 17.6, 23, 18))
    return union(head, body, segment(5, 17, 18, 17, 1.6))


def glyph_calendar():
    frame = minus(rounded(4, 3.5, 19, 16.5, 1.5), rounded(5.6, 7, 17.4, 14.9, 0.6))
    rings = union(segment(8, 2, 8, 5, 1.6), segment(15, 2, 15, 5, 1.6))
    days = union(*[rect(x, y, x + 1.6, y + 1.4) for x in (7.3, 10.7, 14.1) for y in (8.6, 11.6)])
    return union(frame, rings, days)


def page_strip():
    c = Canvas(181, 56)
    c.fill(rounded(0, -10, 181, 56, 6), STRIP)
    c.fill(rect(0, 0, 181, 1), LINE)
    save(c, "leftbj1")

    c = Canvas(23, 18)
    c.fill(glyph_mail(), NAVY)
    save(c, "list02")
    for base, g in (("contact", glyph_contact()), ("rili", glyph_calendar())):
        c = Canvas(23, 18)
        c.fill(g, MUTED)
        save(c, base + "01")
        c = Canvas(23, 18)
        c.fill(g, NAVY)
        save(c, base + "02")


def write_qrc():
    lines = ['<!DOCTYPE RCC>', '<RCC version="1.0">', '  <qresource prefix="/Skin">']
    for name in sorted(written):
        lines.append('    <file alias="brelmond_%s.png">mailform/brelmond_%s.png</file>' % (name, name))
    lines += ['  </qresource>', '</RCC>', '']
    with open(os.path.join(ROOT, "mailform.qrc"), "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    logos()
    toolbar()
    window_buttons()
    header_extras()
    arrows()
    add_account()
    page_strip()
    write_qrc()

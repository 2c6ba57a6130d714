#!/usr/bin/env python3
"""Draws the images of the calendar page into resources/skin/calendar/ and
writes resources/skin/calendar.qrc: the new-appointment icon on the blue
header, the menu button among the window buttons, the month arrows of the
grid's title band and of the mini calendar, and the mail button of the page
strip in its unselected state.

The other window buttons, the logo and the page strip come from the mail
page's images (mailform.qrc)."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png import Canvas, circle, rect, rounded, segment, union, minus  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "skin")
OUT = os.path.join(ROOT, "calendar")
os.makedirs(OUT, exist_ok=True)

WHITE = (255, 255, 255, 255)
GLOW = (255, 255, 255, 38)         # hover plate on the header
NAVY = (0x2d, 0x51, 0x98, 255)
INK = (0x5a, 0x6b, 0x78, 255)      # arrows on light ground
SLATE = (0x6e, 0x8f, 0xa7, 255)
MUTED = (0x8a, 0x9b, 0xa8, 255)
PLATE = (0xe6, 0xed, 0xf3, 255)

written = []


def save(c, name):
    c.save(os.path.join(OUT, "brelmond_%s.png" % name))
    written.append(name)


def poly(points, width):
    parts = [segment(*points[i], *points[i + 1], width) for i in range(len(points) - 1)]
    parts += [circle(x, y, width / 2) for x, y in points]
    return union(*parts)


# --- new appointment, 37 x 29: a calendar sheet with a plus

def glyph_new():
    sheet = minus(rounded(7, 6, 28, 26, 2), rounded(9, 11, 26, 24, 0.8))
    rings = union(segment(12.5, 3.5, 12.5, 8, 2), segment(22.5, 3.5, 22.5, 8, 2))
    plus = union(segment(13, 17.5, 22, 17.5, 2), segment(17.5, 13, 17.5, 22, 2))
    return union(sheet, rings, plus)


def new_appointment():
    g = glyph_new()
    c = Canvas(37, 29)
    c.fill(g, WHITE)
    save(c, "xinjian01")
    c = Canvas(37, 29)
    c.fill(rounded(1, 0.5, 36, 28.5, 5), GLOW)
    c.fill(g, WHITE)
    save(c, "xinjian02")


# --- menu button, 25 x 25 like the other window buttons: three bars

def menu_button():
    bars = union(*[rounded(7, y, 18, y + 1.8, 0.9) for y in (8, 11.6, 15.2)])
    for suffix, bg in (("01", None), ("02", (255, 255, 255, 60)), ("03", (255, 255, 255, 100))):
        c = Canvas(25, 25)
        if bg:
            c.fill(rounded(1, 1, 24, 24, 3), bg)
        c.fill(bars, WHITE)
        save(c, "caidan" + suffix)


# --- month arrows

def chevron(cx, cy, size, width, left):
    d = -1 if left else 1
    return poly([(cx - d * size / 2, cy - size), (cx + d * size / 2, cy), (cx - d * size / 2, cy + size)], width)


def month_arrows():
    # Title band of the grid, 30 x 24: a plate with a chevron.
    for name, left in (("shangyue", True), ("xiayue", False)):
        g = chevron(15, 12, 4.5, 2, left)
        c = Canvas(30, 24)
        c.fill(rounded(0.5, 0.5, 29.5, 23.5, 3), (0xc3, 0xcd, 0xd4, 255))
        c.fill(rounded(1.5, 1.5, 28.5, 22.5, 2.2), WHITE)
        c.fill(g, INK)
        save(c, name + "01")
        c = Canvas(30, 24)
        c.fill(rounded(0.5, 0.5, 29.5, 23.5, 3), SLATE)
        c.fill(rounded(1.5, 1.5, 28.5, 22.5, 2.2), PLATE)
        c.fill(g, NAVY)
        save(c, name + "02")
    # Header of the mini calendar, 15 x 15: a bare chevron.
    for name, left in (("xiaoshang", True), ("xiaoxia", False)):
        g = chevron(7.5, 7.5, 3.6, 1.8, left)
        c = Canvas(15, 15)
        c.fill(g, INK)
        save(c, name + "01")
        c = Canvas(15, 15)
        c.fill(circle(7.5, 7.5, 7.2), (0x6e, 0x8f, 0xa7, 70))
        c.fill(g, NAVY)
        save(c, name + "02")


# --- the mail button of the page strip, not selected (list02 is drawn with
# the mail page)

def envelope(x, y, w, h, stroke):
    s2 = stroke / 2
    frame = minus(rounded(x, y, x + w, y + h, stroke),
                  rounded(x + stroke, y + stroke, x + w - stroke, y + h - stroke, stroke * 0.4))
    flap = poly([(x + stroke, y + stroke + s2), (x + w / 2, y + h * 0.58), (x + w - stroke, y + stroke + s2)],
                stroke)
    return union(frame, flap)


def page_strip():
    c = Canvas(23, 18)
    c.fill(envelope(2.5, 3, 18, 12.5, 1.6), MUTED)
    save(c, "list01")


def write_qrc():
    lines = ['<!DOCTYPE RCC>', '<RCC version="1.0">', '  <qresource prefix="/Skin">']
    for name in sorted(written):
        lines.append('    <file alias="brelmond_%s.png">calendar/brelmond_%s.png</file>' % (name, name))
    lines += ['  </qresource>', '</RCC>', '']
    with open(os.path.join(ROOT, "calendar.qrc"), "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    new_appointment()
    menu_button()
    month_arrows()
    page_strip()
    write_qrc()

#!/usr/bin/env python3
"""Draws the compose window's images into resources/skin/writemail/: the six
tool-button icons of its navy header (white, and light blue for the active
state), the add button of the recipient rows and the generic account icon
of the sender box (ICO)."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png import Canvas, circle, minus, rect, rounded, segment, union, save_ico  # noqa: E402

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "skin", "writemail")
os.makedirs(OUT, exist_ok=True)

WHITE = (255, 255, 255, 255)
ACTIVE = (0xa9, 0xc8, 0xff, 255)
NAVY = (0x2d, 0x51, 0x98, 255)
W, H = 22, 21


def out(name):
    return os.path.join(OUT, name)


def send(c, col):
    """A paper plane."""
    c.fill(union(segment(2, 4, 20, 10, 1.6), segment(20, 10, 7, 18, 1.6), segment(2, 4, 7, 11, 1.6),
                 segment(7, 11, 7, 18, 1.6), segment(7, 11, 20, 10, 1.4)), col)


def save(c, col):
    """A floppy disk."""
    body = minus(rounded(3, 2, 19, 19, 2), rect(4.6, 3.6, 17.4, 17.4))
    c.fill(body, col)
    c.fill(rect(7, 2, 15, 8), col)
    c.fill(rect(6.5, 12, 15.5, 19), col)


def attach(c, col):
    """A paper clip: an outer and an inner loop of one wire."""
    def arc(cx, cy, r, upper):
        ring = minus(circle(cx, cy, r + 0.8), circle(cx, cy, r - 0.8))
        return lambda x, y: ring(x, y) and ((y <= cy) if upper else (y >= cy))
    c.fill(union(arc(11, 6, 4, True), segment(7, 6, 7, 15, 1.6), arc(9.5, 15, 2.5, False),
                 segment(12, 15, 12, 7, 1.6), arc(10.5, 7, 1.5, True), segment(9, 7, 9, 13, 1.6),
                 segment(15, 6, 15, 14, 1.6)), col)


def picture(c, col):
    """A framed picture: hills and a sun."""
    c.fill(minus(rounded(2, 3, 20, 18, 1.5), rect(3.6, 4.6, 18.4, 16.4)), col)
    c.fill(circle(15, 8, 1.8), col)
    hill = lambda x, y: 3.6 <= x <= 18.4 and y <= 16.4 and y >= 16.4 - max(0, 7 - abs(x - 8) * 1.1)
    c.fill(hill, col)


def screenshot(c, col):
    """Crop marks around an area."""
    c.fill(union(segment(6, 2, 6, 16, 1.6), segment(6, 16, 20, 16, 1.6), segment(2, 6, 16, 6, 1.6),
                 segment(16, 6, 16, 20, 1.6)), col)


def paper(c, col):
    """A sheet with lines and a folded corner."""
    sheet = lambda x, y: 4 <= x <= 18 and 2 <= y <= 19 and not (x > 14 and y < 2 + (x - 14))
    c.fill(minus(sheet, lambda x, y: 5.6 <= x <= 16.4 and 3.6 <= y <= 17.4 and not (x > 12.4 and y < 3.6 + (x - 12.4))), col)
    for y in (8, 11, 14):
        c.fill(segment(7.5, y, 14.5, y, 1.2), col)
    c.fill(segment(14, 2.5, 17.5, 6, 1.2), col)


def tool_icons():
    for draw, normal, active in ((send, "brelmond_tck_send01.png", "brelmond_tck_send02.png"),
                                 (save, "brelmond_tck_bc2.png", "brelmond_tck_bc1.png"),
                                 (attach, "brelmond_tck_fujianBIG01.png", "brelmond_tck_fujianBIG02.png"),
                                 (picture, "brelmond_tck_tu01.png", "brelmond_tck_tu02.png"),
                                 (screenshot, "brelmond_tck_jietu01.png", "brelmond_tck_jietu02.png")):
        for name, col in ((normal, WHITE), (active, ACTIVE)):
            c = Canvas(W, H)
            draw(c, col)
            c.save(out(name))
    c = Canvas(W, H)
    paper(c, WHITE)
    c.save(out("brelmond_tck_writtingpaper01.png"))


def add_button():
    """24 x 24: a navy plus in a light ring, the recipient picker."""
    c = Canvas(24, 24)
    c.fill(circle(12, 12, 11), (0xe4, 0xea, 0xf4, 255))
    c.fill(minus(circle(12, 12, 11), circle(12, 12, 10)), (0xb8, 0xc6, 0xdc, 255))
    c.fill(union(segment(12, 6.5, 12, 17.5, 2.2), segment(6.5, 12, 17.5, 12, 2.2)), NAVY)
    c.save(out("brelmond_tck_jia01.png"))


def check_mark():
    """13 x 13: the header's checked box, white with a navy tick."""
    c = Canvas(13, 13)
    c.fill(rounded(0, 0, 13, 13, 2), WHITE)
    c.fill(union(segment(3, 6.5, 5.5, 9.2, 1.8), segment(5.5, 9.2, 10, 3.6, 1.8)), NAVY)
    c.save(out("brelmond_tck_checked.png"))


def account_icon():
    """The sender box's account icon, 16/24/32 px: a white envelope on a
    light-blue disc, readable on the navy box."""
    images = []
    for size in (16, 24, 32):
        s = size / 32.0
        c = Canvas(size, size)
        c.fill(circle(16 * s, 16 * s, 15.5 * s), (0x6f, 0x8e, 0xc8, 255))
        c.fill(rounded(7 * s, 10 * s, 25 * s, 23 * s, 1.6 * s), WHITE)
        c.fill(union(segment(8 * s, 11 * s, 16 * s, 17.5 * s, 1.6 * s), segment(24 * s, 11 * s, 16 * s, 17.5 * s, 1.6 * s)),
               (0x6f, 0x8e, 0xc8, 255))
        images.append(c)
    save_ico(images, out("brelmond_account_default.ico"))


if __name__ == "__main__":
    tool_icons()
    add_button()
    check_mark()
    account_icon()

#!/usr/bin/env python3
"""Draws the images of the main window, the tray icon and the new-mail
pop-up into resources/skin/window/: the window background, the pop-up panel,
the program logo shown in the pop-up, the warning mark of a system notice
and the tray icon (ICO)."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png import Canvas, circle, rect, rounded, segment, union, save_ico  # noqa: E402

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "skin", "window")
os.makedirs(OUT, exist_ok=True)

WHITE = (255, 255, 255, 255)
NAVY = (0x2d, 0x51, 0x98, 255)
LIGHT = (0xf4, 0xf6, 0xfa, 255)
EDGE = (0xc3, 0xcd, 0xdc, 255)
ORANGE = (0xf5, 0xa6, 0x23, 255)


def out(name):
    return os.path.join(OUT, name)


def envelope(c, x0, y0, x1, y1, line, body, flap):
    """An envelope: rounded body and a V-shaped flap."""
    c.fill(rounded(x0, y0, x1, y1, line), body)
    mx, my = (x0 + x1) / 2.0, y0 + (y1 - y0) * 0.55
    c.fill(union(segment(x0 + line, y0 + line, mx, my, line),
                 segment(x1 - line, y0 + line, mx, my, line)), flap)


def window_background():
    """Stretched whole over the window as a border image (no slices), so it
    is drawn at the window's design size: a light face inside a one-pixel
    frame with 5-pixel rounded corners, which stays thin at any size near
    the design. Only the corners need coverage sampling."""
    w, h, r = 1290, 680, 5.0
    c = Canvas(w, h, EDGE)
    inner = rounded(1, 1, w - 1, h - 1, r - 1)
    outer = rounded(0, 0, w, h, r)
    for y in range(h):
        row = c.px[y]
        near_y = y < r + 1 or y > h - r - 2
        for x in range(w):
            if near_y and (x < r + 1 or x > w - r - 2):
                continue
            if 1 <= x < w - 1 and 1 <= y < h - 1:
                row[x] = list(LIGHT)
    # corners: clear, then sample the frame and the face
    for (x0, y0) in ((0, 0), (w - 7, 0), (0, h - 7), (w - 7, h - 7)):
        for y in range(y0, y0 + 7):
            for x in range(x0, x0 + 7):
                c.px[y][x] = [0, 0, 0, 0]
                n_out = n_in = 0
                for sy in range(4):
                    for sx in range(4):
                        px, py = x + (sx + 0.5) / 4, y + (sy + 0.5) / 4
                        n_out += outer(px, py)
                        n_in += inner(px, py)
                c.blend(x, y, EDGE, n_out / 16.0)
                c.blend(x, y, LIGHT, n_in / 16.0)
    c.save(out("brelmond_bj.png"))


def popup_panel(with_tab=True, name="brelmond_tck_newmail-bj.png"):
    """324 x 90: white card with a navy accent bar on the left and, for the
    new-mail pop-up, a navy tab in the top-right corner under its white
    close button (the system notice has no close button, so no tab)."""
    c = Canvas(324, 90)
    c.fill(rounded(0, 0, 324, 90, 4), EDGE)
    c.fill(rounded(1, 1, 323, 89, 3.5), WHITE)
    c.fill(rounded(1, 1, 6, 89, 2), NAVY)
    if with_tab:
        tab = rounded(286, -6, 323, 31, 6)
        c.fill(lambda x, y: tab(x, y) and y >= 1 and x <= 323, NAVY)
    c.save(out(name))


def system_logo():
    """48 x 51: the program's mark, a navy tile with a white envelope."""
    c = Canvas(48, 51)
    c.fill(rounded(2, 4, 46, 48, 8), NAVY)
    envelope(c, 10, 15, 38, 37, 2.2, WHITE, NAVY)
    c.save(out("brelmond_systemLogo.png"))


def system_warning():
    """48 x 51: orange triangle with a white exclamation mark."""
    c = Canvas(48, 51)
    tri = union(segment(24, 8, 6, 42, 6), segment(6, 42, 42, 42, 6), segment(42, 42, 24, 8, 6))

    def inside(x, y):
        # the triangle's face between the rounded edges
        if y < 8 or y > 42:
            return False
        half = (y - 8) / 34.0 * 18
        return abs(x - 24) <= half
    c.fill(union(tri, inside), ORANGE)
    c.fill(rounded(21.8, 17, 26.2, 32, 2.2), WHITE)
    c.fill(circle(24, 37.5, 2.4), WHITE)
    c.save(out("syswarning.png"))


def tray_icon():
    """systemtray.ico, 16/24/32 px: white envelope on a navy disc, readable
    on light and dark panels."""
    images = []
    for size in (16, 24, 32):
        s = size / 32.0
        c = Canvas(size, size)
        c.fill(circle(16 * s, 16 * s, 15.5 * s), NAVY)
        envelope(c, 7 * s, 10 * s, 25 * s, 23 * s, 1.6 * s, WHITE, NAVY)
        images.append(c)
    save_ico(images, out("systemtray.ico"))


if __name__ == "__main__":
    window_background()
    popup_panel()
    popup_panel(False, "brelmond_tck_notice-bj.png")
    system_logo()
    system_warning()
    tray_icon()
    print("images written to", os.path.normpath(OUT))

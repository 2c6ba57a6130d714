#!/usr/bin/env python3
"""Draws the mail-list images (read state, star, attachment clip, lock
states and the coloured lock of locked mails) into
resources/skin/maillist/ and writes resources/skin/maillist.qrc.
Standard library only."""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png import Canvas, circle, minus, rect, rounded, segment, union, polygon  # noqa: E402

SKIN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "skin")
OUT = os.path.join(SKIN, "maillist")
os.makedirs(os.path.join(OUT, "lock"), exist_ok=True)

BLUE = (0x3a, 0x7b, 0xd5, 255)
GREY = (0xa8, 0xb0, 0xba, 255)
LIGHT = (0xd0, 0xd5, 0xdb, 255)
ORANGE = (0xf5, 0xa6, 0x23, 255)
GREEN = (0x3c, 0xa5, 0x5c, 255)
WHITE = (255, 255, 255, 255)
# The avatar colours, index 0-5, as the contact portraits use them.
AVATAR = [(0x4a, 0x90, 0xe2, 255), (0x50, 0xb8, 0x7a, 255), (0xf0, 0x9a, 0x3e, 255),
          (0xe0, 0x5a, 0x5a, 255), (0x9b, 0x6b, 0xd6, 255), (0x8a, 0x96, 0xa3, 255)]

written = []


def save(canvas, name):
    canvas.save(os.path.join(OUT, name))
    written.append(name)


def outline(points, width):
    return union(*[segment(*points[i], *points[(i + 1) % len(points)], width) for i in range(len(points))])


# --- read state, 14 x 14: closed envelope (unread), open one (read), header mark

def envelope(closed, colour):
    c = Canvas(14, 14)
    if closed:
        c.fill(rounded(1, 3, 13, 11.5, 1.2), colour)
        c.fill(union(segment(2, 4.2, 7, 8, 1.3), segment(12, 4.2, 7, 8, 1.3)), WHITE)
    else:
        c.fill(polygon([(1, 6), (7, 1.5), (13, 6), (13, 12.5), (1, 12.5)]), colour)
        c.fill(rounded(3, 3.5, 11, 9, 0.5), WHITE)
        c.fill(union(segment(1.5, 6.5, 7, 10.5, 1.3), segment(12.5, 6.5, 7, 10.5, 1.3)), colour)
    return c


save(envelope(True, BLUE), "brelmond_duzhuangtai01.png")
save(envelope(False, GREY), "brelmond_duzhuangtai02.png")
head = Canvas(14, 14)
head.fill(minus(rounded(1, 3, 13, 11.5, 1.2), rounded(2.2, 4.2, 11.8, 10.3, 0.4)), GREY)
head.fill(union(segment(2, 4.2, 7, 8, 1.1), segment(12, 4.2, 7, 8, 1.1)), GREY)
save(head, "brelmond_duzhuangtai03.png")


# --- star, 14 x 14: filled (starred), outline (not starred)

def star_points(cx, cy, r_out, r_in):
    pts = []
    for i in range(10):
        a = math.radians(-90 + 36 * i)
        r = r_out if i % 2 == 0 else r_in
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


pts = star_points(7, 7.4, 6.4, 2.7)
c = Canvas(14, 14)
c.fill(polygon(pts), ORANGE)
save(c, "brelmond_zhiding01.png")
c = Canvas(14, 14)
c.fill(outline(pts, 1.1), GREY)
save(c, "brelmond_zhiding02.png")

# --- attachment clip, 14 x 14


def clip():
    outer = union(minus(circle(7, 3.6, 2.6), circle(7, 3.6, 1.5)),
                  minus(circle(7, 10.4, 2.6), circle(7, 10.4, 1.5)))
    keep = lambda x, y: not (3.6 < y < 10.4)  # noqa: E731
    arcs = lambda x, y: outer(x, y) and keep(x, y)  # noqa: E731
    sides = union(rect(4.4, 3.6, 5.5, 10.4), rect(8.5, 3.6, 9.6, 10.4))
    inner = rect(6.5, 5, 7.5, 10.4)
    return union(arcs, sides, inner)


c = Canvas(14, 14)
rot = math.radians(35)


def rotated(f, cx=7, cy=7):
    cs, sn = math.cos(rot), math.sin(rot)

    def g(x, y):
        dx, dy = x - cx, y - cy
        return f(cx + dx * cs + dy * sn, cy - dx * sn + dy * cs)
    return g


c.fill(rotated(clip()), GREY)
save(c, "brelmond_fujian2.png")


# --- locks, 16 x 16

def padlock(colour, open_=False, keyhole=True, faint=False):
    c = Canvas(16, 16)
    body = rounded(2.5, 7, 13.5, 15, 1.5)
    if open_:
        shackle = union(minus(circle(10.8, 5.2, 3.6), circle(10.8, 5.2, 2.2)))
        shackle_cut = lambda x, y: shackle(x, y) and y < 5.2  # noqa: E731
        legs = union(rect(12.6, 5.2, 14.4, 7.5))
        c.fill(union(shackle_cut, legs), colour)
    else:
        ring = minus(circle(8, 5.6, 3.9), circle(8, 5.6, 2.5))
        top = lambda x, y: ring(x, y) and y < 5.6  # noqa: E731
        legs = union(rect(4.1, 5.6, 5.5, 7.5), rect(10.5, 5.6, 11.9, 7.5))
        c.fill(union(top, legs), colour)
    if faint:
        c.fill(minus(body, rounded(3.6, 8.1, 12.4, 13.9, 0.8)), colour)
    else:
        c.fill(body, colour)
        if keyhole:
            c.fill(union(circle(8, 10.4, 1.3), rect(7.4, 10.4, 8.6, 13)), WHITE)
    return c


save(padlock(GREY), "brelmond_suo_password.png")
save(padlock(GREEN, open_=True), "brelmond_suo_decrypt.png")
save(padlock(LIGHT, faint=True), "brelmond_suo_normal.png")
for i, colour in enumerate(AVATAR):
    c = padlock(colour)
    c.save(os.path.join(OUT, "lock", "pc_suo%d.png" % i))
    written.append("lock/pc_suo%d.png" % i)

with open(os.path.join(SKIN, "maillist.qrc"), "w") as f:
    f.write('<!DOCTYPE RCC>\n<RCC version="1.0">\n  <qresource prefix="/Skin">\n')
    for name in written:
        f.write('    <file alias="%s">maillist/%s</file>\n' % (name, name))
    f.write("  </qresource>\n</RCC>\n")
print("%d images written to %s" % (len(written), os.path.normpath(OUT)))

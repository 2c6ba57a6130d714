#!/usr/bin/env python3
"""Draws the images of the contacts page and the new-contact dialog into
resources/skin/contacts/ and writes resources/skin/contacts.qrc: the six
portrait discs behind a contact's initials (lock/pc_touxiang0..5; the
first is pale, for dark initials), the New contact tool button (normal and
active) and the mail button of the page strip as it looks on the other
pages, and the new-contact dialog's close cross while it waits for the
server (dimmed). The strip's contact and calendar buttons and the other toolbar
glyphs come from draw_mailform_icons.py. Standard library only."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png import Canvas, circle, minus, rounded, segment, union  # noqa: E402
from draw_mailform_icons import GLOW, MUTED, WHITE, arc, glyph_mail  # noqa: E402

SKIN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "skin")
OUT = os.path.join(SKIN, "contacts")
os.makedirs(OUT, exist_ok=True)

# Disc colours by the portrait's colour index; index 0 carries #204dac text.
PORTRAITS = [
    (0xd9, 0xe4, 0xf5, 255),
    (0x4f, 0x86, 0xd9, 255),
    (0x3f, 0xa6, 0x86, 255),
    (0xe0, 0x8e, 0x4a, 255),
    (0x8e, 0x74, 0xc9, 255),
    (0xd4, 0x62, 0x6a, 255),
]

written = []   # (alias, file below contacts/)


def save(c, alias):
    name = alias.replace("/", "_")
    c.save(os.path.join(OUT, name))
    written.append((alias, name))


def portraits(size=110):
    # Drawn large: the buttons scale it down (border-image) to 55 or 60.
    r = size / 2.0
    for index, colour in enumerate(PORTRAITS):
        c = Canvas(size, size)
        c.fill(circle(r, r, r - 1), colour)
        if index == 0:
            ring = minus(circle(r, r, r - 1), circle(r, r, r - 3))
            c.fill(ring, (0xb7, 0xc8, 0xe6, 255))
        save(c, "lock/pc_touxiang%d.png" % index)


def glyph_new_contact():
    head = minus(circle(15, 9.5, 5.2), circle(15, 9.5, 3.2))
    body = arc(15, 25, 9, 2.1, 0, 180)
    base = segment(6, 25, 24, 25, 2.1)
    plus = union(segment(25, 13, 33, 13, 2.2), segment(29, 9, 29, 17, 2.2))
    return union(head, body, base, plus)


def toolbar():
    g = glyph_new_contact()
    c = Canvas(37, 29)
    c.fill(g, WHITE)
    save(c, "brelmond_newcontact01.png")
    c = Canvas(37, 29)
    c.fill(rounded(1, 0.5, 36, 28.5, 5), GLOW)
    c.fill(g, WHITE)
    save(c, "brelmond_newcontact02.png")


def page_strip():
    c = Canvas(23, 18)
    c.fill(glyph_mail(), MUTED)
    save(c, "brelmond_list01.png")


def dimmed_close():
    cross = union(segment(8, 8, 17, 17, 1.8), segment(17, 8, 8, 17, 1.8))
    c = Canvas(25, 25)
    c.fill(cross, (255, 255, 255, 110))
    save(c, "brelmond_close_off.png")


def write_qrc():
    lines = ['<!DOCTYPE RCC>', '<RCC version="1.0">', '  <qresource prefix="/Skin">']
    for alias, name in sorted(written):
        lines.append('    <file alias="%s">contacts/%s</file>' % (alias, name))
    lines += ['  </qresource>', '</RCC>', '']
    with open(os.path.join(SKIN, "contacts.qrc"), "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    portraits()
    toolbar()
    page_strip()
    dimmed_close()
    write_qrc()

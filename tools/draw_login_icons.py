#!/usr/bin/env python3
"""Draws the images of the sign-in wizard and the provider walkthroughs into
resources/skin/login/ and writes resources/skin/login.qrc: the wizard's
side picture (the same for every language), the field icons, the waiting animation, the check-box and drop-down marks,
the navigation arrows, and the walkthrough pictures. A walkthrough picture
is a generic mock-up of a web-mail settings page (side menu, a settings
list with switches, a code box) with the step's control ringed and pointed
at; the number of dots in the corner badge is the step's number."""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png import Canvas, circle, rounded, segment, union  # noqa: E402
from draw_dialog_icons import polygon, save_gif  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "skin")
OUT = os.path.join(ROOT, "login")
os.makedirs(OUT, exist_ok=True)

WHITE = (255, 255, 255, 255)
NAVY = (0x2d, 0x51, 0x98, 255)
BLUE = (0x64, 0x8b, 0xd9, 255)
DEEP = (0x1e, 0x6a, 0xd1, 255)
LIGHT = (0xe8, 0xee, 0xf8, 255)
PALE = (0xf4, 0xf6, 0xfa, 255)
GREY = (0xc9, 0xcf, 0xd9, 255)
DARK = (0x8a, 0x93, 0xa3, 255)
GREEN = (0x43, 0xb0, 0x5c, 255)
ORANGE = (0xf5, 0x8a, 0x23, 255)

written = []


def save(c, name):
    c.save(os.path.join(OUT, name))
    written.append(name)


def box(c, x0, y0, x1, y1, rgba):
    """Axis-aligned rectangle without supersampling (fast for big areas)."""
    for y in range(max(0, int(y0)), min(c.h, int(y1))):
        for x in range(max(0, int(x0)), min(c.w, int(x1))):
            c.blend(x, y, rgba)


def shape(c, inside, rgba, x0, y0, x1, y1, ss=3):
    """Supersampled fill limited to a bounding box."""
    for y in range(max(0, int(x0 * 0 + y0)), min(c.h, int(y1) + 1)):
        for x in range(max(0, int(x0)), min(c.w, int(x1) + 1)):
            n = 0
            for sy in range(ss):
                for sx in range(ss):
                    if inside(x + (sx + 0.5) / ss, y + (sy + 0.5) / ss):
                        n += 1
            if n:
                c.blend(x, y, rgba, n / (ss * ss))


def ring(x0, y0, x1, y1, r, width):
    outer = rounded(x0, y0, x1, y1, r)
    inner = rounded(x0 + width, y0 + width, x1 - width, y1 - width, max(0, r - width))
    return lambda x, y: outer(x, y) and not inner(x, y)


def text_bar(c, x, y, length, rgba=GREY, h=6):
    """Stands for a line of text."""
    shape(c, rounded(x, y, x + length, y + h, h / 2), rgba, x, y, x + length, y + h)


def switch(c, x, y, on):
    shape(c, rounded(x, y, x + 30, y + 16, 8), GREEN if on else GREY, x, y, x + 30, y + 16)
    cx = x + 22 if on else x + 8
    shape(c, circle(cx, y + 8, 6), WHITE, cx - 7, y + 1, cx + 7, y + 15)


def pointer(c, x, y):
    """An arrow whose tip is at (x, y), coming from the lower right."""
    head = polygon([(x, y), (x + 16, y + 6), (x + 6, y + 16)])
    shape(c, head, ORANGE, x, y, x + 17, y + 17)
    shape(c, segment(x + 9, y + 9, x + 30, y + 30, 4), ORANGE, x + 5, y + 5, x + 33, y + 33)


def badge(c, step):
    # Bottom of the side menu, away from the provider's bar.
    y = 250
    shape(c, rounded(8, y, 22 + 10 * step, y + 18, 9), ORANGE, 8, y, 23 + 10 * step, y + 18)
    for i in range(step):
        cx = 17 + 10 * i
        shape(c, circle(cx, y + 9, 3), WHITE, cx - 4, y + 5, cx + 4, y + 13)


def settings_page(step, menu_pick, rows, ring_box, code_box=False, shield=False):
    """rows: list of (switch on?) for the settings list; ring_box: the
    control of this step, ringed and pointed at."""
    W, H = 455, 281
    c = Canvas(W, H, PALE)
    box(c, 0, 0, W, 30, NAVY)                     # the provider's top bar
    text_bar(c, 40, 12, 60, (0xb8, 0xc8, 0xea, 255))
    shape(c, circle(20, 15, 8), WHITE, 11, 6, 29, 24)
    box(c, 0, 30, 110, H, WHITE)                  # side menu
    for i in range(6):
        y = 44 + 30 * i
        if i == menu_pick:
            box(c, 0, y - 8, 110, y + 14, LIGHT)
            box(c, 0, y - 8, 3, y + 14, BLUE)
        text_bar(c, 16, y, 60 + (i * 7) % 20, BLUE if i == menu_pick else GREY)
    box(c, 122, 42, W - 12, H - 12, WHITE)        # content card
    text_bar(c, 136, 54, 110, DARK, 8)
    for i, on in enumerate(rows):
        y = 82 + 34 * i
        text_bar(c, 136, y + 5, 120 + (i * 23) % 60)
        if on is not None:
            switch(c, W - 62, y, on)
        box(c, 136, y + 24, W - 24, y + 25, (0xee, 0xf0, 0xf4, 255))
    if code_box:
        y = 82 + 34 * len(rows) + 6
        shape(c, rounded(136, y, 330, y + 30, 4), LIGHT, 136, y, 330, y + 30)
        for i in range(6):
            cx = 156 + 28 * i
            shape(c, circle(cx, y + 15, 5), NAVY, cx - 6, y + 9, cx + 6, y + 21)
        shape(c, rounded(340, y, W - 24, y + 30, 4), DEEP, 340, y, W - 24, y + 30)
        text_bar(c, 356, y + 12, W - 24 - 372, WHITE)
    if shield:
        sx, sy = 150, 84
        s = polygon([(sx, sy), (sx + 22, sy + 6), (sx + 20, sy + 28), (sx + 11, sy + 36), (sx + 2, sy + 28), (sx - 0, sy + 6)])
        shape(c, s, GREEN, sx - 2, sy, sx + 24, sy + 37)
    x0, y0, x1, y1 = ring_box
    shape(c, ring(x0, y0, x1, y1, 6, 2.5), ORANGE, x0, y0, x1, y1)
    pointer(c, x1 - 4, y1 - 2)
    badge(c, step)
    return c


def row_box(i, W=455):
    y = 82 + 34 * i
    return (W - 70, y - 6, W - 24, y + 22)


def menu_box(i):
    y = 44 + 30 * i
    return (4, y - 10, 106, y + 16)


def code_ring(nrows, W=455):
    y = 82 + 34 * nrows + 6
    return (130, y - 5, W - 18, y + 35)


def walkthroughs():
    # QQ, switching IMAP on: settings menu, the account tab, the switch, the
    # confirmation, and the switched-on state.
    qq1 = [
        settings_page(1, 0, [None, None, None], menu_box(4)),
        settings_page(2, 4, [None, False, False], (130, 44, 260, 66)),
        settings_page(3, 4, [False, False, False], row_box(1)),
        settings_page(4, 4, [False, True, False], code_ring(3), code_box=True),
        settings_page(5, 4, [True, True, False], row_box(0)),
    ]
    for i, c in enumerate(qq1, 1):
        save(c, "tavix_dl_tsh_qq1_%d.png" % i)
    # QQ, the lock of the security centre: the centre, its lock, off.
    qq2 = [
        settings_page(1, 5, [None, None], menu_box(5), shield=True),
        settings_page(2, 5, [True, True], row_box(1), shield=True),
        settings_page(3, 5, [True, False], row_box(1), shield=True),
    ]
    for i, c in enumerate(qq2, 1):
        save(c, "tavix_dl_tsh_qq2_%d.png" % i)
    # NetEase: settings, the protocol page, IMAP on, the code request,
    # the code, and signing in with it.
    ne = [
        settings_page(1, 0, [None, None, None], menu_box(3)),
        settings_page(2, 3, [False, False, False], (130, 44, 260, 66)),
        settings_page(3, 3, [False, False, False], row_box(0)),
        settings_page(4, 3, [True, False, False], row_box(2)),
        settings_page(5, 3, [True, False, True], code_ring(3), code_box=True),
        settings_page(6, 3, [True, False, True], (130, 48, 300, 72)),
    ]
    for i, c in enumerate(ne, 1):
        save(c, "tavix_dl_tsh_1631_%d.png" % i)


def side_picture():
    """The wizard's left picture: an envelope on a blue field and, under it,
    a padlock (the mail travels encrypted). No caption marks: shapes that
    stand for text read as missing glyphs."""
    W, H = 208, 375
    c = Canvas(W, H, (0, 0, 0, 0))
    shape(c, rounded(4, 0, W, H, 5), NAVY, 0, 0, W, H, ss=2)
    for i in range(6):
        r = 40 + 26 * i
        a = 40 - 6 * i
        shape(c, lambda x, y, r=r: (x - 30) ** 2 + (y - 320) ** 2 < r * r, (255, 255, 255, a), 0, max(0, 320 - r), min(W, 30 + r), H, ss=1)
    env = rounded(44, 110, 164, 190, 8)
    shape(c, env, WHITE, 44, 110, 164, 190)
    shape(c, polygon([(48, 114), (160, 114), (104, 158)]), LIGHT, 44, 110, 164, 160)
    shape(c, segment(48, 114, 104, 158, 3), BLUE, 44, 110, 110, 162)
    shape(c, segment(160, 114, 104, 158, 3), BLUE, 100, 110, 164, 162)
    shape(c, circle(150, 116, 14), ORANGE, 134, 100, 166, 132)
    shape(c, segment(143, 116, 149, 122, 3), WHITE, 140, 112, 152, 126)
    shape(c, segment(149, 122, 158, 110, 3), WHITE, 146, 106, 162, 126)
    # The padlock: a shackle (the upper half of a ring) over a body with a
    # keyhole cut out of it.
    shackle = lambda x, y: 8 ** 2 <= (x - 104) ** 2 + (y - 226) ** 2 <= 12 ** 2 and y <= 228
    shape(c, union(shackle, segment(92, 226, 92, 232, 4), segment(116, 226, 116, 232, 4)), (0xb8, 0xc8, 0xea, 255),
          88, 210, 120, 234)
    keyhole = union(circle(104, 241, 3.5), segment(104, 241, 104, 249, 3))
    shape(c, lambda x, y: rounded(86, 230, 122, 258, 4)(x, y) and not keyhole(x, y), WHITE, 86, 230, 122, 258)
    return c


def field_icon(kind):
    c = Canvas(18, 18)
    if kind == "mail":
        shape(c, ring(1, 4, 17, 15, 2, 1.6), DARK, 0, 3, 18, 16)
        shape(c, segment(2, 5, 9, 10.5, 1.5), DARK, 1, 4, 11, 12)
        shape(c, segment(16, 5, 9, 10.5, 1.5), DARK, 7, 4, 17, 12)
    else:
        shape(c, ring(3, 8, 15, 17, 2, 1.6), DARK, 2, 7, 16, 18)
        shape(c, lambda x, y: 2.6 ** 2 <= (x - 9) ** 2 + (y - 8) ** 2 <= 4.2 ** 2 and y < 8.5, DARK, 3, 2, 15, 9)
        shape(c, circle(9, 12.5, 1.5), DARK, 6, 10, 12, 15)
    return c


def loading_frames():
    """Eight dots in a circle; the bright one goes round."""
    frames = []
    for i in range(8):
        c = Canvas(30, 30, WHITE)
        for k in range(8):
            a = 2 * math.pi * k / 8
            cx, cy = 15 + 10 * math.cos(a), 15 + 10 * math.sin(a)
            age = (i - k) % 8
            col = tuple(int(v + (255 - v) * age / 8) for v in DEEP[:3]) + (255,)
            shape(c, circle(cx, cy, 2.6), col, cx - 3, cy - 3, cx + 3, cy + 3)
        frames.append(c)
    return frames


def check_box(state):
    c = Canvas(20, 25)
    border = BLUE if state != 0 else GREY
    shape(c, ring(3, 6, 17, 20, 2, 1.3), border, 2, 5, 18, 21)
    if state == 2:
        shape(c, rounded(3, 6, 17, 20, 2), BLUE, 2, 5, 18, 21)
        shape(c, union(segment(6, 13, 9, 16.5, 2), segment(9, 16.5, 14.5, 9.5, 2)), WHITE, 4, 8, 16, 19)
    return c


def drop_arrow():
    c = Canvas(12, 8)
    shape(c, polygon([(1, 1), (11, 1), (6, 7)]), DARK, 0, 0, 12, 8)
    return c


def nav_arrow(forward, hover):
    c = Canvas(35, 35)
    col = BLUE if not hover else NAVY
    shape(c, circle(17.5, 17.5, 16), col if hover else WHITE, 0, 0, 35, 35)
    shape(c, ring(1.5, 1.5, 33.5, 33.5, 16, 1.5), col, 0, 0, 35, 35)
    fg = WHITE if hover else col
    if forward:
        arrow = union(segment(14, 10, 22, 17.5, 2.6), segment(22, 17.5, 14, 25, 2.6))
    else:
        arrow = union(segment(21, 10, 13, 17.5, 2.6), segment(13, 17.5, 21, 25, 2.6))
    shape(c, arrow, fg, 8, 6, 27, 29)
    return c


if __name__ == "__main__":
    # One picture for every language: it holds no words.
    save(side_picture(), "login.png")
    save(side_picture(), "login_EN.png")
    save(field_icon("mail"), "loginEmail.png")
    save(field_icon("password"), "loginPassword.png")
    save_gif(loading_frames(), os.path.join(OUT, "loadingLogin.gif"))
    written.append("loadingLogin.gif")
    for i in range(3):
        save(check_box(i), "brelmond_szh_xk0%d.png" % (i + 1))
    save(drop_arrow(), "brelmond_drop01.png")
    save(nav_arrow(False, False), "tavix_dl_tsh_shang1.png")
    save(nav_arrow(False, True), "tavix_dl_tsh_shang1_2.png")
    save(nav_arrow(True, False), "tavix_dl_tsh_next1.png")
    save(nav_arrow(True, True), "tavix_dl_tsh_next1_2.png")
    walkthroughs()
    # Names below login/ keep their folder in the resource path; the
    # wizard's own images sit at the top of the skin.
    nested = {n for n in written if n.startswith("tavix_dl_tsh_")}
    with open(os.path.join(ROOT, "login.qrc"), "w") as f:
        f.write('<!DOCTYPE RCC>\n<RCC version="1.0">\n  <qresource prefix="/Skin">\n')
        for name in sorted(written):
            alias = ("login/" + name) if name in nested else name
            f.write('    <file alias="%s">login/%s</file>\n' % (alias, name))
        f.write("  </qresource>\n</RCC>\n")

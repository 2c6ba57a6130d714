#!/usr/bin/env python3
"""Draws the attachment-type icons (resources/skin/attach/) and the
known-sender badges (resources/skin/officialAccounts/) and writes
resources/skin/utils.qrc listing them. Standard library only."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png import Canvas, circle, rounded  # noqa: E402

SKIN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "skin")
SIZE = 48
SS = 4

# --- a small stroke font on a 4 x 6 grid (x right, y down)
GLYPHS = {
    "A": [[(0, 6), (2, 0), (4, 6)], [(0.7, 4), (3.3, 4)]],
    "B": [[(0, 0), (0, 6), (3, 6), (4, 5), (4, 4), (3, 3), (0, 3)], [(0, 0), (3, 0), (4, 1), (4, 2), (3, 3)]],
    "C": [[(4, 1), (3, 0), (1, 0), (0, 1), (0, 5), (1, 6), (3, 6), (4, 5)]],
    "D": [[(0, 0), (0, 6), (2, 6), (4, 4), (4, 2), (2, 0), (0, 0)]],
    "E": [[(4, 0), (0, 0), (0, 6), (4, 6)], [(0, 3), (3, 3)]],
    "F": [[(4, 0), (0, 0), (0, 6)], [(0, 3), (3, 3)]],
    "G": [[(4, 1), (3, 0), (1, 0), (0, 1), (0, 5), (1, 6), (3, 6), (4, 5), (4, 3), (2, 3)]],
    "H": [[(0, 0), (0, 6)], [(4, 0), (4, 6)], [(0, 3), (4, 3)]],
    "I": [[(1, 0), (3, 0)], [(2, 0), (2, 6)], [(1, 6), (3, 6)]],
    "J": [[(4, 0), (4, 5), (3, 6), (1, 6), (0, 5)]],
    "K": [[(0, 0), (0, 6)], [(4, 0), (0, 4)], [(1.4, 2.9), (4, 6)]],
    "L": [[(0, 0), (0, 6), (4, 6)]],
    "M": [[(0, 6), (0, 0), (2, 3.5), (4, 0), (4, 6)]],
    "N": [[(0, 6), (0, 0), (4, 6), (4, 0)]],
    "O": [[(1, 0), (3, 0), (4, 1), (4, 5), (3, 6), (1, 6), (0, 5), (0, 1), (1, 0)]],
    "P": [[(0, 6), (0, 0), (3, 0), (4, 1), (4, 2), (3, 3), (0, 3)]],
    "Q": [[(1, 0), (3, 0), (4, 1), (4, 5), (3, 6), (1, 6), (0, 5), (0, 1), (1, 0)], [(2.5, 4.5), (4, 6.2)]],
    "R": [[(0, 6), (0, 0), (3, 0), (4, 1), (4, 2), (3, 3), (0, 3)], [(2, 3), (4, 6)]],
    "S": [[(4, 1), (3, 0), (1, 0), (0, 1), (0, 2), (1, 3), (3, 3), (4, 4), (4, 5), (3, 6), (1, 6), (0, 5)]],
    "T": [[(0, 0), (4, 0)], [(2, 0), (2, 6)]],
    "U": [[(0, 0), (0, 5), (1, 6), (3, 6), (4, 5), (4, 0)]],
    "V": [[(0, 0), (2, 6), (4, 0)]],
    "W": [[(0, 0), (1, 6), (2, 2.5), (3, 6), (4, 0)]],
    "X": [[(0, 0), (4, 6)], [(4, 0), (0, 6)]],
    "Y": [[(0, 0), (2, 3), (4, 0)], [(2, 3), (2, 6)]],
    "Z": [[(0, 0), (4, 0), (0, 6), (4, 6)]],
    "0": [[(1, 0), (3, 0), (4, 1), (4, 5), (3, 6), (1, 6), (0, 5), (0, 1), (1, 0)]],
    "1": [[(1, 1), (2, 0), (2, 6)], [(1, 6), (3, 6)]],
    "2": [[(0, 1), (1, 0), (3, 0), (4, 1), (4, 2), (0, 6), (4, 6)]],
    "3": [[(0, 1), (1, 0), (3, 0), (4, 1), (4, 2), (3, 3), (2, 3)],
          [(3, 3), (4, 4), (4, 5), (3, 6), (1, 6), (0, 5)]],
    "4": [[(3, 6), (3, 0), (0, 4), (4, 4)]],
    "5": [[(4, 0), (0, 0), (0, 3), (3, 3), (4, 4), (4, 5), (3, 6), (0, 6)]],
    "6": [[(3, 0), (1, 0), (0, 1), (0, 5), (1, 6), (3, 6), (4, 5), (4, 4), (3, 3), (0, 3)]],
    "7": [[(0, 0), (4, 0), (1, 6)]],
    "8": [[(1, 0), (3, 0), (4, 1), (4, 2), (3, 3), (1, 3), (0, 4), (0, 5), (1, 6), (3, 6), (4, 5), (4, 4),
           (3, 3)], [(1, 3), (0, 2), (0, 1), (1, 0)]],
    "9": [[(4, 3), (1, 3), (0, 2), (0, 1), (1, 0), (3, 0), (4, 1), (4, 5), (3, 6), (1, 6)]],
}


class Mask:
    """Supersampled coverage of one colour, filled shape by shape within
    bounding boxes (a union), then blended onto a canvas."""

    def __init__(self):
        self.n = SIZE * SS
        self.bits = bytearray(self.n * self.n)

    def add(self, inside, box=(0, 0, SIZE, SIZE)):
        x0, y0, x1, y1 = box
        sx0, sy0 = max(0, int(x0 * SS) - 1), max(0, int(y0 * SS) - 1)
        sx1, sy1 = min(self.n, int(x1 * SS) + 2), min(self.n, int(y1 * SS) + 2)
        for sy in range(sy0, sy1):
            y = (sy + 0.5) / SS
            row = sy * self.n
            for sx in range(sx0, sx1):
                if not self.bits[row + sx] and inside((sx + 0.5) / SS, y):
                    self.bits[row + sx] = 1

    def paint(self, canvas, rgba):
        for py in range(SIZE):
            for px in range(SIZE):
                cover = 0
                for dy in range(SS):
                    row = (py * SS + dy) * self.n + px * SS
                    cover += sum(self.bits[row:row + SS])
                if cover:
                    canvas.blend(px, py, rgba, cover / (SS * SS))


def stroke(mask, x0, y0, x1, y1, width):
    dx, dy = x1 - x0, y1 - y0
    ll = dx * dx + dy * dy or 1e-9
    r2 = (width / 2) ** 2

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / ll))
        px, py = x0 + t * dx - x, y0 + t * dy - y
        return px * px + py * py <= r2
    h = width / 2 + 0.5
    mask.add(inside, (min(x0, x1) - h, min(y0, y1) - h, max(x0, x1) + h, max(y0, y1) + h))


def text(mask, label, cx, cy, max_w, max_h, weight=0.9):
    """Centres label in a max_w x max_h box; glyph units are scaled to fit."""
    gap = 1.6
    units_w = len(label) * 4 + (len(label) - 1) * gap
    unit = min(max_w / (units_w + weight), max_h / (6 + weight))
    width = weight * unit
    left = cx - units_w * unit / 2
    top = cy - 6 * unit / 2
    for i, ch in enumerate(label):
        ox = left + i * (4 + gap) * unit
        for line in GLYPHS[ch]:
            for (ax, ay), (bx, by) in zip(line, line[1:]):
                stroke(mask, ox + ax * unit, top + ay * unit, ox + bx * unit, top + by * unit, width)


def polygon(points):
    def inside(x, y):
        c = False
        n = len(points)
        for i in range(n):
            (xa, ya), (xb, yb) = points[i], points[(i + 1) % n]
            if (ya > y) != (yb > y) and x < (xb - xa) * (y - ya) / (yb - ya) + xa:
                c = not c
        return c
    return inside


def hexrgb(h, a=255):
    h = h.lstrip("#")
    return (int(h[0:2], 16), int(h[2:4], 16), int(h[4:6], 16), a)


def shape(canvas, inside, rgba, box=(0, 0, SIZE, SIZE)):
    m = Mask()
    m.add(inside, box)
    m.paint(canvas, rgba)


WHITE = (255, 255, 255, 255)

# --- attachment icons: a page with a folded corner and a coloured label
ATTACH = {
    "pdf": ("PDF", "#d93a2b"), "doc": ("DOC", "#2b63c4"), "docx": ("DOCX", "#2b63c4"),
    "xls": ("XLS", "#1f8a4c"), "xlsx": ("XLSX", "#1f8a4c"), "ppt": ("PPT", "#e0652b"),
    "pptx": ("PPTX", "#e0652b"), "txt": ("TXT", "#6b7785"), "rar": ("RAR", "#8a4fb3"),
    "psd": ("PSD", "#1d5fa8"), "mp3": ("MP3", "#d6357a"), "html": ("HTML", "#e08a1e"),
}


def page(canvas):
    x0, y0, x1, y1, fold = 9.0, 3.0, 39.0, 45.0, 10.0
    outline = [(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)]
    inner = [(x0 + 1.3, y0 + 1.3), (x1 - fold - 0.5, y0 + 1.3), (x1 - 1.3, y0 + fold + 0.5),
             (x1 - 1.3, y1 - 1.3), (x0 + 1.3, y1 - 1.3)]
    shape(canvas, polygon(outline), hexrgb("#b9c0c9"), (x0, y0, x1, y1))
    shape(canvas, polygon(inner), WHITE, (x0, y0, x1, y1))
    shape(canvas, polygon([(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)]), hexrgb("#dde2e8"),
          (x1 - fold, y0, x1, y0 + fold))
    return x0, y0, x1, y1


def attach_icon(path, label=None, colour=None, picture=False):
    c = Canvas(SIZE, SIZE)
    x0, y0, x1, y1 = page(c)
    grey = hexrgb("#c9d0d8")
    if picture:
        shape(c, rounded(13, 19, 35, 38, 2), hexrgb("#5aa6e8"), (13, 19, 35, 38))
        shape(c, polygon([(13, 38), (21, 27), (27, 34), (30, 30), (35, 37), (35, 38)]), hexrgb("#3a9a5b"),
              (13, 26, 35, 38))
        shape(c, circle(29.5, 24, 2.8), hexrgb("#ffd54a"), (26, 21, 33, 27))
    elif label:
        for y in (10.5, 14.5):
            shape(c, rounded(14, y, 27, y + 1.6, 0.8), grey, (14, y, 27, y + 2))
        shape(c, rounded(4, 23, 44, 38, 3), hexrgb(colour), (4, 23, 44, 38))
        m = Mask()
        text(m, label, 24, 30.5, 34, 9)
        m.paint(c, WHITE)
        for y in (40.5,):
            shape(c, rounded(14, y, 34, y + 1.6, 0.8), grey, (14, y, 34, y + 2))
    else:
        for y in (12, 18, 24, 30, 36):
            shape(c, rounded(14, y, 34 if y < 36 else 26, y + 1.8, 0.9), grey, (14, y, 34, y + 2))
    c.save(path)


# --- known-sender badges: a coloured disc with white initials
OFFICIAL = {
    "icbc": ("ICBC", "#c7000b"), "ccb": ("CCB", "#0066b3"), "boc": ("BOC", "#b4001e"),
    "abc": ("ABC", "#009a7a"), "bocom": ("BCM", "#1d3f8f"), "cmb": ("CMB", "#c8102e"),
    "spdb": ("SPDB", "#1a4a9c"), "cib": ("CIB", "#0b3d91"), "citic": ("CITIC", "#d71920"),
    "ceb": ("CEB", "#6a1b9a"), "cmbc": ("CMBC", "#00897b"), "pingan": ("PA", "#f26b21"),
    "psbc": ("PSBC", "#007a3d"), "hxb": ("HXB", "#d32f2f"), "cgb": ("CGB", "#b71c1c"),
    "bob": ("BOB", "#e53935"), "hsbc": ("HSBC", "#db0011"), "citi": ("CITI", "#056dae"),
    "paypal": ("PP", "#003087"), "amex": ("AMEX", "#2e77bb"), "visa": ("VISA", "#1a1f71"),
    "mastercard": ("MC", "#eb001b"), "unionpay": ("UP", "#00508e"), "alipay": ("ALI", "#1677ff"),
    "taobao": ("TB", "#ff5000"), "tmall": ("TM", "#e1251b"), "jd": ("JD", "#c91623"),
    "dangdang": ("DD", "#ff2832"), "amazon": ("AMZ", "#ff9900"), "suning": ("SN", "#ffaa00"),
    "vip": ("VIP", "#f10180"), "ebay": ("EBAY", "#0064d2"), "apple": ("A", "#555555"),
    "microsoft": ("MS", "#0078d4"), "google": ("G", "#4285f4"), "github": ("GH", "#24292e"),
    "linkedin": ("IN", "#0a66c2"), "facebook": ("F", "#1877f2"), "twitter": ("T", "#1da1f2"),
    "dropbox": ("DB", "#0061ff"), "ctrip": ("CT", "#2577e3"), "railway12306": ("12306", "#1f5fa8"),
    "weibo": ("WB", "#e6162d"), "booking": ("B", "#003580"), "airbnb": ("AB", "#ff5a5f"),
    "netflix": ("N", "#e50914"), "steam": ("ST", "#1b2838"), "adobe": ("AD", "#fa0f00"),
    "qqmail": ("QQ", "#12b7f5"),
}


def badge(path, label, colour):
    c = Canvas(SIZE, SIZE)
    shape(c, circle(24, 24, 22.5), hexrgb(colour))
    m = Mask()
    n = len(label)
    text(m, label, 24, 24, 30 if n > 2 else 24, 16 if n < 3 else 12, weight=1.0)
    m.paint(c, WHITE)
    c.save(path)


def main():
    attach_dir = os.path.join(SKIN, "attach")
    official_dir = os.path.join(SKIN, "officialAccounts")
    os.makedirs(attach_dir, exist_ok=True)
    os.makedirs(official_dir, exist_ok=True)
    files = []
    for ext, (label, colour) in sorted(ATTACH.items()):
        name = "brelmond_Details_%s.png" % ext
        attach_icon(os.path.join(attach_dir, name), label, colour)
        files.append("attach/" + name)
    attach_icon(os.path.join(attach_dir, "brelmond_Details_png.png"), picture=True)
    attach_icon(os.path.join(attach_dir, "brelmond_Details_default.png"))
    files += ["attach/brelmond_Details_png.png", "attach/brelmond_Details_default.png"]
    for icon, (label, colour) in sorted(OFFICIAL.items()):
        badge(os.path.join(official_dir, icon + ".png"), label, colour)
        files.append("officialAccounts/%s.png" % icon)
    with open(os.path.join(SKIN, "utils.qrc"), "w", encoding="utf-8", newline="\n") as f:
        f.write('<!DOCTYPE RCC>\n<RCC version="1.0">\n  <qresource prefix="/Skin">\n')
        for name in sorted(files):
            f.write("    <file>%s</file>\n" % name)
        f.write("  </qresource>\n</RCC>\n")
    print("%d icons written below %s" % (len(files), os.path.normpath(SKIN)))


if __name__ == "__main__":
    main()

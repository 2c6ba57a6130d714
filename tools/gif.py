"""Tiny animated-GIF writer (standard library only) for the project's own
skin images. Frames are Canvas objects (png.py) drawn on an opaque
background; each pixel takes the nearest colour of a palette of at most 16.

The image data is LZW in its simplest valid form: every pixel is written as
its own literal code and the table is cleared before it would grow past the
first code width, so no decoder ever changes the width."""
import struct

MIN_CODE_SIZE = 4            # 16 palette entries
CLEAR = 1 << MIN_CODE_SIZE   # 16
END = CLEAR + 1              # 17
CODE_BITS = MIN_CODE_SIZE + 1
# After a clear the decoder adds one entry per code from the second on and
# widens its codes when entry 32 would come: 14 codes fit; keep well below.
LITERALS_PER_CLEAR = 12


def _nearest(palette, rgb):
    best, dist = 0, None
    for i, p in enumerate(palette):
        d = (p[0] - rgb[0]) ** 2 + (p[1] - rgb[1]) ** 2 + (p[2] - rgb[2]) ** 2
        if dist is None or d < dist:
            best, dist = i, d
    return best


def _lzw(indices):
    bits, nbits, out = 0, 0, bytearray()

    def emit(code):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += CODE_BITS
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    for i, index in enumerate(indices):
        if i % LITERALS_PER_CLEAR == 0:
            emit(CLEAR)
        emit(index)
    emit(END)
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def _blocks(data):
    out = bytearray()
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out.append(len(chunk))
        out += chunk
    out.append(0)
    return bytes(out)


def save_gif(frames, palette, path, delay_cs=8):
    """Writes the frames (same size) as a looping GIF, delay in 1/100 s."""
    assert 1 <= len(palette) <= 16
    palette = list(palette) + [(0, 0, 0)] * (16 - len(palette))
    w, h = frames[0].w, frames[0].h
    gif = bytearray(b"GIF89a")
    # Global colour table of 16 entries (size field 3), 8 bits per channel.
    gif += struct.pack("<HHBBB", w, h, 0x80 | 0x70 | 0x03, 0, 0)
    for r, g, b in palette:
        gif += bytes((r, g, b))
    # Loop for ever.
    gif += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    cache = {}
    for frame in frames:
        indices = []
        for row in frame.px:
            for p in row:
                key = (p[0], p[1], p[2])
                if key not in cache:
                    cache[key] = _nearest(palette, key)
                indices.append(cache[key])
        # Graphic control: no transparency, each frame replaces the last.
        gif += b"\x21\xF9\x04" + struct.pack("<BHBB", 0x04, delay_cs, 0, 0)
        gif += b"\x2C" + struct.pack("<HHHHB", 0, 0, w, h, 0)
        gif += bytes((MIN_CODE_SIZE,)) + _blocks(_lzw(indices))
    gif += b"\x3B"
    with open(path, "wb") as f:
        f.write(gif)

#!/usr/bin/env python3
"""Writes the new-mail notification sound: two short soft tones (E6, then
A6), 16-bit mono PCM at 22050 Hz, about a third of a second.

    tools/make_notification_sound.py [resources/sound/newmail.wav]
"""
import math
import struct
import sys
import wave

RATE = 22050


def tone(freq, seconds, volume):
    count = int(RATE * seconds)
    out = []
    for i in range(count):
        t = i / RATE
        # Quick attack, exponential fade: a chime, not a beep.
        envelope = min(1.0, i / (RATE * 0.005)) * math.exp(-6.0 * t / seconds)
        sample = math.sin(2 * math.pi * freq * t) + 0.3 * math.sin(4 * math.pi * freq * t)
        out.append(int(32767 * volume * envelope * sample / 1.3))
    return out


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "resources/sound/newmail.wav"
    samples = tone(1318.5, 0.14, 0.5) + tone(1760.0, 0.22, 0.5)
    with wave.open(path, "wb") as wav:
        wav.setnchannels(1)
        wav.setsampwidth(2)
        wav.setframerate(RATE)
        wav.writeframes(b"".join(struct.pack("<h", s) for s in samples))


if __name__ == "__main__":
    main()

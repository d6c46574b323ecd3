#!/usr/bin/env python3
"""Writes the program's five event sounds to app/Sounds/ as WAV files.

Every sound is synthesised here, so the files are the project's own and the same on every run:
16-bit mono PCM at 22050 Hz, short sine tones with a soft attack and decay so nothing clicks.

  info.wav         a notice appears in the information bar: two soft rising notes
  fronta.wav       a message is handed over for sending: one short mid note
  vseodeslano.wav  a message was sent: a rising three-note chord
  odeslano.wav     (loaded, requested by nothing today): a single high note
  chyba.wav        sending failed: two low falling notes

Run from anywhere: python3 tools/make-sounds.py
"""

import math
import pathlib
import struct
import wave

RATE = 22050
VOLUME = 0.35

# (frequency in Hz, duration in seconds) per note; notes follow each other.
SOUNDS = {
    "info.wav": [(660.0, 0.09), (880.0, 0.12)],
    "fronta.wav": [(587.33, 0.10)],
    "vseodeslano.wav": [(523.25, 0.08), (659.25, 0.08), (783.99, 0.16)],
    "odeslano.wav": [(987.77, 0.12)],
    "chyba.wav": [(329.63, 0.14), (220.0, 0.22)],
}


def note(frequency, seconds):
    count = int(RATE * seconds)
    edge = max(1, int(RATE * 0.01))
    samples = []
    for i in range(count):
        envelope = min(1.0, i / edge, (count - 1 - i) / edge)
        value = VOLUME * envelope * math.sin(2.0 * math.pi * frequency * i / RATE)
        samples.append(int(round(value * 32767)))
    return samples


def write(path, notes):
    samples = [s for frequency, seconds in notes for s in note(frequency, seconds)]
    with wave.open(str(path), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(struct.pack("<%dh" % len(samples), *samples))


def main():
    folder = pathlib.Path(__file__).resolve().parent.parent / "app" / "Sounds"
    folder.mkdir(exist_ok=True)
    for name, notes in SOUNDS.items():
        write(folder / name, notes)


if __name__ == "__main__":
    main()

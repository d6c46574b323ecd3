#!/usr/bin/env python3
"""Writes core/znaky.dat, the collation order of contact names.

The file is a plain sequence of Windows-1250 bytes; a character sorts by the position of its
first occurrence among the first 268 bytes, and a character not found there ranks lowest,
together with the end of a text. The order is:

  1. the space, then the no-break space;
  2. ASCII punctuation and symbols in ASCII order, then the other Windows-1250 symbols in byte
     order (quotes, dashes, the euro sign, the section sign, ...);
  3. the digits 0-9;
  4. the letters A to Z, each as upper case, lower case, then its accented forms as upper and
     lower case pairs. The Czech forms come first, in Czech alphabetical order (A a Á á Ä ä,
     E e É é Ě ě Ë ë, U u Ú ú Ů ů Ü ü, ...), then the other Central European forms of the
     letter. Č, Ř, Š and Ž are letters of their own in Czech, sorted after C, R, S and Z, so
     they close their group: "Cyril" < "Čech", "Svoboda" < "Šárka", "Dvorský" < "Dvořák";
  5. the control characters and the byte values Windows-1250 leaves undefined.

Every byte value from 1 to 255 occurs exactly once in the first 255 positions; the zero byte
does not occur, so a shorter text sorts before a longer one that it begins. The file is padded
with spaces to 327 bytes, the size of the table the program loads; the padding never changes a
rank. Run from anywhere: python3 tools/make-znaky.py
"""

import pathlib

TABLE_SIZE = 327
RANKED = 268

LETTER_GROUPS = [
    "Aa Áá Ää Ââ Ăă Ąą",
    "Bb",
    "Cc Ćć Çç Čč",
    "Dd Ďď Đđ",
    "Ee Éé Ěě Ëë Ęę",
    "Ff",
    "Gg",
    "Hh",
    "Ii Íí Îî",
    "Jj",
    "Kk",
    "Ll Ĺĺ Ľľ Łł",
    "Mm",
    "Nn Ňň Ńń",
    "Oo Óó Öö Ôô Őő",
    "Pp",
    "Qq",
    "Rr Ŕŕ Řř",
    "Ss Śś Şş ß Šš",
    "Tt Ťť Ţţ",
    "Uu Úú Ůů Üü Űű",
    "Vv",
    "Ww",
    "Xx",
    "Yy Ýý",
    "Zz Źź Żż Žž",
]


def byte_of(character):
    encoded = character.encode("cp1250")
    assert len(encoded) == 1, character
    return encoded[0]


def decodes(value):
    try:
        bytes([value]).decode("cp1250")
        return True
    except UnicodeDecodeError:
        return False


def is_symbol(value):
    return decodes(value) and value >= 0x20 and value != 0x7F


def build():
    order = [0x20, 0xA0]
    letters = [byte_of(c) for group in LETTER_GROUPS for c in group.replace(" ", "")]
    digits = list(range(ord("0"), ord("9") + 1))
    placed = set(order) | set(letters) | set(digits)
    order += [b for b in range(0x21, 0x80) if is_symbol(b) and b not in placed]
    order += [b for b in range(0x80, 0x100) if is_symbol(b) and b not in placed]
    order += digits + letters
    order += [b for b in range(1, 0x100) if b not in set(order)]

    assert sorted(order) == list(range(1, 0x100)), "every non-zero byte exactly once"
    assert len(order) <= RANKED
    order += [0x20] * (TABLE_SIZE - len(order))
    return bytes(order)


def main():
    target = pathlib.Path(__file__).resolve().parent.parent / "core" / "znaky.dat"
    target.write_bytes(build())
    print(f"wrote {target}")


if __name__ == "__main__":
    main()

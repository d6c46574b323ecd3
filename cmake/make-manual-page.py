#!/usr/bin/env python3
"""Writes a program's manual page, compressed as Debian wants it (gzip -9n).

    make-manual-page.py PAGE OUTPUT.gz VERSION [PROGRAM ARGUMENT...]

PAGE is a roff page. In it @VERSION@ stands for VERSION and, when a program is given, @SYNOPSIS@
and @OPTIONS@ for what the program prints when started with the arguments (its --help), so that
the page and the help cannot drift apart. The help text is read as follows:

    Usage: NAME ARGUMENTS               one synopsis line per "Usage:" line
    A heading:                          a line at column 0 ending in ':' starts a subsection
      --option ARG   what it does       an indented line starts an item: its term, then after
                     more of it         two spaces or more its description; a line indented
      --very-long-option                deeper continues the item (the term when it begins with
                     what it does       '-' or '[', the description otherwise)
    Other text at column 0              a paragraph
"""

import gzip
import os
import re
import subprocess
import sys

TOKEN = re.compile(r"(?<![\w-])(-{1,2}[A-Za-z][\w-]*)|\b([0-9]*[A-Z][A-Z0-9_]*)\b")
OPTION = re.compile(r"(?<![\w-])-{1,2}[A-Za-z][\w-]*")
GAP = re.compile(r"\s{2,}")


def escape(text):
    """Roff-safe text; the hyphens of options become minus signs."""
    text = text.replace("\\", "\\e")
    return OPTION.sub(lambda m: m.group(0).replace("-", "\\-"), text)


def line(text):
    """A roff text line: one starting with a control character is protected."""
    return "\\&" + text if text[:1] in (".", "'") else text


def term(text):
    """Options in bold, placeholders (upper-case words) in italics."""
    def mark(match):
        if match.group(1):
            return "\\fB" + match.group(1).replace("-", "\\-") + "\\fR"
        return "\\fI" + match.group(2) + "\\fR"
    return TOKEN.sub(mark, text.replace("\\", "\\e"))


class Item:
    def __init__(self, indent, text):
        self.indent = indent
        self.term, self.description = [], []
        self.add_term(text)

    def add_term(self, text):
        parts = GAP.split(text, maxsplit=1)
        self.term.append(parts[0])
        self.description += parts[1:]

    def continue_with(self, text):
        if text.startswith(("-", "[")):
            self.add_term(text)
        else:
            self.description.append(text)

    def roff(self):
        out = [".TP", line(term(" ".join(self.term)))]
        if self.description:
            out.append(line(escape(" ".join(self.description))))
        return out


def convert(help_text):
    """The help text as roff: the synopsis lines and the options section's body."""
    synopsis, options = [], []
    item, paragraph = None, []

    def close():
        nonlocal item, paragraph
        if item:
            options.extend(item.roff())
        if paragraph:
            options.extend([".PP", line(escape(" ".join(paragraph)))])
        item, paragraph = None, []

    for raw in help_text.splitlines():
        text = raw.strip()
        indent = len(raw) - len(raw.lstrip())
        if not text:
            close()
        elif indent == 0 and text.startswith("Usage:"):
            close()
            words = text[len("Usage:"):].split(None, 1)
            if words:
                rest = " " + term(words[1]) if len(words) > 1 else ""
                name = words[0].replace("\\", "\\e").replace("-", "\\-")
                synopsis.append(line("\\fB" + name + "\\fR" + rest))
        elif indent == 0 and text.endswith(":"):
            close()
            options.append(".SS " + escape(text[:-1]))
        elif indent == 0:
            if item:
                close()
            paragraph.append(text)
        elif item and indent > item.indent:
            item.continue_with(text)
        else:
            close()
            item = Item(indent, text)
    close()
    return "\n.br\n".join(synopsis), "\n".join(options)


def help_of(command):
    # A sanitised build must not fail the page over a leak at exit.
    environment = dict(os.environ, ASAN_OPTIONS="detect_leaks=0", QT_QPA_PLATFORM="offscreen")
    return subprocess.run(command, check=True, capture_output=True, text=True,
                          env=environment).stdout


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    page_file, output, version, command = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    with open(page_file, encoding="utf-8") as f:
        page = f.read().replace("@VERSION@", version)
    if command:
        synopsis, options = convert(help_of(command))
        page = page.replace("@SYNOPSIS@", synopsis).replace("@OPTIONS@", options)
    leftover = re.search(r"@[A-Z]+@", page)
    if leftover:
        sys.exit(f"{page_file}: {leftover.group(0)} has no value")
    # No name and no time in the header, so that the same page gives the same bytes.
    with open(output, "wb") as raw, gzip.GzipFile("", "wb", 9, raw, mtime=0) as packed:
        packed.write(page.encode("utf-8"))


if __name__ == "__main__":
    main()

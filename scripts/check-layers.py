#!/usr/bin/env python3
"""Fails when a native source includes a header from a layer above its own.

The layers, bottom first: base <- platform <- core <- net, terminal, search <- ai, calendar
<- update <- app.
A folder may include its own headers and those of any lower layer; folders on
the same layer do not include each other.
"""
import pathlib
import re
import sys

LAYERS = {
    "base": 0,
    "platform": 1,
    "core": 2,
    "net": 3,  # the HTTP client shared by AI providers, the updater and calendar feeds
    "terminal": 3,
    "search": 3,  # the full-text index; needs only the core
    "ai": 4,  # study generation runs Claude Code in the terminal's login shell
    "calendar": 4,  # iCalendar feeds, fetched with the net layer's client
    "update": 5,
    "app": 6,
}
INCLUDE = re.compile(r'^\s*#\s*include\s*["<]([^/">]+)/[^">]*[">]')
SUFFIXES = {".h", ".hpp", ".c", ".cpp", ".in"}


def violations(root):
    for folder, rank in LAYERS.items():
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in SUFFIXES or not path.is_file():
                continue
            for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
                m = INCLUDE.match(line)
                if not m or m.group(1) not in LAYERS:
                    continue
                target = m.group(1)
                if target != folder and LAYERS[target] >= rank:
                    yield f"{path.relative_to(root)}:{number}: {folder} includes {target}: {line.strip()}"


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    missing = [f for f in LAYERS if not (root / f).is_dir()]
    if missing:
        print("missing layer folders: " + ", ".join(missing), file=sys.stderr)
        return 2
    found = list(violations(root))
    for v in found:
        print(v, file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Checks that a package carries every bundled component's licence text.

  check_notices.py <licences.json> <dist folder> <package>

<package> is a .deb, a per-user .tar.gz, an installed tree (a folder with
share/doc/tallyleaf) or a build folder, which is installed for the check. The components are those the interface build listed,
and the fonts it actually shipped must be among them."""
import json
import pathlib
import re
import subprocess
import sys
import tarfile
import tempfile


def doc_folder(package: pathlib.Path, scratch: pathlib.Path) -> pathlib.Path:
    if (package / "CMakeCache.txt").exists():
        subprocess.run(["cmake", "--install", str(package), "--prefix", str(scratch)], check=True,
                       stdout=subprocess.DEVNULL)
        found = list(scratch.glob("share/doc/tallyleaf"))
    elif package.is_dir():
        found = list(package.glob("**/share/doc/tallyleaf"))
    elif package.name.endswith(".deb"):
        subprocess.run(["dpkg-deb", "-x", str(package), str(scratch)], check=True)
        found = list(scratch.glob("usr/share/doc/tallyleaf"))
    elif package.name.endswith(".tar.gz"):
        with tarfile.open(package) as t:
            t.extractall(scratch, filter="data")
        found = list(scratch.glob("*/app/share/doc/tallyleaf"))
    else:
        sys.exit(f"{package}: not a package")
    if not found:
        sys.exit(f"{package}: no share/doc/tallyleaf")
    return found[0]


COMMON = re.compile(r"Apache License\s+Version 2\.0, January 2004|GNU (LESSER )?GENERAL PUBLIC LICENSE\s+Version")


def squash(text: str) -> str:
    return re.sub(r"\s+", " ", text).strip()


def main() -> int:
    licences_file, dist, package = map(pathlib.Path, sys.argv[1:4])
    entries = json.loads(licences_file.read_text())
    names = {e["name"] for e in entries}
    problems = []

    # The fonts in the bundle, found by their files, must be listed.
    for font in pathlib.Path(dist, "assets").glob("*.woff2"):
        family = re.match(r"([a-z-]+?)-(latin|greek|cyrillic|vietnamese|math|symbols)", font.name)
        if family and f"@fontsource/{family.group(1)}" not in names:
            problems.append(f"font file {font.name} has no listed package")
    for required in ("mathjs", "nlohmann/json"):
        if required not in names:
            problems.append(f"{required} is not listed")

    with tempfile.TemporaryDirectory() as scratch:
        doc = doc_folder(package, pathlib.Path(scratch))
        notices = squash((doc / "THIRD-PARTY-NOTICES.txt").read_text())
        copyright_text = (doc / "copyright").read_text()
        # DEP-5 continuation lines: drop the indent, " ." is an empty line.
        dep5 = squash(re.sub(r"\n \.?", "\n", copyright_text))
        if not copyright_text.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"):
            problems.append("copyright is not in the machine-readable format")
        for e in entries:
            label = f"{e['name']} {e['version']}"
            if not e["text"].strip():
                problems.append(f"{label}: empty licence text")
            if squash(e["text"]) not in notices:
                problems.append(f"{label}: licence text missing from THIRD-PARTY-NOTICES.txt")
            # A licence Debian ships in /usr/share/common-licenses is named
            # there and in the notices instead of repeated.
            pointer = re.search(rf"{re.escape(label)} Its full licence text, with any NOTICE file, is in "
                                r"THIRD-PARTY-NOTICES\.txt beside this file\. On Debian systems the licence is also "
                                r"in /usr/share/common-licenses/", dep5)
            if squash(e["text"]) not in dep5 and not (pointer and COMMON.search(e["text"])):
                problems.append(f"{label}: licence text missing from copyright")
        mathjs_notice = squash(pathlib.Path(dist).parent.joinpath("node_modules/mathjs/NOTICE").read_text()) \
            if pathlib.Path(dist).parent.joinpath("node_modules/mathjs/NOTICE").exists() else ""
        if mathjs_notice and mathjs_notice not in notices:
            problems.append("mathjs's NOTICE is missing")
    for p in problems:
        print(p, file=sys.stderr)
    print(f"{len(entries)} components checked in {package}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env bash
# Checks the Node.js on PATH against ui/package.json's "engines" field and
# says which version is needed when it falls short.
set -euo pipefail
cd "$(dirname "$0")/.."
wanted=$(python3 -c 'import json; print(json.load(open("ui/package.json"))["engines"]["node"])')
have=""
command -v node >/dev/null 2>&1 && have=$(node --version 2>/dev/null | sed 's/^v//')
verdict=$(python3 - "$wanted" "$have" <<'PY'
import re, sys
wanted, have = sys.argv[1], sys.argv[2]
def ver(s):
    m = re.fullmatch(r"(\d+)\.(\d+)\.(\d+)", s.strip())
    if not m:
        sys.exit(f"bad version {s!r}")
    return tuple(map(int, m.groups()))
# The forms our engines field uses: "^A.B.C" and ">=A.B.C", joined by "||".
def allows(alt, v):
    alt = alt.strip()
    if alt.startswith("^"):
        low = ver(alt[1:]); return v >= low and v[0] == low[0]
    if alt.startswith(">="):
        return v >= ver(alt[2:])
    sys.exit(f"ui/package.json engines: cannot read {alt!r}")
print("ok" if have and any(allows(a, ver(have)) for a in wanted.split("||")) else "no")
PY
)
if [[ "$verdict" != ok ]]; then
  found="no node on PATH"
  [[ -n "$have" ]] && found="Node.js $have"
  echo "Tallyleaf's interface build needs Node.js $wanted (\"engines\" in ui/package.json); found $found." >&2
  echo "Debian 12's nodejs (18) is too old: install Node.js 20.19 or newer (22.12+ outside the 20 line) and run this again." >&2
  exit 1
fi

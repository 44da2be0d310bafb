#!/usr/bin/env python3
"""list_files on a generated tree of 100,000 entries, through tallyleaf-core,
against `find <root> -printf '%s %T@ %p\\n' > /dev/null` on the same warm tree.

Usage: bench/list_files.py [path/to/tallyleaf-core] [--entries N] [--runs N]
Prints both medians and their ratio (target: ours <= 1.5 x find's).
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
from report import report  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_HOST = os.path.join(HERE, "..", "build", "app", "tallyleaf-core")
EXTENSIONS = ["pdf", "docx", "md", "txt", "png", "tldoc", "xlsx", "py", "jpg", "tlgraph"]


def make_tree(root, entries):
    """Folders three levels deep (10 x 10 x 10), files spread over the leaves."""
    made = 0
    leaves = []
    for a in range(10):
        for b in range(10):
            for c in range(10):
                leaf = os.path.join(root, f"Class {a:02d}", f"Unit {b:02d}", f"Week {c:02d}")
                os.makedirs(leaf)
                leaves.append(leaf)
    made = 10 + 100 + 1000
    i = 0
    while made < entries:
        leaf = leaves[i % len(leaves)]
        ext = EXTENSIONS[i % len(EXTENSIONS)]
        with open(os.path.join(leaf, f"notes {i:06d} draft.{ext}"), "wb") as f:
            f.write(b"x" * (i % 97))
        made += 1
        i += 1
    return made


def time_find(root):
    start = time.perf_counter()
    subprocess.run(["find", root, "-printf", "%s %T@ %p\n"], stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


class Host:
    def __init__(self, binary, env):
        self.proc = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
        self.next_id = 1

    def call(self, cmd, args=None):
        rid = self.next_id
        self.next_id += 1
        line = json.dumps({"id": rid, "cmd": cmd, "args": args or {}}) + "\n"
        start = time.perf_counter()
        self.proc.stdin.write(line.encode())
        self.proc.stdin.flush()
        while True:
            out = self.proc.stdout.readline()
            if not out:
                raise RuntimeError("tallyleaf-core ended")
            if out.startswith(b'{"id":%d,' % rid):
                elapsed = time.perf_counter() - start
                return json.loads(out), elapsed, len(out)

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=60)


def count(tree):
    return sum(1 + count(e["children"] or []) for e in tree)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("host", nargs="?", default=DEFAULT_HOST)
    p.add_argument("--entries", type=int, default=100_000)
    p.add_argument("--runs", type=int, default=7)
    opts = p.parse_args()

    scratch = tempfile.mkdtemp(prefix="tallyleaf-bench-")
    try:
        ws = os.path.join(scratch, "ws")
        made = make_tree(ws, opts.entries)
        cfg = os.path.join(scratch, "config", "app.tallyleaf.desktop")
        os.makedirs(cfg)
        with open(os.path.join(cfg, "config.json"), "w") as f:
            json.dump({"workspaceDir": ws}, f)
        env = dict(os.environ, HOME=scratch, XDG_CONFIG_HOME=os.path.join(scratch, "config"))

        host = Host(opts.host, env)
        host.call("get_config")
        time_find(ws)  # warm the caches
        answer, _, size = host.call("list_files")
        if "ok" not in answer or count(answer["ok"]) != made:
            sys.exit(f"unexpected answer: {str(answer)[:200]}")

        ours, theirs = [], []
        for _ in range(opts.runs):
            theirs.append(time_find(ws))
            ours.append(host.call("list_files")[1])
        host.close()

        o, t = statistics.median(ours), statistics.median(theirs)
        print(f"entries: {made}, answer: {size / 1e6:.1f} MB of JSON, runs: {opts.runs}")
        print(f"list_files via tallyleaf-core: {o * 1000:.1f} ms (median)")
        print(f"find -printf:                  {t * 1000:.1f} ms (median)")
        print(f"ratio: {o / t:.2f} (target <= 1.5)")
        report(f"list_files, {made:,} entries", o * 1000, limit=t * 1000, limit_of="find -printf", goal="ratio <= 1.5")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()

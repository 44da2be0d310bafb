#!/usr/bin/env python3
"""Full-text index benchmark, through the real tallyleaf-core.

Makes a workspace of FILES files (a third of them PDFs, written here as plain
text PDFs, the rest Markdown notes and code) of about MEGABYTES in all, then
prints:
  - the time to index all of it from nothing,
  - the median and p95 time of search_workspace over a set of queries,
  - how long a changed file takes to be found by its new word,
  - the index's size against the size of the extracted text,
  - the time of one full scan of the extracted text with rg, and the ratio
    of that scan to the p95 query.

    bench/search/index.bench.py [--files 5000] [--megabytes 1000] [--core build/app/tallyleaf-core]

Targets: index < 60 s on two cores, p95 query < 30 ms, a change found
within 1 s, index at most half the extracted text.
"""
import argparse
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from report import report  # noqa: E402

WORDS = ("cell membrane protein enzyme glucose oxidation mitochondrion nucleus ribosome photosynthesis chlorophyll "
         "osmosis diffusion gradient catalyst substrate inhibitor allosteric kinetics equilibrium entropy enthalpy "
         "theorem lemma proof integral derivative matrix vector eigenvalue tensor manifold topology algebra "
         "history empire treaty revolution parliament monarchy republic democracy economy inflation market "
         "literature novel poem stanza metaphor irony narrator protagonist chapter sonnet essay thesis argument "
         "évolution café naïve façade résumé").split()


def sentence(rng, n):
    return " ".join(rng.choice(WORDS) for _ in range(n)).capitalize() + "."


def pdf_bytes(pages):
    """A PDF with one text page per entry of `pages`, Helvetica, no compression."""
    objs = []
    kids = []
    font_id = 3
    next_id = 4
    page_objs = []
    for text in pages:
        lines = [text[i:i + 90] for i in range(0, len(text), 90)][:60]
        esc = [l.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)") for l in lines]
        stream = "BT /F1 9 Tf 40 800 Td 11 TL " + " ".join("(%s) '" % l for l in esc) + " ET"
        content = stream.encode("latin-1", "replace")
        page_id, content_id = next_id, next_id + 1
        next_id += 2
        kids.append(page_id)
        page_objs.append((page_id, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 %d 0 R >> >> /Contents %d 0 R >>" % (font_id, content_id)))
        page_objs.append((content_id, b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream"))
    objs.append((1, "<< /Type /Catalog /Pages 2 0 R >>"))
    objs.append((2, "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join("%d 0 R" % k for k in kids), len(kids))))
    objs.append((3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"))
    objs.extend(page_objs)
    out = bytearray(b"%PDF-1.4\n")
    offsets = {}
    for oid, body in sorted(objs, key=lambda o: o[0]):
        offsets[oid] = len(out)
        out += b"%d 0 obj\n" % oid + (body if isinstance(body, bytes) else body.encode()) + b"\nendobj\n"
    xref = len(out)
    n = max(offsets) + 1
    out += b"xref\n0 %d\n0000000000 65535 f \n" % n
    for i in range(1, n):
        out += b"%010d 00000 n \n" % offsets[i]
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (n, xref)
    return bytes(out)


def make_workspace(root, files, megabytes, text_dir, rng):
    per_file = megabytes * 1024 * 1024 // files
    extracted = 0
    for i in range(files):
        folder = os.path.join(root, "Course%02d" % (i % 40))
        os.makedirs(folder, exist_ok=True)
        kind = i % 3
        if kind == 0:
            # PDFs carry layout overhead; their text is about a third of the file.
            pages = [" ".join(sentence(rng, 12) for _ in range(40)) + " page%dof%d" % (p + 1, i) for p in range(max(1, per_file // 9000))]
            data = pdf_bytes(pages)
            name = "reading%05d.pdf" % i
            text = "\n".join(pages)
        else:
            body = []
            size = 0
            while size < per_file:
                s = sentence(rng, 14)
                body.append(s)
                size += len(s) + 1
            text = "\n".join(body) + "\nunique%05d\n" % i
            data = text.encode()
            name = ("note%05d.md" if kind == 1 else "script%05d.py") % i
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        with open(os.path.join(text_dir, "%05d.txt" % i), "w") as f:
            f.write(text)
        extracted += len(text.encode())
    return extracted


class Core:
    def __init__(self, binary, env):
        self.p = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, text=True, bufsize=1)
        self.n = 0

    def call(self, cmd, args=None):
        self.n += 1
        self.p.stdin.write(json.dumps({"id": self.n, "cmd": cmd, "args": args or {}}) + "\n")
        self.p.stdin.flush()
        while True:
            line = json.loads(self.p.stdout.readline())
            if line.get("id") == self.n:
                if "err" in line:
                    raise RuntimeError(line["err"])
                return line["ok"]

    def close(self):
        self.p.stdin.close()
        self.p.wait(timeout=60)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--files", type=int, default=5000)
    ap.add_argument("--megabytes", type=int, default=1000)
    ap.add_argument("--queries", type=int, default=300)
    ap.add_argument("--keep", action="store_true", help="keep the workspace and its index afterwards")
    ap.add_argument("--core", default=os.environ.get("TALLYLEAF_CORE_HOST")
                    or os.path.join(os.path.dirname(__file__), "../../build/app/tallyleaf-core"))
    a = ap.parse_args()
    rng = random.Random(7)
    tmp = tempfile.mkdtemp(prefix="tallyleaf-search-bench-")
    try:
        ws = os.path.join(tmp, "home/Coursework")
        text_dir = os.path.join(tmp, "extracted")
        os.makedirs(ws)
        os.makedirs(text_dir)
        print("making %d files (~%d MB)..." % (a.files, a.megabytes), flush=True)
        extracted = make_workspace(ws, a.files, a.megabytes, text_dir, rng)
        ws_bytes = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(ws) for f in fs)
        env = dict(os.environ, HOME=os.path.join(tmp, "home"), XDG_CONFIG_HOME=os.path.join(tmp, "config"),
                   XDG_DATA_HOME=os.path.join(tmp, "data"))
        core = Core(a.core, env)
        t0 = time.monotonic()
        core.call("set_workspace", {"path": ws})
        while True:
            s = core.call("search_status")
            if s["state"] == "ready" and s["total"] >= a.files and s["indexed"] == s["total"]:
                break
            time.sleep(0.05)
        index_s = time.monotonic() - t0
        print("indexed %d files (%.0f MB, %.0f MB of text) in %.1f s  [target < 60 s]" %
              (s["total"], ws_bytes / 1e6, extracted / 1e6, index_s))
        # The goal is 60 s for 1,000 MB; a smaller workspace gets its share.
        report("search, indexing per 100 MB of files", index_s * 100e6 / ws_bytes, unit="s", goal="figure < 6")

        queries = []
        for _ in range(a.queries):
            w = rng.sample(WORDS, 2)
            queries.append(rng.choice([w[0], w[0] + " " + w[1][:3], '"%s %s"' % (w[0], w[1]), w[0][:4]]))
        times = []
        for q in queries:
            t = time.monotonic()
            core.call("search_workspace", {"query": q, "limit": 50})
            times.append(time.monotonic() - t)
        times.sort()
        p50 = times[len(times) // 2] * 1000
        p95 = times[int(len(times) * 0.95)] * 1000
        print("search_workspace: median %.1f ms, p95 %.1f ms over %d queries  [target p95 < 30 ms]" % (p50, p95, len(times)))
        report("search, query p95", p95, goal="figure < 30")

        note = next(os.path.join(d, f) for d, _, fs in os.walk(ws) for f in fs if f.endswith(".md"))
        with open(note, "a") as f:
            f.write("\nzanzibarquokka\n")
        t = time.monotonic()
        while not core.call("search_workspace", {"query": "zanzibarquokka "})["hits"]:
            time.sleep(0.01)
            if time.monotonic() - t > 30:
                break
        found = time.monotonic() - t
        print("a changed file found again after %.2f s  [target < 1 s]" % found)
        report("search, a changed file found again", found * 1000, goal="figure < 1000")

        index_dir = os.path.join(tmp, "data/app.tallyleaf.desktop/search")
        index_bytes = sum(os.path.getsize(os.path.join(index_dir, f)) for f in os.listdir(index_dir))
        print("index %.0f MB for %.0f MB of text: %.2f of it  [target <= 0.5]" %
              (index_bytes / 1e6, extracted / 1e6, index_bytes / extracted))
        report("search, index size", index_bytes / 1e6, unit="MB", limit=extracted / 1e6, limit_of="text extracted",
               goal="ratio <= 0.5")

        rg = shutil.which("rg")
        if rg:
            t = time.monotonic()
            subprocess.run([rg, "-c", "-i", "mitochondrion", text_dir], stdout=subprocess.DEVNULL)
            scan = (time.monotonic() - t) * 1000
            print("rg over the extracted text: %.0f ms; that is %.0f× the p95 query" % (scan, scan / max(p95, 0.001)))
        else:
            print("rg not installed: no full-scan comparison")
        core.close()
    finally:
        if a.keep:
            print("kept in", tmp)
        else:
            shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

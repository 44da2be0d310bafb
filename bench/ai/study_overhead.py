#!/usr/bin/env python3
"""The core's own overhead around Claude Code: N generations in a row through
tallyleaf-core's study_generate, against running the same login-shell command
directly, both with the stand-in `claude` (which answers at once).

Usage: bench/ai/study_overhead.py [generations=50] [rounds=3]
Needs a build (build/app/tallyleaf-core). Prints both times and the ratio.
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from report import report  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
CORE = os.environ.get("TALLYLEAF_CORE_HOST") or os.path.join(ROOT, "build", "app", "tallyleaf-core")
STANDIN = os.path.join(ROOT, "tests", "support", "claude-standin")
COMMAND = "claude -p --output-format json"
PROMPT = "Make a quiz.\nstandin: json {\"questions\":[]}\n"


def through_core(env, count):
    core = subprocess.Popen([CORE], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, text=True, bufsize=1)
    try:
        start = time.perf_counter()
        for i in range(1, count + 1):
            core.stdin.write(json.dumps({"id": i, "cmd": "study_generate", "args": {"prompt": PROMPT}}) + "\n")
            core.stdin.flush()
            while True:
                line = json.loads(core.stdout.readline())
                if line.get("id") == i:
                    break
            if "ok" not in line:
                raise SystemExit(f"study_generate failed: {line}")
        return time.perf_counter() - start
    finally:
        core.stdin.close()
        core.wait()


def direct(env, workspace, count):
    shell = env["SHELL"]
    child_env = {k: v for k, v in env.items() if not k.startswith(("CLAUDE", "ANTHROPIC"))}
    start = time.perf_counter()
    for _ in range(count):
        r = subprocess.run([shell, "-lc", COMMAND], input=PROMPT.encode(), cwd=workspace, env=child_env,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if r.returncode != 0:
            raise SystemExit(f"direct run failed: {r.stderr!r}")
    return time.perf_counter() - start


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 50
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    if not os.access(CORE, os.X_OK):
        raise SystemExit(f"{CORE} is missing: build first (./scripts/build.sh)")
    scratch = tempfile.mkdtemp(prefix="tallyleaf-study-bench-")
    try:
        home = os.path.join(scratch, "home")
        workspace = os.path.join(home, "Tallyleaf")
        config_dir = os.path.join(home, ".config", "app.tallyleaf.desktop")
        os.makedirs(workspace)
        os.makedirs(config_dir)
        with open(os.path.join(config_dir, "config.json"), "w") as f:
            json.dump({"workspaceDir": workspace, "setupComplete": True, "terminalEnabled": True}, f)
        # The user's profile puts the stand-in first, after /etc/profile set PATH.
        with open(os.path.join(home, ".bash_profile"), "w") as f:
            f.write(f'export PATH="{STANDIN}:$PATH"\n')
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"), SHELL="/bin/bash")

        through_core(env, 3)  # warm the caches of both paths
        direct(env, workspace, 3)
        core_times, direct_times = [], []
        for _ in range(rounds):
            core_times.append(through_core(env, count))
            direct_times.append(direct(env, workspace, count))
        c, d = statistics.median(core_times), statistics.median(direct_times)
        print(f"{count} generations, median of {rounds} rounds")
        print(f"through tallyleaf-core: {c:.3f} s ({c / count * 1000:.1f} ms each)")
        print(f"login shell directly:   {d:.3f} s ({d / count * 1000:.1f} ms each)")
        print(f"ratio: {c / d:.3f} (target <= 1.2)")
        report("study generation through tallyleaf-core", c / count * 1000, limit=d / count * 1000,
               limit_of="login shell directly", goal="ratio <= 1.2")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()

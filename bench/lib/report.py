"""One line per measured path for bench/run-all.sh's table (see report.mjs)."""
import json
import math


def report(path, figure, unit="ms", limit=None, limit_of=None, goal=None):
    def r(x):
        return round(x, 3) if isinstance(x, (int, float)) and math.isfinite(x) else None

    print("@bench " + json.dumps({"path": path, "figure": r(figure), "unit": unit, "limit": r(limit),
                                  "limitOf": limit_of, "goal": goal}), flush=True)

#!/usr/bin/env bash
# Where a build spends its time, read from Ninja's own log: task-seconds per
# target, per test folder, and the slowest steps. Run it after a clean build
# (Ninja keeps the last time of each step, so an incremental build mixes old
# and new figures).
#   bash scripts/build_cost.sh [build-folder] [how-many-slowest]
set -euo pipefail
dir=${1:-$(dirname "$0")/../build}
top=${2:-20}
log="$dir/.ninja_log"
[ -f "$log" ] || { echo "no $log: build first (scripts/build.sh)" >&2; exit 2; }
python3 - "$log" "$top" <<'PY'
import collections, re, sys

log, top = sys.argv[1], int(sys.argv[2])
steps = {}
with open(log) as f:
    for line in f:
        if line.startswith("#"):
            continue
        parts = line.rstrip("\n").split("\t")
        if len(parts) < 4:
            continue
        start, end, out = int(parts[0]), int(parts[1]), parts[3]
        # A step with several outputs (moc, pch) is listed once per output.
        key = (start, end, parts[4] if len(parts) > 4 else out)
        steps.setdefault(key, out)

by_target = collections.Counter()
by_test_folder = collections.Counter()
by_kind = collections.Counter()
rows = []
first, last = None, None
for (start, end, _), out in steps.items():
    secs = (end - start) / 1000.0
    first = start if first is None else min(first, start)
    last = end if last is None else max(last, end)
    m = re.search(r"CMakeFiles/([^/]+)\.dir/(.*)$", out)
    if m:
        target, rest = m.group(1), m.group(2)
        if re.search(r"_bench$", target) or target == "tallimor_bench_main":
            target = "benchmarks"
        by_target[target] += secs
        if target.endswith("_tests"):
            folder = "/".join(rest.split("/")[:2]) if rest.startswith("features/") else rest.split("/")[0]
            by_test_folder[folder] += secs
    else:
        by_target["(links, moc, resources)"] += secs
    if out.endswith(".gch") or "cmake_pch" in out:
        by_kind["precompiled headers"] += secs
    elif out.endswith(".o"):
        by_kind["compiling"] += secs
    elif "." not in out.rsplit("/", 1)[-1] or out.endswith(".a"):
        by_kind["linking, archiving"] += secs
    else:
        by_kind["other"] += secs
    rows.append((secs, out))

total = sum(s for s, _ in rows)
print(f"{len(rows)} steps, {total:,.0f} task-seconds, {(last - first) / 1000:,.0f} s from first to last step")
print(f"two cores at best: {total / 2 / 60:,.1f} min")

def table(title, counter):
    print(f"\n{title}")
    for name, secs in counter.most_common():
        print(f"  {secs:9,.0f} s  {100 * secs / total:5.1f} %  {name}")

table("by kind", by_kind)
table("by target", by_target)
table("tests by folder", by_test_folder)
print(f"\n{top} slowest steps")
for secs, out in sorted(rows, reverse=True)[:top]:
    print(f"  {secs:9,.1f} s  {out}")
PY

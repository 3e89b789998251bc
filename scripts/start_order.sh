#!/usr/bin/env bash
# Lists the program's functions that run from its start to its first window,
# for the linker to lay side by side (see src/CMakeLists.txt): starting then
# maps a few hundred kilobytes of the program's code instead of most of it.
# Runs build/src/tallimor under callgrind on its own Xvfb with a fresh data
# folder, takes the counts when the window shows, and writes the names the
# program's own code ran to src/app/start_order.txt. Rerun it after a change
# to what the first screen does, then rebuild the program.
#
#   scripts/start_order.sh
set -euo pipefail
cd "$(dirname "$0")/.."
program="$PWD/build/src/tallimor"
[ -x "$program" ] || { echo "build the program first (scripts/build.sh)" >&2; exit 1; }
for tool in Xvfb xdotool valgrind callgrind_control python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

work="$(mktemp -d)"
xvfb_pid=""
run_pid=""
cleanup() {
  [ -n "$run_pid" ] && kill "$run_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

display=":$((90 + RANDOM % 400))"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do DISPLAY="$display" xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.05; done

mkdir -p "$work/data"
DISPLAY="$display" TALLIMOR_DATA_DIR="$work/data" TALLIMOR_DOCUMENTS_DIR="$work/data/docs" \
  TALLIMOR_TEMP_DIR="$work/data/tmp" valgrind --tool=callgrind --demangle=no \
  --callgrind-out-file="$work/profile" "$program" >"$work/log" 2>&1 &
run_pid=$!
# Under callgrind the window takes several seconds.
for _ in $(seq 1200); do
  DISPLAY="$display" xdotool search --onlyvisible --name . >/dev/null 2>&1 && break
  kill -0 "$run_pid" 2>/dev/null || { cat "$work/log" >&2; echo "the program ended before its window showed" >&2; exit 1; }
  sleep 0.1
done
callgrind_control --dump "$run_pid" >/dev/null
kill "$run_pid"
wait "$run_pid" 2>/dev/null || true
run_pid=""

python3 - "$work/profile.1" "$program" src/app/start_order.txt <<'PY'
import re
import sys
profile, program, out = sys.argv[1:]
# callgrind names each object and function once, by number, and refers to
# the number afterwards; "ob=" sets the object the following "fn=" lines
# belong to.
objects, functions = {}, {}
current = None
ran = []
line_re = re.compile(r"^(ob|fn|cob|cfn|cfi|cfl|fi|fe|fl)=\((\d+)\)(?: (.*))?$")
with open(profile, errors="replace") as f:
    for line in f:
        m = line_re.match(line.rstrip("\n"))
        if not m:
            continue
        kind, number, name = m.groups()
        table = objects if kind in ("ob", "cob") else functions if kind in ("fn", "cfn") else None
        if table is None:
            continue
        if name is not None:
            table[number] = name
        if kind == "ob":
            current = objects[number]
        elif kind == "fn" and current == program:
            name = functions[number]
            # Unnamed code (an address) and callgrind's own entries are no symbols.
            if not name.startswith(("0x", "(")) and name not in ran:
                ran.append(name)
with open(out, "w") as f:
    f.write("\n".join(ran) + "\n")
print(f"{out}: {len(ran)} functions")
PY

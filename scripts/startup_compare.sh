#!/usr/bin/env bash
# The program's start as a person sees it: from the process starting to its
# first window shown on an X server, and its peak memory by then, against a
# bare Qt Widgets program showing one QLabel window. Both run in turns on one
# Xvfb, on a fresh data folder each, so a loaded machine weighs on both alike.
#
#   scripts/startup_compare.sh [rounds] [other-program]
#
# rounds defaults to 10; needs build/src/tallimor. An other program (say, a
# copy of the binary before a change) runs in the same turns, so a before and
# an after are measured under the same load. Prints each round, then the
# medians and each program's ratios to the bare window.
#
# The bare window is 400x300; BARE_SIZE=1280x800 gives it the till's size.
# The window server takes in a first frame's pixels in one request, and a
# look-up sent meanwhile waits for it: on a slow server a large first frame
# delays the moment the window is seen, and its pixels count in the memory.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-10}"
program="$PWD/build/src/tallimor"
other="${2:-}"
bare_size="${BARE_SIZE:-400x300}"
[[ "$bare_size" =~ ^([0-9]+)x([0-9]+)$ ]] || { echo "BARE_SIZE is WIDTHxHEIGHT" >&2; exit 1; }
bare_width="${BASH_REMATCH[1]}" bare_height="${BASH_REMATCH[2]}"
[ -x "$program" ] || { echo "build the program first (scripts/build.sh)" >&2; exit 1; }
[ -z "$other" ] || [ -x "$other" ] || { echo "cannot run $other" >&2; exit 1; }
for tool in Xvfb xdotool g++ pkg-config /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup.sh installs it)" >&2; exit 1; }
done

work="$(mktemp -d)"
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The bare window, built once with the same Qt.
cat > "$work/bare.cpp" <<'EOF'
#include <QApplication>
#include <QLabel>
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QLabel label(QStringLiteral("Hello"));
  label.resize(BARE_WIDTH, BARE_HEIGHT);
  label.show();
  return app.exec();
}
EOF
g++ -O2 -fPIC -std=c++17 -DBARE_WIDTH="$bare_width" -DBARE_HEIGHT="$bare_height" "$work/bare.cpp" \
  -o "$work/bare" $(pkg-config --cflags --libs Qt6Widgets)

# The server picks a free display and names it once it takes connections: a
# number picked here could be another server's, which would then answer.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
display=":$(head -1 "$work/display")"

ended_unseen() {
  wait "$2" 2>/dev/null || true
  echo "$(basename "$1") ended before showing a window:" >&2
  grep -v XDG_RUNTIME_DIR "$work/errors" | head -3 >&2
  rm -rf "$3"
}

# One start: prints "<milliseconds to the first visible window> <peak KiB>".
measure() {
  local data="$work/data.$RANDOM"
  mkdir -p "$data"
  local start end pid
  start=$(date +%s%N)
  DISPLAY="$display" TALLIMOR_DATA_DIR="$data" TALLIMOR_DOCUMENTS_DIR="$data/docs" TALLIMOR_TEMP_DIR="$data/tmp" \
    /usr/bin/time -f "%M" -o "$work/peak" "$@" >/dev/null 2>"$work/errors" &
  pid=$!
  # The window belongs to the child of `time`.
  local child=""
  until [ -n "$child" ]; do
    child=$(pgrep -P "$pid" || true)
    [ -n "$child" ] || kill -0 "$pid" 2>/dev/null || { ended_unseen "$1" "$pid" "$data"; return 1; }
    [ -n "$child" ] || sleep 0.005
  done
  until DISPLAY="$display" xdotool search --onlyvisible --pid "$child" >/dev/null 2>&1; do
    sleep 0.01
    kill -0 "$child" 2>/dev/null || { ended_unseen "$1" "$pid" "$data"; return 1; }
  done
  end=$(date +%s%N)
  kill "$child"
  wait "$pid" 2>/dev/null || true
  echo "$(( (end - start) / 1000000 )) $(tail -1 "$work/peak")"
  rm -rf "$data"
}

# Under load, Xvfb now and then refuses a connection ("could not connect to
# display", seen with the bare window as with the program): such a start is
# shown and made once more, and a second failure stops the run.
measure_again_once() {
  measure "$@" || { echo "starting it once more" >&2; measure "$@"; }
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

: > "$work/times.program"
: > "$work/times.other"
: > "$work/times.bare"
echo "round  program(ms,KiB)  ${other:+other(ms,KiB)  }bare(ms,KiB)   load: $(cut -d' ' -f1-3 /proc/loadavg)"
for r in $(seq "$rounds"); do
  p=$(measure_again_once "$program")
  o=""
  if [ -n "$other" ]; then o=$(measure_again_once "$other"); echo "$o" >> "$work/times.other"; fi
  b=$(measure_again_once "$work/bare")
  echo "$p" >> "$work/times.program"
  echo "$b" >> "$work/times.bare"
  echo "$r      $p      ${o:+$o      }$b"
done
bt=$(cut -d' ' -f1 "$work/times.bare" | median); bm=$(cut -d' ' -f2 "$work/times.bare" | median)
echo "bare window ($bare_size): ${bt} ms, $((bm / 1024)) MiB"
for who in program other; do
  [ -s "$work/times.$who" ] || continue
  t=$(cut -d' ' -f1 "$work/times.$who" | median); m=$(cut -d' ' -f2 "$work/times.$who" | median)
  awk -v who="$who" -v t="$t" -v m="$m" -v bt="$bt" -v bm="$bm" \
    'BEGIN { printf "%s: median %d ms, %d MiB; ratio: time %.2fx, peak memory %.2fx\n", who, t, m / 1024, t / bt, m / bm }'
done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"

#!/usr/bin/env bash
# Builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer into
# a folder of their own (build-sanitize, or the first argument), runs the
# whole suite headless (sharded across the cores), then the admin
# screens' tests 50 times over: they once died with a SIGSEGV that a plain
# run shows only now and then.
# CI does not call it; it takes a long while on a small machine.
#
#   bash scripts/sanitize.sh [build-folder] [-jN]
#
# Reports go to <build-folder>/sanitize-logs/ (one file per process) and a
# summary is printed at the end.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
dir=${1:-build-sanitize}
jobs=${2:--j2}
# Recovering from an ASan error keeps the shard going, so one finding does
# not hide the tests after it (halt_on_error=0 below needs this flag).
flags="-fsanitize=address,undefined -fsanitize-recover=address -fno-omit-frame-pointer"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTALLIMOR_BUILD_BENCH=OFF -DTALLIMOR_FULL_DEBUG_INFO=ON \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null || exit 1
rm -f "$dir"/src/*_autogen/timestamp "$dir"/tests/*_autogen/timestamp
cmake --build "$dir" --target tallimor_logic_tests tallimor_ui_tests "$jobs" || exit 1

logs="$(cd "$dir" && pwd)/sanitize-logs"
rm -rf "$logs" && mkdir -p "$logs"
export QT_QPA_PLATFORM=offscreen
export TALLIMOR_SECRET_BACKEND=file
# Leaks are reported at exit; a test's own failure still fails the run.
# AddressSanitizer and LeakSanitizer write to report.<pid>. GCC's UBSan is a
# runtime of its own that takes no log_path when AddressSanitizer is loaded
# beside it: its reports land in the process's output (a shard's .out).
export ASAN_OPTIONS="detect_leaks=1:log_path=$logs/report:halt_on_error=0:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:log_path=$logs/report"
export LSAN_OPTIONS="suppressions=$root/scripts/sanitize_leaks.supp:print_suppressions=0"

status=0
start=$(date +%s)
# Each binary in as many shards as there are cores, side by side: one
# sanitized process for a whole binary would take hours. (ctest's listing of a
# sanitized binary outlasts its time limit, and a suite it never ran would
# read as clean.)
shards=$(nproc)
# One binary at a time keeps the sanitizers' memory within a small machine.
for binary in tallimor_logic_tests tallimor_ui_tests; do
  for ((i = 0; i < shards; i++)); do
    GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i "$dir/tests/$binary" --gtest_brief=1 \
      >"$logs/$binary.shard$i.out" 2>&1 &
  done
  for job in $(jobs -p); do wait "$job" || status=1; done
done
"$dir/tests/tallimor_ui_tests" --gtest_filter='AdminScreensTest.*' --gtest_repeat=50 --gtest_brief=1 \
  >"$logs/admin_screens_x50.out" 2>&1 || status=1
end=$(date +%s)

echo "sanitized run: $((end - start)) s"
for out in "$logs"/*.out; do
  # A process that died before its summary ran nothing it could report.
  summary=$(grep -c '^\[==========\] .* ran\.' "$out")
  echo "$(basename "$out"): $(grep -c '^\[  FAILED  \]' "$out") failed test lines, $summary finished runs"
  [ "$summary" -gt 0 ] || status=1
done
echo "tests run: $(cat "$logs"/*.shard*.out | grep -oE '^\[==========\] [0-9]+ tests' | awk '{n += $2} END {print n + 0}')"
# Both places are counted (counting the report files alone once read
# "UBSan reports: 0" over a UBSan line in every UI shard), and any finding
# fails the run whatever the tests said.
reports() { cat "$logs"/report.* "$logs"/*.out 2>/dev/null | grep -cE "$1"; }
ubsan=$(reports ': runtime error: ')
asan=$(reports 'ERROR: AddressSanitizer')
direct=$(reports '^Direct leak')
indirect=$(reports '^Indirect leak')
echo "UBSan reports: $ubsan"
echo "ASan errors:   $asan"
echo "Direct leaks:  $direct"
echo "Indirect leaks: $indirect"
[ $((ubsan + asan + direct + indirect)) -eq 0 ] || status=1
[ -z "$(ls "$logs"/report.* 2>/dev/null)" ] || status=1
exit $status

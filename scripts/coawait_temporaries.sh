#!/usr/bin/env bash
# Lists the places where GCC 12's coroutine lowering destroys a temporary twice
# (heap corruption at run time, without a warning). In a full-expression that
# holds a co_await, these temporaries are hit wherever they stand in it:
#  - one made by aggregate initialisation whose members need destroying: a
#    lambda capturing a QString, shared_ptr, QPointer, weak_ptr... by value, or
#    `Type{...}` / `{...}` of an aggregate with such members;
#  - the class-type result of `cond ? a : b` (a QCoro::Task included) that
#    needs destroying.
# Temporaries made by a constructor (QString, std::function from a lambda
# without such captures, shared_ptr, std::pair...) are safe. The mend: name the
# value in a local before the statement with the co_await.
# Needs clang-query (Debian: clang-tools) and a configured build. Exit 1 when
# something is found. Each file takes clang seconds to parse, so a whole run
# is long on a busy machine: `--since REV` reads only the files changed since
# REV (committed or not), and named files read only those.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-query >/dev/null || { echo "clang-query not found (apt-get install clang-tools)" >&2; exit 2; }
[ -f build/compile_commands.json ] || { echo "configure the build first (scripts/build.sh)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The build's precompiled headers are GCC's; clang reads the plain header instead.
python3 - "$work" <<'PY'
import json, os, re, shutil, sys
work = sys.argv[1]
entries = []
for e in json.load(open("build/compile_commands.json")):
    cmd = e.get("command") or " ".join(e["arguments"])
    def plain(m):
        copy = os.path.join(work, m.group(1).replace("/", "_"))
        if not os.path.exists(copy):
            shutil.copy(m.group(1), copy)
        return "-include " + copy
    try:
        cmd = re.sub(r"-include (\S*cmake_pch\.hxx)", plain, cmd)
    except FileNotFoundError:
        continue
    cmd = cmd.replace("-Winvalid-pch", "")
    e.pop("arguments", None)
    # A unity batch compiles its sources by including them: each gets the
    # batch's command under its own name, or clang guesses one and misses
    # include paths.
    sources = []
    if e["file"].endswith(".cxx") and os.path.exists(e["file"]):
        sources = re.findall(r'^#include "(.+\.cpp)"', open(e["file"]).read(), re.M)
    for source in sources or [e["file"]]:
        entries.append(dict(e, file=source, command=cmd.replace(e["file"], source)))
json.dump(entries, open(os.path.join(work, "compile_commands.json"), "w"))
PY

cat > "$work/query" <<'Q'
set output diag
match cxxBindTemporaryExpr(forCallable(decl().bind("fn")), has(expr(anyOf(lambdaExpr(), initListExpr(), cxxFunctionalCastExpr(has(initListExpr()))))), hasAncestor(exprWithCleanups(forCallable(equalsBoundNode("fn")), hasDescendant(coawaitExpr(forCallable(equalsBoundNode("fn")))))))
match conditionalOperator(forCallable(decl().bind("fn")), anyOf(hasTrueExpression(ignoringImpCasts(cxxBindTemporaryExpr())), hasFalseExpression(ignoringImpCasts(cxxBindTemporaryExpr()))), hasAncestor(exprWithCleanups(forCallable(equalsBoundNode("fn")), hasDescendant(coawaitExpr(forCallable(equalsBoundNode("fn")))))))
Q

if [ "${1:-}" = "--since" ]; then
  files=$( (git diff --name-only "$2" -- src tests; git ls-files --others --exclude-standard -- src tests) |
    grep '\.cpp$' | sort -u | while read -r f; do [ -f "$f" ] && grep -l co_await "$f" || true; done)
elif [ $# -gt 0 ]; then
  files=$(printf '%s\n' "$@")
else
  files=$(grep -rl --include='*.cpp' co_await src tests)
fi
[ -n "$files" ] || { echo "No file with a co_await to read."; exit 0; }
printf '%s\n' $files | sed "s#^\([^/]\)#$PWD/\1#" |
  xargs -P"$(nproc)" -n4 clang-query -p "$work" -f "$work/query" >"$work/out" 2>&1 || true
if grep -q "error:" "$work/out"; then
  grep "error:" "$work/out" | sort -u | head -20 >&2
  exit 2
fi
grep '"root" binds here' "$work/out" | sed 's/: note: "root" binds here//' | sort -u >"$work/hits" || true
if [ -s "$work/hits" ]; then
  echo "Temporaries that GCC 12 destroys twice (name them before the co_await):"
  while IFS=: read -r file line col; do
    printf '%s:%s:%s: %s\n' "$file" "$line" "$col" "$(sed -n "${line}p" "$file" | sed 's/^ *//')"
  done <"$work/hits"
  exit 1
fi
echo "No co_await full-expression holds a temporary of either kind."

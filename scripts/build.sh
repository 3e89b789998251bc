#!/usr/bin/env bash
# Configures and builds into ./build (Ninja, ccache when present).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
else
  # The unity batches are packed from what the sources declare; a merge or a
  # new helper can change that, so the packing is redone before every build
  # (the batch files are rewritten only where they change).
  cmake -S . -B build >/dev/null
fi
# Qt's moc misses a header that arrives with a new file unless its scan is redone;
# dropping the stamp makes it look again (it only re-runs moc where needed).
rm -f build/src/*_autogen/timestamp build/tests/*_autogen/timestamp
cmake --build build "$@"

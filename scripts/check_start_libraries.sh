#!/usr/bin/env bash
# The program must start without the libraries its modules bring (camera and
# sound, barcodes, charts, Bluetooth, speech, spreadsheets, Code 128 bars): they are
# loaded when a feature first needs them. Lists every such library the
# program still needs, directly or through another library, and exits 1 if any.
# Usage: check_start_libraries.sh PROGRAM
set -euo pipefail
program=${1:?usage: check_start_libraries.sh PROGRAM}
late='libQt6Charts|libQt6OpenGLWidgets|libQt6Multimedia|libZXing|libQt6Bluetooth|libpocketsphinx|libsphinxbase|libxlsxwriter|libcrypto|libzint'
found=$(ldd "$program" | grep -E "^\s*($late)\." || true)
if [ -n "$found" ]; then
  echo "$program loads at start what only a feature in use needs:"
  echo "$found"
  exit 1
fi
echo "$program: no library of a late-loaded feature is needed at start"

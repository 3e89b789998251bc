#!/usr/bin/env bash
# Keeps the layers apart, file by file (the libraries alone would let a logic
# file reach a widget header through an include folder, and core reach up):
#  - nothing in src/core includes a feature or the program (src/app);
#  - no feature includes src/app, nor a core header whose .cpp lives under
#    src/app (a core header the program defines is the program in disguise);
#  - no file of the logic libraries (everything outside the screens, widgets,
#    dialogs, theme, presentation and ui folders) includes a Qt Widgets header
#    or one of those folders' headers;
#  - a module (src/modules) includes of the program only the interfaces it
#    implements (core's *_module.h): it is loaded into the program and links
#    nothing of it.
# Prints every offending include as file:line and exits 1 when there is one.
# Usage: check_layers.sh [ROOT]   (ROOT holds src/; the repository by default)
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
widgets_dir="$(qmake6 -query QT_INSTALL_HEADERS 2>/dev/null || true)/QtWidgets"
exec python3 - "$root" "$widgets_dir" <<'PY'
import os
import re
import sys

root, widgets_dir = sys.argv[1], sys.argv[2]
src = os.path.join(root, "src")
UI_FOLDER = re.compile(r"/(screens|widgets|dialogs|theme|presentation|ui)/")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')

# Qt Widgets' class headers (QLabel, QWidget...) are named without .h; the
# list comes from the installed module so a new widget class is caught too.
# Without it the check would pass what it cannot see: it stops instead.
if not os.path.isdir(widgets_dir):
    print(f"Qt Widgets headers not found at {widgets_dir} (qmake6 -query QT_INSTALL_HEADERS)", file=sys.stderr)
    sys.exit(2)
widget_headers = set(os.listdir(widgets_dir))


def sources():
    for folder, _, names in os.walk(src):
        for name in sorted(names):
            if name.endswith((".cpp", ".h")):
                path = os.path.join(folder, name)
                yield os.path.relpath(path, src).replace(os.sep, "/")


files = sorted(sources())
# A core header is defined by the program when its .cpp is under src/app.
app_cpp_names = {os.path.basename(f)[:-4] for f in files if f.startswith("app/") and f.endswith(".cpp")}
core_defined_in_app = {f for f in files if f.startswith("core/") and f.endswith(".h")
                       and os.path.basename(f)[:-2] in app_cpp_names
                       and f[:-2] + ".cpp" not in files}

faults = []
for rel in files:
    in_core = rel.startswith("core/")
    in_feature = rel.startswith("features/")
    in_module = rel.startswith("modules/")
    logic = not UI_FOLDER.search("/" + rel) and rel != "app/main.cpp" and not in_module
    with open(os.path.join(src, rel), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            quoted, target = m.group(1) == '"', m.group(2)
            why = None
            if quoted and in_core and target.startswith("features/"):
                why = "core includes a feature"
            elif quoted and in_core and target.startswith("app/"):
                why = "core includes the program"
            elif quoted and in_feature and target.startswith("app/"):
                why = "a feature includes the program"
            elif quoted and in_feature and target in core_defined_in_app:
                why = "a feature includes a core header that src/app defines"
            elif quoted and in_module and "/" in target and not (target.startswith("core/") and target.endswith("_module.h")):
                why = "a module includes the program's code"
            elif logic and not quoted and (target.startswith("QtWidgets/") or target in widget_headers):
                why = "a logic file includes a Qt Widgets header"
            elif logic and quoted and UI_FOLDER.search("/" + target):
                why = "a logic file includes a screen's header"
            if why:
                faults.append(f"src/{rel}:{number}: {why}: {line.strip()}")

for fault in faults:
    print(fault)
if faults:
    print(f"{len(faults)} include(s) cross a layer", file=sys.stderr)
    sys.exit(1)
print("layers: no include crosses a layer")
PY

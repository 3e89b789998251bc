"""The layer check must name each include that crosses a layer and pass a
tree whose includes all point down: a check that misses one lets core grow
back into the features unseen."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "check_layers.sh")

# Files every case starts from: a core header defined in core, one defined by
# the program, a feature with a screen and a logic file.
BASE = {
    "core/utils/money.h": "#pragma once\n",
    "core/utils/money.cpp": '#include "core/utils/money.h"\n#include <QString>\n',
    "core/widgets/routes.h": "#pragma once\n",
    "core/widgets/routes.cpp": '#include "core/widgets/routes.h"\n#include <QWidget>\n',
    "core/nav/launcher.h": "#pragma once\n",
    "app/ui/launcher.cpp": '#include "core/nav/launcher.h"\n#include "features/a/screens/a_screen.h"\n',
    "app/main.cpp": "#include <QApplication>\n",
    "features/a/screens/a_screen.h": '#pragma once\n#include <QLabel>\n#include "core/widgets/routes.h"\n',
    "features/a/logic/a_rules.cpp": '#include "core/utils/money.h"\n#include <QtCore/QString>\n',
    "core/platform/chart_module.h": "#pragma once\n",
    "modules/charts/charts.cpp": '#include "core/platform/chart_module.h"\n#include <QGraphicsView>\n',
}


def run(extra):
    with tempfile.TemporaryDirectory() as root:
        for rel, text in {**BASE, **extra}.items():
            path = os.path.join(root, "src", rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        done = subprocess.run(["bash", SCRIPT, root], capture_output=True, text=True)
        return done.returncode, done.stdout


class LayerCheck(unittest.TestCase):
    def test_a_tree_whose_includes_point_down_passes(self):
        code, out = run({})
        self.assertEqual(code, 0, out)

    def test_each_crossing_include_is_named(self):
        cases = [
            ("core/network/sync.cpp", '#include "core/utils/money.h"\n#include "features/a/logic/a_rules.h"\n',
             "src/core/network/sync.cpp:2: core includes a feature"),
            ("core/state/store.cpp", '#include "app/startup.h"\n', "src/core/state/store.cpp:1: core includes the program"),
            ("features/b/logic/b.cpp", '#include "app/ui/launcher.h"\n', "src/features/b/logic/b.cpp:1: a feature includes the program"),
            ("features/b/screens/b_screen.cpp", '#include <QLabel>\n#include "core/nav/launcher.h"\n',
             "src/features/b/screens/b_screen.cpp:2: a feature includes a core header that src/app defines"),
            ("features/b/providers/b.cpp", "#include <QLineEdit>\n", "src/features/b/providers/b.cpp:1: a logic file includes a Qt Widgets header"),
            ("core/utils/text.cpp", "#include <QtWidgets/QLabel>\n", "src/core/utils/text.cpp:1: a logic file includes a Qt Widgets header"),
            ("features/b/logic/b.cpp", '#include "features/a/screens/a_screen.h"\n',
             "src/features/b/logic/b.cpp:1: a logic file includes a screen's header"),
            ("modules/charts/charts.cpp", '#include "core/platform/chart_module.h"\n#include "core/utils/money.h"\n',
             "src/modules/charts/charts.cpp:2: a module includes the program's code"),
        ]
        for rel, text, expected in cases:
            with self.subTest(file=rel, include=text):
                code, out = run({rel: text})
                self.assertEqual(code, 1, out)
                self.assertIn(expected, out)


if __name__ == "__main__":
    unittest.main()

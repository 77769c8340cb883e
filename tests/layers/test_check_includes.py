"""The layer check finds each kind of crossing in a small tree and passes a clean one."""
import pathlib
import tempfile
import unittest

import check_includes


def faults_of(files):
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        for name, text in files.items():
            path = root / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding="utf-8")
        return check_includes.check(root)


class LayerCheck(unittest.TestCase):
    def test_each_crossing_is_found(self):
        cases = [
            ("support/a.cpp", '#include "context/b.h"\n'),
            ("context/a.cpp", '#include "platform/window_shell.h"\n'),
            ("platform/a.h", '#include "bridge/bridge.h"\n'),
            ("bridge/a.cpp", '#include "src/run.h"\n'),
            ("bridge/a.cpp", '#include "platform/gtk/shell_window.h"\n'),
            ("src/a.cpp", '#include "platform/gtk/gtk_window_shell.h"\n'),
            ("platform/gtk/a.cpp", '#include "bridge/bridge.h"\n'),
            ("platform/gtk/a.cpp", '#include "src/main_window.h"\n'),
            ("platform/gtk/a.cpp", '#include "platform/win32/window.h"\n'),
            ("src/a.cpp", "#include <gtk/gtk.h>\n"),
            ("bridge/a.cpp", "#include <windows.h>\n"),
            ("platform/a.cpp", "#include <webkit2/webkit2.h>\n"),
        ]
        for name, text in cases:
            with self.subTest(file=name, include=text.strip()):
                self.assertEqual(len(faults_of({name: text})), 1)

    def test_downward_includes_and_the_top_layers_pass(self):
        files = {
            "context/a.cpp": '#include "support/result.h"\n',
            "platform/a.h": '#include "context/shell_config.h"\n#include <string>\n',
            "bridge/a.cpp": '#include "platform/window_shell.h"\n#include "context/x.h"\n',
            "src/a.cpp": '#include "bridge/bridge.h"\n',
            "platform/gtk/a.cpp": '#include "platform/gtk/b.h"\n#include "platform/menu.h"\n'
                                  "#include <gtk/gtk.h>\n",
            "tests/a.cpp": '#include "platform/gtk/b.h"\n#include "src/run.h"\n',
            "bench/a.cpp": '#include "src/shell_assembly.h"\n',
        }
        self.assertEqual(faults_of(files), [])


if __name__ == "__main__":
    unittest.main()

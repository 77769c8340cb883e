"""The layer check finds each kind of crossing in a small tree and passes a clean one."""
import pathlib
import tempfile
import unittest

import check_includes


def write(root, files):
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")


def faults_of(files):
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        write(root, files)
        return check_includes.check(root)


def faults_with_build(files, build_files, layers, cache):
    """The faults of a project tree checked with a build folder that exposes `layers` and
    whose CMakeCache.txt holds `cache` (lines; "@" stands for the temporary folder)."""
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder) / "project"
        build = pathlib.Path(folder) / "build"
        write(root, files)
        write(pathlib.Path(folder), build_files)
        for layer in layers:
            (build / "layers" / layer).mkdir(parents=True)
        (build / "CMakeCache.txt").write_text(
            "".join(line.replace("@", folder) + "\n" for line in cache), encoding="utf-8")
        return check_includes.check(root, build)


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
            # Project headers in angle brackets, and relative includes of project headers.
            ("support/a.cpp", "#include <context/b.h>\n"),
            ("platform/gtk/a.cpp", "#include <bridge/bridge.h>\n"),
            ("src/a.cpp", "#include <platform/gtk/shell_window.h>\n"),
            ("context/a.cpp", '#include "../bridge/bridge.h"\n'),
            ("platform/gtk/a.cpp", '#include "../../src/main_window.h"\n'),
            ("platform/gtk/a.cpp", '#include "../win32/window.h"\n'),
            ("src/a.cpp", '#include "../platform/gtk/shell_window.h"\n'),
            # Toolkit and Windows headers beyond the obvious ones.
            ("src/a.cpp", "#include <objbase.h>\n"),
            ("bridge/a.cpp", "#include <shlwapi.h>\n"),
            ("platform/a.cpp", "#include <bcrypt.h>\n"),
            ("context/a.cpp", "#include <X11/Xlib.h>\n"),
            ("src/a.cpp", "#include <gdk-pixbuf/gdk-pixbuf.h>\n"),
            ("src/a.cpp", "#include <WebView2.h>\n"),
            ("src/a.cpp", "#include <WebView2EnvironmentOptions.h>\n"),
            ("bridge/a.cpp", "#include <wrl/client.h>\n"),
            ("support/a.cpp", "#include <knownfolders.h>\n"),
            ("support/a.cpp", "#include <processthreadsapi.h>\n"),
            ("support/a.cpp", "#include <glib-object.h>\n"),
            ("support/a.cpp", "#include <jsc/jsc.h>\n"),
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

    def test_a_folder_under_platform_is_a_back_end_whatever_its_name(self):
        cases = [
            ("platform/cocoa/a.cpp", '#include "bridge/bridge.h"\n'),
            ("src/a.cpp", '#include "platform/cocoa/window.h"\n'),
            ("platform/cocoa/a.cpp", '#include "platform/gtk/shell_window.h"\n'),
        ]
        for name, text in cases:
            with self.subTest(file=name, include=text.strip()):
                self.assertEqual(len(faults_of({name: text, "platform/gtk/b.h": ""})), 1)
        self.assertEqual(faults_of({"platform/cocoa/a.cpp": '#include "platform/cocoa/b.h"\n'
                                                            '#include "b.h"\n',
                                    "platform/cocoa/b.h": ""}), [])

    def test_the_web_view_decisions_are_toolkit_free_and_seen_by_back_ends_and_above(self):
        cases = [
            ("platform/web_view/a.cpp", "#include <webkit2/webkit2.h>\n"),
            ("platform/web_view/a.cpp", "#include <windows.h>\n"),
            ("platform/web_view/a.cpp", '#include "platform/gtk/shell_window.h"\n'),
            ("platform/web_view/a.cpp", '#include "bridge/bridge.h"\n'),
            ("platform/window_shell.h", '#include "platform/web_view/b.h"\n'),
        ]
        for name, text in cases:
            with self.subTest(file=name, include=text.strip()):
                self.assertEqual(len(faults_of({name: text, "platform/web_view/b.h": ""})), 1)
        self.assertEqual(faults_of({
            "platform/web_view/b.h": '#include "platform/menu.h"\n#include "support/result.h"\n',
            "platform/web_view/a.cpp": '#include "platform/web_view/b.h"\n#include "b.h"\n',
            "platform/gtk/a.cpp": '#include "platform/web_view/b.h"\n',
            "platform/win32/a.cpp": '#include "platform/web_view/b.h"\n',
            "bridge/a.cpp": '#include "platform/web_view/b.h"\n',
            "src/a.cpp": '#include "platform/web_view/b.h"\n',
        }), [])

    def test_the_build_names_the_project_folders_and_the_toolkit_include_folders(self):
        project = {
            # A back end that finds a package through pkg-config, and one that carries a shim.
            "platform/gtk/CMakeLists.txt": "pkg_check_modules(WIDGETS REQUIRED gtk+-3.0)\n",
            "platform/win32/shims/EventToken.h": "",
            "src/a.cpp": "#include <widgetkit.h>\n",
            "bridge/a.cpp": "#include <EventToken.h>\n",
            "context/a.cpp": "#include <webview2_uuids.h>\n",
            "support/a.cpp": "#include <sys/stat.h>\n#include <string>\n",
            "platform/gtk/a.cpp": "#include <widgetkit.h>\n",
        }
        build = {
            "widgets/include/widgetkit.h": "",
            "build/webview2-sdk/generated/webview2_uuids.h": "",
        }
        cache = ["WIDGETS_INCLUDE_DIRS:INTERNAL=@/widgets/include;/usr/include"]
        faults = faults_with_build(project, build, ["support", "context", "platform", "bridge",
                                                    "src"], cache)
        self.assertEqual(sorted(fault.split(":")[0] for fault in faults),
                         ["bridge/a.cpp", "context/a.cpp", "src/a.cpp"])
        # A folder the build exposes that the layers do not rank is a fault of its own, and
        # its headers are project headers.
        faults = faults_with_build({"support/a.cpp": "#include <extras/x.h>\n"}, {},
                                   ["support", "extras"], [])
        self.assertEqual(len(faults), 2)


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own, or when code outside
a back end includes a toolkit's or engine's header.

The layers, lowest first: support <- context <- platform (the interface) <- bridge <- src.
A back end (platform/<toolkit>/) implements the interface and sees support, context, the
interface and its own folder only; what it needs of the bridge comes through the hooks it is
handed. Only a back end includes toolkit headers. tools/, icons/, tests/, bench/ and fuzz/ sit
on top and may include any layer.

Usage: check_includes.py <project folder>
"""
import pathlib
import re
import sys

# Folder of a file -> the folders its project includes may come from.
LAYERS = {
    "support": {"support"},
    "context": {"support", "context"},
    "platform": {"support", "context", "platform"},
    "bridge": {"support", "context", "platform", "bridge"},
    "src": {"support", "context", "platform", "bridge", "src"},
}
BACK_END_SEES = {"support", "context", "platform"}
ON_TOP = {"tools", "icons", "tests", "bench", "fuzz"}
BACK_ENDS = {"gtk", "win32"}

# Headers of the toolkits and engines, by their include path.
TOOLKIT_HEADER = re.compile(
    r"^(gtk|gdk|glib|gio|gobject|webkit2?|jsc|JavaScriptCore|libsoup|cairo|windows|winuser|"
    r"wrl|shellapi|shlobj|commctrl|WebView2)([/.]|EnvironmentOptions)", re.IGNORECASE)
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCES = {".h", ".hpp", ".cpp", ".cc", ".in"}


def back_end_of(parts):
    """The back end folder of a path under platform/, or None for the interface."""
    if len(parts) > 2 and parts[0] == "platform" and parts[1] in BACK_ENDS:
        return parts[1]
    return None


def allowed(file_parts, included):
    """None when `included` (a project path) may be included by the file, else the reason."""
    top = file_parts[0]
    target = included.split("/")
    if top in ON_TOP:
        return None
    target_back_end = back_end_of(target)
    back_end = back_end_of(file_parts)
    if back_end:
        if target_back_end == back_end:
            return None
        if target[0] in BACK_END_SEES and target_back_end is None:
            return None
        return f"the {back_end} back end sees only support, context and the platform interface"
    if target_back_end:
        return "only the back end itself includes its headers"
    if target[0] not in LAYERS[top]:
        return f"{top} may include only {', '.join(sorted(LAYERS[top]))}"
    return None


def check(root):
    faults = []
    for path in sorted(root.rglob("*")):
        relative = path.relative_to(root)
        parts = relative.parts
        if parts[0] not in LAYERS and parts[0] not in ON_TOP:
            continue
        if path.suffix not in SOURCES or not path.is_file():
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            bracket, name = match.groups()
            where = f"{relative}:{number}: {name}"
            if bracket == "<":
                if back_end_of(parts) or parts[0] in ON_TOP:
                    continue
                if TOOLKIT_HEADER.match(name):
                    faults.append(f"{where}: only a back end includes toolkit headers")
                continue
            if name.split("/")[0] not in LAYERS:
                continue  # a header of the same folder's generated files or a tool's own
            reason = allowed(parts, name)
            if reason:
                faults.append(f"{where}: {reason}")
    return faults


def main():
    root = pathlib.Path(sys.argv[1]).resolve()
    faults = check(root)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) cross the layers")
        return 1
    print("every include keeps to its layer")
    return 0


if __name__ == "__main__":
    sys.exit(main())

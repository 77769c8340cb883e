#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own, or when code outside
a back end includes a toolkit's or engine's header.

The layers, lowest first: support <- context <- platform (the interface) <- bridge <- src.
A back end (each folder platform/<toolkit>/) implements the interface and sees support,
context, the interface and its own folder only; what it needs of the bridge comes through the
hooks it is handed. Only a back end includes toolkit headers. platform/web_view/ is no back end:
it holds the toolkit-free decisions of each web view (its controller, pop-up admission, page
recovery, downloads, the shell's protocol requests, display text, zoom, keys, permissions,
printing), which every back end carries out; it sees what the interface sees, the back ends and
the layers above see it, and the interface's own files do not depend on it. tools/, icons/, tests/, bench/
and fuzz/ sit on top and may include any layer.

An include is read the way the compiler finds it: "name" first beside the including file (a
relative include of a project header is checked as the header it reaches), then, like <name>,
in the include folders. A project header is one under a folder that the build exposes (the
folders in <build>/layers/, see cmake/LayerIncludes.cmake); a toolkit header is one that
TOOLKIT_HEADER names, one that lies in an include folder of a package a back end's
CMakeLists.txt finds (as the build's CMakeCache.txt records it) or of the web view SDK, or one
that lies in a back end's own folders.

Usage: check_includes.py <project folder> [<build folder>]
"""
import os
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
# Folders under platform/ that are no back end (see above).
WEB_VIEW_DECISIONS = "web_view"
ON_TOP = {"tools", "icons", "tests", "bench", "fuzz"}

# Headers of the toolkits and engines and of the operating systems' window APIs, by their
# include path: GTK and its stack (GLib, GIO, GDK, gdk-pixbuf, Pango, cairo, X11, ...),
# WebKitGTK and JavaScriptCore, and Win32, COM and the web view SDK (the SDK's headers, the
# files generated from them, and Windows headers in general).
_LINUX_TOOLKITS = (r"gtk|gdk|gdkx|gdk-pixbuf|glib|glib-object|gio|gobject|gmodule|girepository|"
                   r"webkit|webkit2|webkitdom|jsc|JavaScriptCore|libsoup|cairo|pango|pangocairo|"
                   r"atk|harfbuzz|X11|xcb|epoxy|wayland-\w+")
_WINDOWS_FOLDERS = r"wrl|wil|winrt|atl\w*"
_WINDOWS_HEADERS = (r"windows|windowsx|win\w*|objbase|objidl\w*|ole\w*|oaidl|unknwn|"
                    r"combaseapi|comdef|comutil|shlwapi|shellapi|shlobj\w*|shobjidl\w*|shtypes|"
                    r"knownfolders|commctrl|commdlg|bcrypt|ncrypt|dwmapi|uxtheme|psapi|tlhelp32|"
                    r"\w+api|strsafe|tchar|rpc\w*|propvarutil|propsys|dbghelp|userenv|sddl|"
                    r"versionhelpers|lmcons|eventtoken|mmsystem|d2d1\w*|dwrite\w*|dxgi\w*|"
                    r"d3d\w*|webview2\w*")
TOOLKIT_HEADER = re.compile(
    rf"^(?:(?:{_LINUX_TOOLKITS})(?:[/.-]|$)|(?:{_WINDOWS_FOLDERS})/|(?:{_WINDOWS_HEADERS})\.h$)",
    re.IGNORECASE)
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCES = {".h", ".hpp", ".cpp", ".cc", ".in"}
# General include folders (the system's, and its multiarch one): what lies there is no
# toolkit's own.
GENERAL_INCLUDE_FOLDER = re.compile(r"^/usr(?:/local)?/include(?:/\w+-linux-gnu\w*)?/?$")
PKG_CHECK = re.compile(r"pkg_check_modules\(\s*(\w+)")


def back_ends_of(root):
    """Every back end: each folder directly under platform/."""
    platform = root / "platform"
    if not platform.is_dir():
        return set()
    return {entry.name for entry in platform.iterdir()
            if entry.is_dir() and entry.name != WEB_VIEW_DECISIONS}


def project_folders_of(build):
    """The folders that the build exposes as include roots (<build>/layers/<folder>)."""
    return {entry.name for entry in (build / "layers").iterdir() if entry.is_dir()}


def toolkit_folders_of(root, build, back_ends):
    """The include folders of what the back ends build against: the packages each back end's
    CMakeLists.txt finds with pkg-config, as the build's cache records them, and the web view
    SDK's headers and the files generated from them."""
    packages = set()
    for back_end in back_ends:
        lists = root / "platform" / back_end / "CMakeLists.txt"
        if lists.is_file():
            packages |= set(PKG_CHECK.findall(lists.read_text(encoding="utf-8")))
    cache = {}
    cache_file = build / "CMakeCache.txt"
    if cache_file.is_file():
        for line in cache_file.read_text(encoding="utf-8", errors="replace").splitlines():
            name, _, value = line.partition("=")
            cache[name.split(":")[0]] = value
    folders = set()
    for package in packages:
        folders |= {pathlib.Path(f) for f in cache.get(package + "_INCLUDE_DIRS", "").split(";")
                    if f}
    if cache.get("TARMEL_WEBVIEW2_SDK_DIR"):
        folders.add(pathlib.Path(cache["TARMEL_WEBVIEW2_SDK_DIR"]) / "include")
    folders.add(build / "webview2-sdk" / "generated")
    return {f for f in folders if f.is_dir() and not GENERAL_INCLUDE_FOLDER.match(str(f))}


class Checker:
    def __init__(self, root, project_folders=None, toolkit_folders=()):
        self.root = root
        self.back_ends = back_ends_of(root)
        self.project_folders = set(project_folders or LAYERS)
        # Every folder of a back end: a header there (an SDK shim, say) is the back end's own.
        self.toolkit_folders = list(toolkit_folders) + [
            folder for back_end in sorted(self.back_ends)
            for folder in [root / "platform" / back_end,
                           *(root / "platform" / back_end).rglob("*")] if folder.is_dir()]

    @staticmethod
    def back_end_of(parts):
        """The back end folder of a path under platform/ (every folder there is one), or None
        for the interface."""
        if len(parts) > 2 and parts[0] == "platform" and parts[1] != WEB_VIEW_DECISIONS:
            return parts[1]
        return None

    def is_toolkit_header(self, name):
        return bool(TOOLKIT_HEADER.match(name)) or any(
            (folder / name).is_file() for folder in self.toolkit_folders)

    def allowed(self, file_parts, target):
        """None when the project header `target` (its parts) may be included by the file,
        else the reason."""
        top = file_parts[0]
        if top in ON_TOP:
            return None
        target_back_end = self.back_end_of(target)
        back_end = self.back_end_of(file_parts)
        if back_end:
            if target_back_end == back_end:
                return None
            if target[0] in BACK_END_SEES and target_back_end is None:
                return None
            return f"the {back_end} back end sees only support, context and the platform interface"
        if target_back_end:
            return "only the back end itself includes its headers"
        if (top == "platform" and len(file_parts) == 2 and len(target) > 2
                and target[1] == WEB_VIEW_DECISIONS):
            return "the platform interface does not depend on the web view's decisions"
        if target[0] not in LAYERS[top]:
            return f"{top} may include only {', '.join(sorted(LAYERS[top]))}"
        return None

    def project_header(self, path, bracket, name):
        """The parts of the project header that the include reaches, or None."""
        if bracket == '"':
            # Beside the including file: where the header is, or where a name that starts
            # with "./" or "../" points (as a path, before it is created).
            beside = pathlib.Path(os.path.normpath(path.parent / name))
            if beside.is_file() or name.startswith(("./", "../")):
                try:
                    return beside.relative_to(self.root).parts
                except ValueError:
                    return None
        parts = pathlib.PurePosixPath(name).parts
        if parts and parts[0] in self.project_folders:
            return parts
        return None

    def faults_of_include(self, parts, path, bracket, name):
        in_back_end = self.back_end_of(parts) is not None
        target = self.project_header(path, bracket, name)
        if target is not None:
            if target[0] not in LAYERS and target[0] not in ON_TOP:
                return [f"{target[0]}/ is a project folder without a place among the layers"]
            reason = self.allowed(parts, target)
            return [reason] if reason else []
        if not in_back_end and parts[0] not in ON_TOP and self.is_toolkit_header(name):
            return ["only a back end includes toolkit headers"]
        return []

    def check(self):
        faults = []
        for folder in sorted(self.project_folders - set(LAYERS)):
            faults.append(f"the build exposes {folder}/, which has no place among the layers")
        folders = [self.root / top for top in sorted(set(LAYERS) | ON_TOP)]
        for path in sorted(p for folder in folders if folder.is_dir() for p in folder.rglob("*")):
            relative = path.relative_to(self.root)
            parts = relative.parts
            if path.suffix not in SOURCES or not path.is_file():
                continue
            for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                bracket, name = match.groups()
                for reason in self.faults_of_include(parts, path, bracket, name):
                    faults.append(f"{relative}:{number}: {name}: {reason}")
        return faults


def check(root, build=None):
    """The faults of the project at `root`; `build`, a configured build folder, adds the
    folders that build exposes and the toolkits' include folders it knows."""
    root = pathlib.Path(root).resolve()
    if build is None:
        return Checker(root).check()
    build = pathlib.Path(build).resolve()
    back_ends = back_ends_of(root)
    return Checker(root, project_folders_of(build),
                   toolkit_folders_of(root, build, back_ends)).check()


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    faults = check(*sys.argv[1:])
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) cross the layers")
        return 1
    print("every include keeps to its layer")
    return 0


if __name__ == "__main__":
    sys.exit(main())

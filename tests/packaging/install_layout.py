"""What an install of the shell puts where, relative to the install prefix."""

import configparser
import struct

IDENTIFIER = "de.tarmel.erp"
PACKAGE_NAME = "tarmel-erp"
VERSION = "1.0.0"
# The sizes of the images in icons/icon.ico; the theme holds the icon at each of them.
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)

EXECUTABLE = f"bin/{PACKAGE_NAME}"
# The web process extension, which the program looks for in lib/<identifier>/ beside bin/.
WEB_PROCESS_EXTENSION = f"lib/{IDENTIFIER}/libtarmel-page-bridge.so"
DESKTOP_ENTRY = f"share/applications/{IDENTIFIER}.desktop"
METAINFO = f"share/metainfo/{IDENTIFIER}.metainfo.xml"


def theme_icon(size):
    return f"share/icons/hicolor/{size}x{size}/apps/{IDENTIFIER}.png"


EXPECTED_FILES = {
    EXECUTABLE,
    WEB_PROCESS_EXTENSION,
    DESKTOP_ENTRY,
    METAINFO,
    f"share/man/man1/{PACKAGE_NAME}.1.gz",
    f"share/doc/{PACKAGE_NAME}/copyright",
    f"share/doc/{PACKAGE_NAME}/changelog.gz",
} | {theme_icon(size) for size in ICON_SIZES}


def png_size(path):
    """Width and height from a PNG file's header chunk."""
    with open(path, "rb") as png:
        header = png.read(24)
    if header[:8] != b"\x89PNG\r\n\x1a\n" or header[12:16] != b"IHDR":
        raise AssertionError(f"{path} is not a PNG file")
    return struct.unpack(">II", header[16:24])


def desktop_entry(path):
    """The keys of the [Desktop Entry] group."""
    launcher = configparser.ConfigParser(interpolation=None)
    launcher.optionxform = str  # keys are case-sensitive
    launcher.read(path, encoding="utf-8")
    return launcher["Desktop Entry"]

"""The executable's resources read back from the .exe without Windows (pefile): version
information, application manifest and icon group."""

import os
import struct
import unittest
import xml.etree.ElementTree as ET

import pefile

EXECUTABLE = os.environ["TARMEL_WINDOWS_EXE"]
ICON_FILE = os.environ["TARMEL_ICON_FILE"]

RT_ICON, RT_VERSION, RT_GROUP_ICON, RT_MANIFEST = 3, 16, 14, 24
APP_ICON_GROUP_ID = 32512
LANG_EN_US = 0x409
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"

EXPECTED_STRINGS = {
    "CompanyName": "Tarmel GmbH",
    "FileDescription": "Tarmel ERP",
    "FileVersion": "1.0.0",
    "InternalName": "tarmel-erp",
    "LegalCopyright": "\u00a9 Tarmel GmbH",
    "OriginalFilename": "tarmel-erp.exe",
    "ProductName": "Tarmel ERP",
    "ProductVersion": "1.0.0",
}

ASM_V1 = "urn:schemas-microsoft-com:asm.v1"
SETTINGS_2005 = "http://schemas.microsoft.com/SMI/2005/WindowsSettings"
SETTINGS_2016 = "http://schemas.microsoft.com/SMI/2016/WindowsSettings"
SETTINGS_2019 = "http://schemas.microsoft.com/SMI/2019/WindowsSettings"


def resources(pe, type_id):
    """{(id, language): bytes} of one resource type."""
    found = {}
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if kind.id != type_id:
            continue
        for entry in kind.directory.entries:
            for language in entry.directory.entries:
                data = language.data.struct
                found[(entry.id, language.id)] = pe.get_data(data.OffsetToData, data.Size)
    return found


def ico_images(path):
    """The images of an .ico file in its order, as (width, height, bytes)."""
    with open(path, "rb") as f:
        blob = f.read()
    _, kind, count = struct.unpack_from("<HHH", blob, 0)
    assert kind == 1
    images = []
    for i in range(count):
        w, h, _, _, _, _, size, offset = struct.unpack_from("<BBBBHHII", blob, 6 + 16 * i)
        images.append((w or 256, h or 256, blob[offset:offset + size]))
    return images


def translations(version_resource):
    """The (language, code page) pairs of VarFileInfo's "Translation", read from the raw
    resource (pefile keeps only the last pair)."""
    key = "Translation".encode("utf-16-le") + b"\0\0"
    at = version_resource.index(key)
    header = at - 6
    value_length = struct.unpack_from("<H", version_resource, header + 2)[0]
    value = (at + len(key) + 3) & ~3
    words = struct.unpack_from(f"<{value_length // 2}H", version_resource, value)
    return list(zip(words[0::2], words[1::2]))


def png_header(data):
    """(width, height, bit depth, colour type) of a PNG image."""
    assert data.startswith(PNG_SIGNATURE), "not a PNG image"
    width, height, depth, colour = struct.unpack_from(">IIBB", data, 16)
    return width, height, depth, colour


class ResourceTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(EXECUTABLE)

    def test_the_program_is_a_64_bit_gui_program(self):
        self.assertEqual(self.pe.FILE_HEADER.Machine, pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"])
        self.assertEqual(self.pe.OPTIONAL_HEADER.Subsystem,
                         pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"])

    def test_the_runtime_is_linked_in(self):
        imported = {entry.dll.decode().lower() for entry in self.pe.DIRECTORY_ENTRY_IMPORT}
        for runtime in ("libstdc++-6.dll", "libgcc_s_seh-1.dll", "libwinpthread-1.dll"):
            self.assertNotIn(runtime, imported)
        self.assertIn("user32.dll", imported)

    def test_fixed_version_information(self):
        fixed = self.pe.VS_FIXEDFILEINFO[0]
        self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS), (0x00010000, 0))
        self.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS), (0x00010000, 0))
        self.assertEqual((fixed.FileFlagsMask, fixed.FileFlags), (0x3F, 0))
        self.assertEqual(fixed.FileOS, 0x40004)  # VOS_NT_WINDOWS32
        self.assertEqual((fixed.FileType, fixed.FileSubtype), (1, 0))  # VFT_APP

    def test_version_strings_in_the_neutral_and_the_german_table(self):
        tables = {}
        for info in self.pe.FileInfo[0]:
            if info.Key == b"StringFileInfo":
                for table in info.StringTable:
                    tables[table.LangID.decode()] = {k.decode(): v.decode()
                                                     for k, v in table.entries.items()}
        self.assertEqual(sorted(tables), ["000004b0", "040704b0"])
        for key, table in tables.items():
            with self.subTest(table=key):
                self.assertEqual(table, EXPECTED_STRINGS)
        version = next(iter(resources(self.pe, RT_VERSION).values()))
        self.assertEqual(translations(version), [(0x0000, 0x04B0), (0x0407, 0x04B0)])

    def test_manifest_settings(self):
        manifests = resources(self.pe, RT_MANIFEST)
        self.assertEqual([key[0] for key in manifests], [1])
        root = ET.fromstring(next(iter(manifests.values())))
        dependencies = root.findall(f"{{{ASM_V1}}}dependency/{{{ASM_V1}}}dependentAssembly/"
                                    f"{{{ASM_V1}}}assemblyIdentity")
        self.assertEqual([d.attrib for d in dependencies], [{
            "type": "win32", "name": "Microsoft.Windows.Common-Controls", "version": "6.0.0.0",
            "processorArchitecture": "*", "publicKeyToken": "6595b64144ccf1df", "language": "*"}])
        settings = {element.tag: element.text for element in root.iter()
                    if element.tag.startswith("{http://schemas.microsoft.com/SMI/")}
        self.assertEqual(settings, {
            f"{{{SETTINGS_2005}}}dpiAware": "true/pm",
            f"{{{SETTINGS_2016}}}dpiAwareness": "PerMonitorV2",
            f"{{{SETTINGS_2019}}}activeCodePage": "UTF-8",
        })
        self.assertIsNone(root.find(".//{urn:schemas-microsoft-com:asm.v3}requestedExecutionLevel"))

    def test_icon_group_holds_the_images_of_the_icon_file_in_order(self):
        groups = resources(self.pe, RT_GROUP_ICON)
        self.assertEqual(list(groups), [(APP_ICON_GROUP_ID, LANG_EN_US)])
        group = groups[(APP_ICON_GROUP_ID, LANG_EN_US)]
        _, kind, count = struct.unpack_from("<HHH", group, 0)
        self.assertEqual((kind, count), (1, 7))
        icons = resources(self.pe, RT_ICON)
        expected = ico_images(ICON_FILE)
        sizes = []
        for i in range(count):
            w, h, _, _, _, _, size, icon_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
            self.assertEqual(icon_id, i + 1)
            data = icons[(icon_id, LANG_EN_US)]
            self.assertEqual(len(data), size)
            width, height, depth, colour = png_header(data)
            self.assertEqual((w or 256, h or 256), (width, height))
            self.assertEqual((depth, colour), (8, 6))  # 8-bit RGBA
            self.assertEqual(data, expected[i][2], f"image {i + 1} differs from icon.ico")
            sizes.append(width)
        self.assertEqual(sizes, [16, 24, 32, 48, 64, 128, 256])


if __name__ == "__main__":
    unittest.main()

"""The per-user Windows installer: its tables read back with msiinfo, then installed and
removed under Wine."""
import os
import subprocess
import tempfile
import unittest

from wine_desktop import WINE_PREFIX, WineDesktop

BUILD = os.environ['TARMEL_WINDOWS_BUILD_DIR']
MSI = os.environ['TARMEL_MSI']
SHELL = os.environ['TARMEL_WINDOWS_SHELL']
LOADER = os.environ['TARMEL_WEBVIEW2_LOADER_DLL']


def msiinfo(*arguments):
    # msiinfo export writes a table's binary streams into folders of the working directory
    # (the Icon table's icon into Icon/), so it runs in a scratch folder of its own.
    with tempfile.TemporaryDirectory() as scratch:
        return subprocess.run(['msiinfo'] + list(arguments), check=True, capture_output=True,
                              text=True, cwd=scratch).stdout


def table(name):
    """Rows of an MSI table as dictionaries (msiinfo export: names, types, key, then rows)."""
    lines = msiinfo('export', MSI, name).splitlines()
    columns = lines[0].split('\t')
    return [dict(zip(columns, line.split('\t'))) for line in lines[3:]]


class InstallerTables(unittest.TestCase):

    def test_tables_of_an_installer_with_files_shortcut_and_icon(self):
        tables = set(msiinfo('tables', MSI).split())
        for needed in ('File', 'Component', 'Directory', 'Feature', 'Shortcut', 'Icon',
                       'Registry', 'Property', 'Media', 'Upgrade'):
            self.assertIn(needed, tables)

    def test_files_are_the_shell_and_the_loader_of_this_build(self):
        files = {row['FileName']: int(row['FileSize']) for row in table('File')}
        self.assertEqual(files, {'tarmel-erp.exe': os.path.getsize(SHELL),
                                 'WebView2Loader.dll': os.path.getsize(LOADER)})

    def test_start_menu_shortcut_with_the_icon(self):
        shortcuts = table('Shortcut')
        self.assertEqual(len(shortcuts), 1)
        shortcut = shortcuts[0]
        self.assertEqual(shortcut['Directory_'], 'ProgramMenuFolder')
        self.assertEqual(shortcut['Name'], 'Tarmel ERP')
        self.assertEqual(shortcut['Target'], '[INSTALLDIR]tarmel-erp.exe')
        self.assertEqual(shortcut['Icon_'], shortcut['Icon_'].strip())
        self.assertIn(shortcut['Icon_'], [row['Name'] for row in table('Icon')])

    def test_product_identity_and_per_user_scope(self):
        properties = {row['Property']: row['Value'] for row in table('Property')}
        self.assertEqual(properties['ProductName'], 'Tarmel ERP')
        self.assertEqual(properties['ProductVersion'], '1.0.0')
        self.assertEqual(properties['Manufacturer'], 'Tarmel GmbH')
        self.assertEqual(properties['MSIINSTALLPERUSER'], '1')
        self.assertEqual(properties['ALLUSERS'], '2')
        self.assertIn('ARPPRODUCTICON', properties)
        summary = msiinfo('suminfo', MSI)
        self.assertIn('Author: Tarmel GmbH', summary)
        self.assertIn('Template: x64;', summary)


class InstallAndRemoveUnderWine(unittest.TestCase):

    def msiexec(self, *arguments):
        """msiexec under Wine, in a scratch folder (it leaves icon files in its working folder)."""
        desktop = WineDesktop()
        try:
            return subprocess.run(['wine', 'msiexec', *arguments], env=desktop.env(),
                                  cwd=desktop.dir, capture_output=True, text=True, timeout=300)
        finally:
            desktop.close()

    def test_install_puts_files_and_shortcut_in_place_and_uninstall_removes_them(self):
        msi = 'Z:' + MSI.replace('/', '\\')
        installed = self.msiexec('/i', msi, '/qn')
        self.assertEqual(installed.returncode, 0, installed.stderr)
        self.addCleanup(self.msiexec, '/x', msi, '/qn')

        user = os.path.join(WINE_PREFIX, 'drive_c', 'users')
        users = [name for name in os.listdir(user) if name not in ('Public',)]
        self.assertEqual(len(users), 1, users)
        home = 'users/' + users[0]
        drive = os.path.join(WINE_PREFIX, 'drive_c', home)
        program = os.path.join(drive, 'AppData/Local/Programs/Tarmel ERP')
        shortcut = os.path.join(drive,
                                'AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Tarmel ERP.lnk')
        self.assertEqual(sorted(os.listdir(program)), ['WebView2Loader.dll', 'tarmel-erp.exe'])
        with open(os.path.join(program, 'tarmel-erp.exe'), 'rb') as copy, open(SHELL, 'rb') as built:
            self.assertEqual(copy.read(), built.read())
        self.assertTrue(os.path.isfile(shortcut))

        removed = self.msiexec('/x', msi, '/qn')
        self.assertEqual(removed.returncode, 0, removed.stderr)
        self.assertFalse(os.path.exists(program))
        self.assertFalse(os.path.exists(shortcut))
        with open(os.path.join(WINE_PREFIX, 'user.reg'), encoding='utf-8', errors='replace') as registry:
            self.assertNotIn('Tarmel GmbH\\\\Tarmel ERP', registry.read())


if __name__ == '__main__':
    unittest.main()

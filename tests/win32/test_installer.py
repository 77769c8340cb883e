"""The Windows installer: its tables read back with msiinfo, then installed, upgraded and removed
under Wine. Wine 8 differs from Windows in two ways the tests name where they meet them: its
msiexec takes ALLUSERS=2 for every user (it ignores MSIINSTALLPERUSER), so the per-user install
asks for the user's context with ALLUSERS=""; and its Start-menu folder is the user's in either
context."""
import codecs
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from msi_recipe import build_msi
from wine_desktop import WINE_PREFIX, WineDesktop
from test_web_view_stand_in import install_shell, run_shell

BUILD = os.environ['TARMEL_WINDOWS_BUILD_DIR']
MSI = os.environ['TARMEL_MSI']
SHELL = os.environ['TARMEL_WINDOWS_SHELL']
LOADER = os.environ['TARMEL_WEBVIEW2_LOADER_DLL']
IDENTIFIER = os.environ['TARMEL_IDENTIFIER']
STAGE = os.environ['TARMEL_MSI_STAGE']

PRODUCT = 'Tarmel ERP'
# The web view runtime's client id, under which its updater registers the installed version.
RUNTIME_CLIENT = '{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'
RUNTIME_KEYS = {
    # The machine's key as a 64-bit Windows shows it to a 64-bit program (the 32-bit view).
    'machine': 'HKLM\\SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\' + RUNTIME_CLIENT,
    'user': 'HKCU\\Software\\Microsoft\\EdgeUpdate\\Clients\\' + RUNTIME_CLIENT,
}
DOWNGRADE_MESSAGE = 'Eine neuere Version von Tarmel ERP ist bereits installiert.'
RUNTIME_MESSAGE = ('Die Microsoft Edge WebView2-Laufzeitumgebung ist auf diesem Computer nicht '
                   'installiert. Tarmel ERP benötigt sie. Bitte installieren Sie zuerst die '
                   'WebView2-Laufzeitumgebung und starten Sie danach diese Installation erneut.')
# msiexec's status for an installation that ended in an error (ERROR_INSTALL_FAILURE, 1603), as
# the exit status of a process under Wine (8 bits).
REFUSED = 1603 & 0xff
# The installation contexts, as msiexec's command line asks for them (an empty value is "").
# Wine's msiexec also needs the per-user context repeated for the uninstall.
PER_USER = ('ALLUSERS=""',)
PER_MACHINE = ('ALLUSERS=1', 'MSIINSTALLPERUSER=""')


def msiinfo(*arguments):
    # msiinfo export writes a table's binary streams into folders of the working directory
    # (the Icon table's icon into Icon/), so it runs in a scratch folder of its own.
    with tempfile.TemporaryDirectory() as scratch:
        return subprocess.run(['msiinfo'] + list(arguments), check=True, capture_output=True,
                              text=True, cwd=scratch).stdout


def table(name, msi=MSI):
    """Rows of an MSI table as dictionaries (msiinfo export: names, types, key, then rows)."""
    lines = msiinfo('export', msi, name).splitlines()
    columns = lines[0].split('\t')
    return [dict(zip(columns, line.split('\t'))) for line in lines[3:]]


def windows_name(host_path):
    return 'Z:' + host_path.replace('/', '\\')


class InstallerTables(unittest.TestCase):

    def test_tables_of_an_installer_with_files_shortcut_icon_and_checks(self):
        tables = set(msiinfo('tables', MSI).split())
        for needed in ('File', 'Component', 'Directory', 'Feature', 'Shortcut', 'Icon',
                       'Registry', 'Property', 'Media', 'Upgrade', 'LaunchCondition',
                       'AppSearch', 'RegLocator', 'CustomAction', 'MsiShortcutProperty'):
            self.assertIn(needed, tables)

    def test_files_are_the_shell_and_the_loader_of_this_build(self):
        files = {row['FileName']: int(row['FileSize']) for row in table('File')}
        self.assertEqual(files, {'tarmel-erp.exe': os.path.getsize(SHELL),
                                 'WebView2Loader.dll': os.path.getsize(LOADER)})

    def test_start_menu_shortcut_with_the_icon_and_the_application_user_model_id(self):
        shortcuts = table('Shortcut')
        self.assertEqual(len(shortcuts), 1)
        shortcut = shortcuts[0]
        self.assertEqual(shortcut['Directory_'], 'ProgramMenuFolder')
        self.assertEqual(shortcut['Name'], PRODUCT)
        self.assertEqual(shortcut['Target'], '[INSTALLDIR]tarmel-erp.exe')
        self.assertEqual(shortcut['Icon_'], 'TarmelIcon.ico')
        self.assertEqual([row['Name'] for row in table('Icon')], ['TarmelIcon.ico'])
        properties = [(row['Shortcut_'], row['PropertyKey'], row['PropVariantValue'])
                      for row in table('MsiShortcutProperty')]
        self.assertEqual(properties,
                         [(shortcut['Shortcut'], 'System.AppUserModel.ID', IDENTIFIER)])

    def test_product_identity_and_per_user_scope_by_default(self):
        properties = {row['Property']: row['Value'] for row in table('Property')}
        self.assertEqual(properties['ProductName'], PRODUCT)
        self.assertEqual(properties['ProductVersion'], '1.0.0')
        self.assertEqual(properties['Manufacturer'], 'Tarmel GmbH')
        self.assertEqual(properties['MSIINSTALLPERUSER'], '1')
        self.assertEqual(properties['ALLUSERS'], '2')
        self.assertIn('ARPPRODUCTICON', properties)
        summary = msiinfo('suminfo', MSI)
        self.assertIn('Author: Tarmel GmbH', summary)
        self.assertIn('Template: x64;', summary)

    def test_launch_conditions_refuse_a_downgrade_and_a_missing_runtime(self):
        conditions = {row['Condition']: row['Description'] for row in table('LaunchCondition')}
        self.assertEqual(sorted(conditions.values()), [RUNTIME_MESSAGE, DOWNGRADE_MESSAGE])
        runtime_condition = next(c for c, m in conditions.items() if m == RUNTIME_MESSAGE)
        searches = {row['Property']: row['Signature_'] for row in table('AppSearch')}
        locators = {row['Signature_']: row for row in table('RegLocator')}
        # Where the runtime's documentation tells installers to look: "pv" of its client key,
        # the machine's (root 2, 32-bit view: no 64-bit flag in the type) and the user's (1);
        # type 2 reads the value as it is.
        found = sorted((locators[s]['Root'], locators[s]['Key'], locators[s]['Name'],
                        locators[s]['Type']) for s in searches.values())
        self.assertEqual(found, [
            ('1', 'Software\\Microsoft\\EdgeUpdate\\Clients\\' + RUNTIME_CLIENT, 'pv', '2'),
            ('2', 'SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\' + RUNTIME_CLIENT, 'pv', '2'),
        ])
        for property_name in searches:
            self.assertIn(property_name, runtime_condition)
            self.assertIn(f'{property_name} <> "0.0.0.0"', runtime_condition)
        self.assertIn('SKIP_WEBVIEW2_CHECK', runtime_condition)


class InstallUnderWine(unittest.TestCase):
    """Installs in the build tree's Wine prefix, one desktop for all of them."""

    @classmethod
    def setUpClass(cls):
        cls.desktop = WineDesktop()
        # One Wine server for every msiexec and reg of the class (the desktop ends it): Wine's
        # start without a running server costs seconds each time. The first program starts
        # Wine's own background processes, which then live as long as the server: it runs
        # without captured output, so that they hold no pipe of a later call open.
        subprocess.run(['wineserver', '-p'], env=cls.desktop.env(), check=True)
        subprocess.run(['wine', 'reg', 'query', 'HKCU\\Software'], env=cls.desktop.env(),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True,
                       timeout=120)
        users = [name for name in os.listdir(os.path.join(WINE_PREFIX, 'drive_c', 'users'))
                 if name != 'Public']
        assert len(users) == 1, users
        cls.home = os.path.join(WINE_PREFIX, 'drive_c', 'users', users[0])
        cls.per_user_program = os.path.join(cls.home, 'AppData/Local/Programs', PRODUCT)
        cls.per_machine_program = os.path.join(WINE_PREFIX, 'drive_c/Program Files', PRODUCT)
        cls.shortcut = os.path.join(
            cls.home, 'AppData/Roaming/Microsoft/Windows/Start Menu/Programs', PRODUCT + '.lnk')
        cls.profile = os.path.join(cls.home, 'AppData/Local', IDENTIFIER)
        # Version 1.0.1, built by the build's recipe from its stage with an executable that
        # differs from 1.0.0's, so that the installed files tell the versions apart.
        cls.scratch = tempfile.mkdtemp(dir=os.path.join(BUILD, 'tests'))
        stage = os.path.join(cls.scratch, 'stage')
        shutil.copytree(STAGE, stage)
        with open(os.path.join(stage, 'tarmel-erp.exe'), 'ab') as executable:
            executable.write(b'1.0.1')
        cls.newer_shell = os.path.join(stage, 'tarmel-erp.exe')
        cls.newer_msi = os.path.join(cls.scratch, 'tarmel-erp-1.0.1.msi')
        build_msi(stage, '1.0.1', cls.newer_msi)

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def setUp(self):
        self.left_installed = {}
        self.addCleanup(self.remove_left_installed)
        # A PC with the runtime installed for the user, and a shell that has been used: its
        # profile folder holds the login.
        self.register_runtime('user', '120.0.2210.91')
        if not os.path.isdir(self.profile):
            os.makedirs(self.profile)
            self.addCleanup(shutil.rmtree, self.profile, True)
        self.login = os.path.join(self.profile, 'installer-test-login')
        with open(self.login, 'w') as login:
            login.write('signed in')
        self.addCleanup(os.remove, self.login)

    def msiexec(self, *arguments, trace=False):
        """msiexec in the desktop's scratch folder (it leaves icon files in its working folder);
        with `trace`, Wine's trace of the installer engine on standard error."""
        env = self.desktop.env()
        if trace:
            env['WINEDEBUG'] = '-all,trace+msi'
        return subprocess.run(['wine', 'msiexec', *arguments], env=env, cwd=self.desktop.dir,
                              capture_output=True, text=True, errors='replace', timeout=300)

    def install(self, msi, *properties, trace=False):
        return self.msiexec('/i', windows_name(msi), '/qn', *properties, trace=trace)

    def installed(self, msi, context):
        """Installs `msi`; what a test leaves installed is removed after it."""
        result = self.install(msi, *context)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.left_installed[msi] = context

    def remove_left_installed(self):
        for msi, context in self.left_installed.items():
            self.msiexec('/x', windows_name(msi), '/qn', *context)

    def uninstall(self, msi, context):
        result = self.msiexec('/x', windows_name(msi), '/qn', *context)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.left_installed.pop(msi, None)

    def reg(self, *arguments):
        return self.desktop.wine('reg', *arguments)

    def register_runtime(self, where, version):
        key = RUNTIME_KEYS[where]
        status, output = self.reg('add', key, '/v', 'pv', '/t', 'REG_SZ', '/d', version, '/f')
        self.assertEqual(status, 0, output)
        self.addCleanup(self.reg, 'delete', key.rsplit('\\', 1)[0], '/f')

    def unregister_runtime(self):
        for key in RUNTIME_KEYS.values():
            self.reg('delete', key.rsplit('\\', 1)[0], '/f')

    def registered_products(self):
        """The version of every registered product of this name ("Apps" of Windows), the
        machine's and the user's registrations (Wine keeps both in the machine's)."""
        products = []
        for root in ('HKLM', 'HKCU'):
            _, output = self.reg(
                'query', root + '\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall', '/s')
            for block in re.split(r'\r?\n(?=HKEY_)', output):
                values = dict(re.findall(r'^[ \t]+(\w+)[ \t]+REG_\w+[ \t]*(.*?)\s*$', block,
                                         re.M))
                if values.get('DisplayName') == PRODUCT:
                    products.append(values.get('DisplayVersion'))
        return products

    def refusals(self, trace):
        """The messages of the launch conditions that Wine's trace shows evaluated to false."""
        failed = {codecs.decode(condition, 'unicode_escape') for condition in re.findall(
            r'MSI_EvaluateConditionW 0 <- L"((?:[^"\\]|\\.)*)"', trace)}
        return [row['Description'] for row in table('LaunchCondition')
                if row['Condition'] in failed]

    def assert_program(self, folder, shell=SHELL):
        self.assertEqual(sorted(os.listdir(folder)), ['WebView2Loader.dll', 'tarmel-erp.exe'])
        with open(os.path.join(folder, 'tarmel-erp.exe'), 'rb') as copy, \
                open(shell, 'rb') as built:
            self.assertEqual(copy.read(), built.read())

    def assert_login_kept(self):
        with open(self.login) as login:
            self.assertEqual(login.read(), 'signed in')

    def test_install_puts_files_and_shortcut_in_place_and_uninstall_removes_them(self):
        self.installed(MSI, PER_USER)
        self.assert_program(self.per_user_program)
        self.assertTrue(os.path.isfile(self.shortcut))

        self.uninstall(MSI, PER_USER)
        self.assertFalse(os.path.exists(self.per_user_program))
        self.assertFalse(os.path.exists(self.shortcut))
        self.assertEqual(self.registered_products(), [])
        self.assert_login_kept()
        for root in ('HKCU', 'HKLM'):
            status, _ = self.reg('query', root + '\\Software\\Tarmel GmbH')
            self.assertNotEqual(status, 0, root)

    def test_per_machine_install_into_program_files(self):
        self.installed(MSI, PER_MACHINE)
        self.assert_program(self.per_machine_program)
        self.assertFalse(os.path.exists(self.per_user_program))
        self.assertEqual(self.registered_products(), ['1.0.0'])
        # Wine's Start-menu folder is the user's in either context (Windows: every user's).
        self.assertTrue(os.path.isfile(self.shortcut))

        self.uninstall(MSI, PER_MACHINE)
        self.assertFalse(os.path.exists(self.per_machine_program))
        self.assertFalse(os.path.exists(self.shortcut))
        self.assertEqual(self.registered_products(), [])

    def test_newer_version_replaces_the_older_and_keeps_shortcut_and_profile(self):
        self.installed(MSI, PER_USER)
        self.installed(self.newer_msi, PER_USER)
        del self.left_installed[MSI]  # Replaced by the newer version.
        self.assertEqual(self.registered_products(), ['1.0.1'])
        self.assert_program(self.per_user_program, shell=self.newer_shell)
        self.assertTrue(os.path.isfile(self.shortcut))
        self.assert_login_kept()

        self.uninstall(self.newer_msi, PER_USER)
        self.assertFalse(os.path.exists(self.per_user_program))
        self.assertFalse(os.path.exists(self.shortcut))
        self.assertEqual(self.registered_products(), [])
        self.assert_login_kept()

    def test_older_version_over_a_newer_is_refused_with_the_german_message(self):
        self.installed(self.newer_msi, PER_USER)
        refused = self.install(MSI, *PER_USER, trace=True)
        self.assertEqual(refused.returncode, REFUSED)
        self.assertEqual(self.refusals(refused.stderr), [DOWNGRADE_MESSAGE])
        self.assertEqual(self.registered_products(), ['1.0.1'])
        self.assert_program(self.per_user_program, shell=self.newer_shell)

    def test_runtime_check_refuses_without_a_registered_runtime_unless_skipped(self):
        cases = [
            # name, registrations (where, pv), properties, refused
            ('no runtime', [], (), True),
            ('for the user', [('user', '120.0.2210.91')], (), False),
            ('for the machine', [('machine', '120.0.2210.91')], (), False),
            ('registered as 0.0.0.0', [('machine', '0.0.0.0')], (), True),
            ('registered without a version', [('user', '')], (), True),
            ('check skipped by IT', [], ('SKIP_WEBVIEW2_CHECK=1',), False),
        ]
        for name, registrations, properties, refused in cases:
            with self.subTest(name):
                self.unregister_runtime()
                for where, version in registrations:
                    self.register_runtime(where, version)
                result = self.install(MSI, *PER_USER, *properties, trace=refused)
                if refused:
                    if result.returncode == 0:  # The next case needs a PC without the program.
                        self.uninstall(MSI, PER_USER)
                    self.assertEqual(result.returncode, REFUSED)
                    self.assertEqual(self.refusals(result.stderr), [RUNTIME_MESSAGE])
                    self.assertFalse(os.path.exists(self.per_user_program))
                    self.assertEqual(self.registered_products(), [])
                else:
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assert_program(self.per_user_program)
                    self.uninstall(MSI, PER_USER)


class ApplicationUserModelId(unittest.TestCase):

    def test_the_shell_takes_the_shortcuts_id_at_start(self):
        # Wine 8 implements SetCurrentProcessExplicitAppUserModelID as a stub that reports the
        # id on its "fixme" channel: that report is what the test reads. The stand-in's
        # "no runtime" mode ends the shell right after its start.
        folder = tempfile.mkdtemp(dir=os.path.join(BUILD, 'tests'))
        self.addCleanup(shutil.rmtree, folder, True)
        install_shell(folder)
        status, stderr, _ = run_shell(folder, 120, {'STAND_IN_SCENARIO': 'no-runtime',
                                                    'WINEDEBUG': '-all,fixme+shcore'})
        self.assertEqual(status, 1, stderr)
        ids = re.findall(r'SetCurrentProcessExplicitAppUserModelID L"([^"]*)"', stderr)
        shortcut_ids = [row['PropVariantValue'] for row in table('MsiShortcutProperty')
                        if row['PropertyKey'] == 'System.AppUserModel.ID']
        self.assertEqual(ids, [IDENTIFIER])
        self.assertEqual(shortcut_ids, ids)


if __name__ == '__main__':
    unittest.main()

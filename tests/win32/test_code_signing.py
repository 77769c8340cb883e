"""Authenticode signing of the executable and the installer with a throw-away code-signing
certificate made here by openssl: the build's own signing and installer recipes, checked with
osslsigncode verify against that certificate."""
import os
import shutil
import subprocess
import tempfile
import unittest

from msi_recipe import build_msi

BUILD = os.environ['TARMEL_WINDOWS_BUILD_DIR']
SHELL = os.environ['TARMEL_WINDOWS_SHELL']
STAGE = os.environ['TARMEL_MSI_STAGE']
CMAKE = os.environ['CMAKE_COMMAND']


def run(*argv, cwd=None):
    return subprocess.run(list(argv), capture_output=True, text=True, errors='replace', cwd=cwd)


class SignedBuild(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(dir=os.path.join(BUILD, 'tests'))
        folder = cls.folder
        cls.certificate = os.path.join(folder, 'certificate.pem')
        key = os.path.join(folder, 'key.pem')
        cls.pkcs12 = os.path.join(folder, 'certificate.p12')
        cls.password_file = os.path.join(folder, 'password')
        with open(cls.password_file, 'w') as password:
            password.write('throw-away password\n')
        for argv in (
                ['openssl', 'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2',
                 '-subj', '/CN=Tarmel Test Code Signing', '-keyout', key,
                 '-out', cls.certificate, '-addext', 'keyUsage=critical,digitalSignature',
                 '-addext', 'extendedKeyUsage=codeSigning'],
                ['openssl', 'pkcs12', '-export', '-inkey', key, '-in', cls.certificate,
                 '-out', cls.pkcs12, '-passout', 'file:' + cls.password_file]):
            subprocess.run(argv, check=True, capture_output=True)
        cls.signing = ['-DCERTIFICATE=' + cls.pkcs12, '-DPASSWORD_FILE=' + cls.password_file,
                       '-DOSSLSIGNCODE=osslsigncode', '-DDESCRIPTION=Tarmel ERP']

        # As a signed build does it: the linked executable signed in place, then the installer
        # built around it and signed.
        stage = os.path.join(folder, 'stage')
        shutil.copytree(STAGE, stage)
        cls.shell = os.path.join(stage, 'tarmel-erp.exe')
        shutil.copy(SHELL, cls.shell)
        subprocess.run([CMAKE, '-DFILE=' + cls.shell, *cls.signing, '-P',
                        os.environ['TARMEL_SIGNING_SCRIPT']], check=True, capture_output=True)
        cls.msi = os.path.join(folder, 'tarmel-erp-1.0.0.msi')
        build_msi(stage, '1.0.0', cls.msi, *cls.signing)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def verify(self, path):
        return run('osslsigncode', 'verify', '-CAfile', self.certificate, '-in', path)

    def test_executable_and_installer_verify_with_sha256(self):
        for path in (self.shell, self.msi):
            with self.subTest(os.path.basename(path)):
                verified = self.verify(path)
                self.assertEqual(verified.returncode, 0, verified.stdout + verified.stderr)
                self.assertRegex(verified.stdout, r'Message digest algorithm\s*: SHA256')
                self.assertIn('Signature verification: ok', verified.stdout)

    def test_a_flipped_byte_or_no_signature_fails_verification(self):
        def flipped(path, marker):
            """A copy of `path` with one byte flipped inside `marker`, which the signature
            covers: the DOS stub's text of the executable, the installer's string pool."""
            with open(path, 'rb') as original:
                data = bytearray(original.read())
            at = data.index(marker)
            data[at] ^= 0x20
            copy = path + '.flipped'
            with open(copy, 'wb') as changed:
                changed.write(data)
            return copy

        cases = [
            ('executable, flipped byte', flipped(self.shell, b'This program cannot be run')),
            ('installer, flipped byte', flipped(self.msi, b'Tarmel GmbH')),
            ('unsigned executable', SHELL),
            ('unsigned installer', os.environ['TARMEL_MSI']),
        ]
        for name, path in cases:
            with self.subTest(name):
                self.assertNotEqual(self.verify(path).returncode, 0)


if __name__ == '__main__':
    unittest.main()

"""Loads that did not end as a page of the ERP, as a person meets them: an error page the ERP
sent stays as the server sent it (no page of the shell in its place, nothing loaded again), and
a server whose certificate the engine refuses gets the shell's page that names the certificate
and the computer's clock as its usual cause."""

import os
import socket
import subprocess
import tempfile
import unittest

from harness import (DEV_SERVER, SHELL_PAGE_BACKGROUND, START_TIMEOUT, TEST_GRANTS_SHELL,
                     ShellTestCase, needs, wait_until)

NOT_FOUND = "/erp/gibt-es-nicht"
SERVER_ERROR = "/erp/__serverfehler"  # the development server's failing section (500)
CERTIFICATE_PAGE = "/zertifikat-abgelehnt.html"
UNREACHABLE_PAGE = "/nicht-erreichbar.html"

# From the login page to a page the ERP does not have, and from there to its failing section.
ERROR_PAGES = """
if (location.pathname === '/erp/login') location.href = %r;
else if (location.pathname === %r) addEventListener('load', () => { location.href = %r; });
""" % (NOT_FOUND, NOT_FOUND, SERVER_ERROR)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


@needs(TEST_GRANTS_SHELL, "TARMEL_TEST_GRANTS_SHELL (the test build) is not set")
class FailedLoadsTest(ShellTestCase):
    def shell_pages(self):
        """The reports of the shell's pages about a failed load (the splash page reports too)."""
        return [p for p in self.desktop.probes("asset-page")
                if p["path"] in (UNREACHABLE_PAGE, CERTIFICATE_PAGE)]

    def test_the_erps_404_and_500_pages_stay_as_the_server_sent_them(self):
        self.desktop.set_page_script(ERROR_PAGES)
        self.start_shell(TEST_GRANTS_SHELL)
        # Each page loaded once, and the last one stays: no page of the shell, no reload.
        not_found, = self.desktop.wait_for_exactly("load", 1, path=NOT_FOUND,
                                                   timeout=START_TIMEOUT)
        server_error, = self.desktop.wait_for_exactly("load", 1, path=SERVER_ERROR)
        # The ERP's own pages, with the titles it gave them.
        self.assertTrue(not_found["title"].startswith("Seite nicht gefunden"), not_found)
        self.assertTrue(server_error["title"].startswith("Serverfehler"), server_error)
        self.assertEqual([r["path"] for r in self.desktop.page_requests()
                          if r["path"] in (NOT_FOUND, SERVER_ERROR)], [NOT_FOUND, SERVER_ERROR])
        self.assertEqual(self.shell_pages(), [])

    def test_a_refused_certificate_gets_the_page_that_names_it(self):
        # A server on this machine whose certificate nobody trusts (the test build trusts only
        # its own one).
        folder = tempfile.mkdtemp(dir=self.desktop.dir)
        cert, key = os.path.join(folder, "fremd.pem"), os.path.join(folder, "fremd-key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                        "ec_paramgen_curve:prime256v1", "-nodes", "-days", "30",
                        "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost",
                        "-keyout", key, "-out", cert], check=True, capture_output=True)
        port, tls_port = free_port(), free_port()
        server = self.desktop._spawn([DEV_SERVER, "--port", str(port), "--tls-port",
                                      str(tls_port), "--tls-cert", cert, "--tls-key", key])
        refused = f"https://localhost:{tls_port}/erp/login"
        output = os.path.join(self.desktop.dir, os.path.basename(DEV_SERVER) + ".out")

        def listening():
            if server.poll() is not None:
                raise AssertionError("the second server ended")
            with open(output, errors="replace") as text:
                return text.read().count(f"listening on http://localhost:{port}") > 0
        wait_until(listening, 10, "the second server's listening line")

        self.desktop.set_page_script(
            "if (location.pathname === '/erp/login') location.href = %r;" % refused)
        self.start_shell(TEST_GRANTS_SHELL)
        page = self.desktop.wait_for_probe("asset-page", path=CERTIFICATE_PAGE,
                                           timeout=START_TIMEOUT)
        self.assertEqual(page["label"], "main")
        for text in ("Das Sicherheitszertifikat des Servers wurde abgelehnt",
                     "Das Sicherheitszertifikat des Servers ist nicht vertrauenswürdig.",
                     "Datum oder Uhrzeit dieses Computers", refused, "Erneut versuchen"):
            self.assertIn(text, page["text"])
        self.assertEqual(page["bodyBackground"], SHELL_PAGE_BACKGROUND)
        # No way past it and no loop: the page stays, the address is not loaded again.
        self.desktop.wait_for_exactly("asset-page", 1, path=CERTIFICATE_PAGE)
        self.assertEqual(self.shell_pages(), [page])


if __name__ == "__main__":
    unittest.main()

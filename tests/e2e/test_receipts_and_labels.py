"""Receipts, labels and reports the way web apps make them: a page of the ERP writes a label
into a blank window and prints it, shows a PDF it made through a blank window pointed at a
blob: address (or in a frame of one, from a data: address), and opens a receipt window from a timer or once a request has answered, each a
pop-up window of the shell in the ERP's session; print() brings up the print dialog once. A
page of another origin opens none of these."""

import json
import os
import subprocess
import unittest

from harness import ERP_ORIGIN, ShellTestCase, wait_until
from test_downloads import RECEIPT_COLOUR, RECEIPT_PATH, pixels_of_colour

FOREIGN = ERP_ORIGIN.replace("//localhost", "//127.0.0.1")

# Signs in on the login page, then runs SCENARIOS[<scenario>] on the dashboard. `attempt`
# reports a promise's outcome.
PRELUDE = f"""
const ERP = {json.dumps(ERP_ORIGIN)};
const FOREIGN = {json.dumps(FOREIGN)};
const RECEIPT = {json.dumps(RECEIPT_PATH)};
""" + r"""
const attempt = (promise) => promise.then((ok) => ({ok: ok}), (error) => ({error: String(error)}));
if (location.origin === ERP && location.pathname === '/erp/login') addEventListener('load', async () => {
  await fetch('/erp/login', {method: 'POST', body: new URLSearchParams({benutzer: 'apotheke'})});
  location.href = '/erp';
});
"""

# The label: a blank window that the page writes into, then prints. The label's own script
# fetches a page in the session and asks the page bridge for a command the ERP may call.
LABEL = r"""
if (location.origin === ERP && location.pathname === '/erp') addEventListener('load', () => {
  // A report filled through the DOM keeps its blank address; it calls the bridge too.
  const sheet = window.open('', 'bericht', 'width=420,height=300');
  sheet.document.body.textContent = 'Umsatz Mai: 96.114,20 EUR';
  const sheetBridge = sheet.__TARMEL_INTERNALS__;
  report({event: 'sheet-written', bridge: typeof sheetBridge, url: sheet.location.href,
          origin: sheet.origin});
  if (sheetBridge) attempt(sheetBridge.invoke('open_impersonation_window', {}))
    .then((answer) => report({event: 'sheet-bridge', answer: answer}));
  const label = window.open('', 'etikett', 'width=420,height=300');
  report({event: 'label-opened', opened: label !== null});
  label.document.write('<!DOCTYPE html><html><head><title>Etikett R-88412</title></head>' +
    '<body><h1 id="etikett">Pedanios 22/1 - 10 g - M. Berger</h1></body></html>');
  label.document.close();
  const bridge = label.__TARMEL_INTERNALS__;
  report({event: 'label-written', text: label.document.getElementById('etikett').textContent,
          bridge: typeof bridge, url: label.location.href, origin: label.origin});
  label.fetch(ERP + '/erp/artikel', {credentials: 'include'});
  if (bridge) attempt(bridge.invoke('open_impersonation_window', {}))
    .then((answer) => report({event: 'label-bridge', answer: answer}));
  label.focus();
  label.print();
});
"""

# Printing a frame of the page, then the page itself: the frame's document by its own print(),
# the page by the engine's print() called on the page's window (the development server's test
# script has replaced the page's own with a report).
FRAME_AND_PAGE = r"""
if (location.origin === ERP && location.pathname === '/erp') addEventListener('load', () => {
  const frame = document.createElement('iframe');
  frame.srcdoc = '<p>Lieferschein B-2024-0117</p>';
  frame.onload = () => {
    addEventListener('keydown', (e) => {
      if (e.key === 'F6') frame.contentWindow.print();
      if (e.key === 'F7') frame.contentWindow.print.call(window);
    });
    report({event: 'frame-ready'});
  };
  document.body.appendChild(frame);
});
"""

# A PDF that the page holds (fetched here; a PDF library would draw it) shown the way PDF
# libraries do: a blank window first, then pointed at a blob: address of the page.
BLOB_PDF = r"""
if (location.origin === ERP && location.pathname === '/erp') addEventListener('load', async () => {
  const bytes = await (await fetch(RECEIPT)).arrayBuffer();
  const address = URL.createObjectURL(new Blob([bytes], {type: 'application/pdf'}));
  const viewer = window.open('');
  report({event: 'pdf-opened', opened: viewer !== null});
  viewer.location.href = address;
});
"""

# The same PDF as a data: address in a frame of a blank window, as PDF libraries show it where
# a window may not go to a data: address itself.
DATA_PDF = r"""
if (location.origin === ERP && location.pathname === '/erp') addEventListener('load', async () => {
  const bytes = new Uint8Array(await (await fetch(RECEIPT)).arrayBuffer());
  const address = 'data:application/pdf;base64,' + btoa(String.fromCharCode(...bytes));
  const viewer = window.open('');
  report({event: 'pdf-opened', opened: viewer !== null});
  viewer.document.write('<!DOCTYPE html><title>Beleg</title><body style="margin:0">' +
    '<iframe style="border:0;width:100vw;height:100vh" src="' + address + '"></iframe>');
  viewer.document.close();
});
"""

# Receipt windows that no click opens directly: one 2 s after a click on the page, one once a
# request has answered. Each shows a page of the ERP that reports its load.
RECEIPTS = r"""
if (location.origin === ERP && location.pathname === '/erp') addEventListener('load', () => {
  addEventListener('click', () => setTimeout(() => {
    report({event: 'receipt-opened', after: 'timer',
            opened: window.open('/erp/rezepte', 'beleg-timer', 'width=520,height=380') !== null});
  }, 2000));
  fetch('/erp/bestellungen').then(() => {
    report({event: 'receipt-opened', after: 'fetch',
            opened: window.open('/erp/lager', 'beleg-fetch', 'width=520,height=380') !== null});
  });
  report({event: 'ready'});
});
"""

# The dashboard sends the window to a page of another origin, which tries each kind of window
# that only the ERP may open: a blank one, one on its own blob: address, one from a timer.
FOREIGN_PAGE = r"""
if (location.origin === ERP && location.pathname === '/erp') location.href = FOREIGN + '/erp/lager';
if (location.origin === FOREIGN) addEventListener('load', () => {
  report({event: 'foreign-opened', kind: 'blank', opened: window.open('') !== null});
  const address = URL.createObjectURL(new Blob(['<p>fremd</p>'], {type: 'text/html'}));
  report({event: 'foreign-opened', kind: 'blob', opened: window.open(address) !== null});
  setTimeout(() => report({event: 'foreign-opened', kind: 'timer',
                           opened: window.open(FOREIGN + '/erp/rezepte') !== null}), 500);
});
"""



def with_file_printing(desktop):
    """The test desktop has no printing service: GTK's print dialog offers printing to a file
    only (and asks the system bus for no printers)."""
    config = os.path.join(desktop.dir, "config", "gtk-3.0")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "settings.ini"), "w") as settings:
        settings.write("[Settings]\ngtk-print-backends=file\n")


class ReceiptsAndLabelsTest(ShellTestCase):
    def setUp(self):
        super().setUp()
        with_file_printing(self.desktop)

    def windows(self, shell):
        return shell.visible_windows()

    def titled(self, title):
        return self.desktop.titled(title)

    def cancel_the_one_print_dialog(self, shell):
        """Waits for the print dialog, checks that it is the only one, cancels it and checks
        that no other follows."""
        shell.cancel_the_one_print_dialog()

    def session_cookie(self):
        cookies = {r["cookies"] for r in self.desktop.page_requests() if r["path"] == "/erp"}
        self.assertEqual(len(cookies), 1, cookies)
        cookie = cookies.pop()
        self.assertIn("tarmel_sitzung=demo-", cookie)
        return cookie

    def test_a_label_written_into_a_blank_window_is_printed_once(self):
        self.desktop.set_page_script(PRELUDE + LABEL)
        shell = self.start_on_login_page()
        self.assertTrue(self.desktop.wait_for_probe("label-opened", timeout=60)["opened"])
        written = self.desktop.wait_for_probe("label-written")
        self.assertEqual(written["text"], "Pedanios 22/1 - 10 g - M. Berger")
        # The written document is the ERP's, as the engine says: its origin, and the address of
        # the page that wrote it.
        self.assertEqual((written["origin"], written["url"]), (ERP_ORIGIN, ERP_ORIGIN + "/erp"))
        # The print dialog may come before the label's window is on the screen: the engine
        # asks for it while the window is still to be shown.
        self.cancel_the_one_print_dialog(shell)
        # A window of the shell, titled by the label.
        label = wait_until(lambda: self.titled("Etikett R-88412"), 20, "the label's window")
        self.assertIn(label[0], self.windows(shell))
        # The label's request carries the ERP session.
        fetched = wait_until(lambda: [r for r in self.desktop.requests()
                                      if r["path"] == "/erp/artikel"], 10, "the label's request")
        self.assertEqual([r["cookies"] for r in fetched], [self.session_cookie()])
        # The page bridge admits the label's call as a call of the ERP origin in its own
        # window: the command that the ERP may call in any window reads its arguments.
        # The same for a blank document that keeps its blank address: the engine says it has
        # the ERP's origin, taken from its opener.
        sheet = self.desktop.wait_for_probe("sheet-written")
        self.assertEqual((sheet["url"], sheet["origin"], sheet["bridge"]),
                         ("about:blank", ERP_ORIGIN, "object"))
        for event in ("label-bridge", "sheet-bridge"):
            with self.subTest(event=event):
                answer = self.desktop.wait_for_probe(event)["answer"]
                self.assertIn("url", answer.get("error", ""), answer)
                self.assertNotIn("not allowed", answer["error"])

    def test_a_frame_and_the_page_each_print_once(self):
        self.desktop.set_page_script(PRELUDE + FRAME_AND_PAGE)
        shell = self.start_on_login_page()
        self.desktop.wait_for_probe("frame-ready", timeout=60)
        for key in ("F6", "F7"):
            with self.subTest(key=key):
                shell.keys(key)
                self.cancel_the_one_print_dialog(shell)
        self.assertEqual(self.desktop.probes("print"), [])

    def test_a_pdf_made_by_the_page_shows_through_a_blank_window_on_its_blob_address(self):
        self.check_pdf_shown(BLOB_PDF)

    def test_a_pdf_made_by_the_page_shows_in_a_blank_window_from_its_data_address(self):
        self.check_pdf_shown(DATA_PDF)

    def check_pdf_shown(self, scenario):
        downloads = os.path.join(self.desktop.dir, "home", "Downloads")
        self.desktop.set_page_script(PRELUDE + scenario)
        shell = self.start_on_login_page()
        self.assertTrue(self.desktop.wait_for_probe("pdf-opened", timeout=60)["opened"])
        main = shell.window()
        wait_until(lambda: len(self.windows(shell)) == 2, 20, "the PDF's window")
        wait_until(lambda: pixels_of_colour(screen_image(self.desktop), RECEIPT_COLOUR) > 100000,
                   60, "the receipt's band on the screen")
        self.assertNotIn(main, self.titled("about:blank"))
        # The PDF's window is named by a document title, never by a technical address.
        viewer = next(w for w in self.windows(shell) if w != main)
        title = self.desktop.x("xdotool", "getwindowname", viewer)
        self.assertTrue(title, "the PDF's window has no title")
        self.assertFalse(title.startswith(("about:", "blob:", "data:")), title)
        print(f"the PDF's window is titled {title!r}")
        self.assertFalse(os.path.isdir(downloads) and os.listdir(downloads))

    def test_receipts_open_two_seconds_after_a_click_and_once_a_request_answered(self):
        self.desktop.set_page_script(PRELUDE + RECEIPTS)
        shell = self.start_on_login_page()
        self.desktop.wait_for_probe("ready", timeout=60)
        self.assertTrue(self.desktop.wait_for_probe("receipt-opened", after="fetch")["opened"])
        main = shell.window()
        # Low on the left of the page, clear of the first receipt's window in the middle.
        self.desktop.x("xdotool", "mousemove", "--window", main, "100", "800", "click", "1")
        self.assertTrue(self.desktop.wait_for_probe("receipt-opened", after="timer")["opened"])
        session = self.session_cookie()
        for path in ("/erp/lager", "/erp/rezepte"):
            with self.subTest(path=path):
                loaded = self.desktop.wait_for_probe("load", path=path)
                self.assertEqual(loaded["request_cookies"], session)
                self.assertEqual((loaded["innerWidth"], loaded["innerHeight"]), (520, 380))
        wait_until(lambda: len(self.windows(shell)) == 3, 10, "both receipt windows")

    def test_a_foreign_page_opens_no_blank_blob_or_script_opened_window(self):
        self.desktop.set_page_script(PRELUDE + FOREIGN_PAGE)
        shell = self.start_on_login_page()
        found = self.desktop.wait_for_exactly("foreign-opened", 3, timeout=60)
        self.assertEqual({p["kind"]: p["opened"] for p in found},
                         {"blank": False, "blob": False, "timer": False})
        self.assertEqual(len(self.windows(shell)), 1)
        refusals = [line for line in shell.stderr_text().splitlines()
                    if line.startswith("tarmel: refused")]
        self.assertEqual(refusals, [
            f"tarmel: refused a blank new window that a page of {FOREIGN} asked for",
            f"tarmel: refused a new window on a blob: address of {FOREIGN} that a page of "
            f"{FOREIGN} asked for",
            "tarmel: refused a new window that a script opened without a person's click or key "
            f"that a page of {FOREIGN} asked for"])


def screen_image(desktop):
    # The whole screen: a capture of a window alone misses what the engine draws.
    return subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"],
                          env=desktop.env(), capture_output=True, check=True, timeout=30).stdout


if __name__ == "__main__":
    unittest.main()

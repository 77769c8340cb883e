"""Text fields are spell-checked in German: a misspelt German word typed into an ERP form is
marked, and its context menu offers the right spelling. The menu is read through the
accessibility bus, as a person would read it."""

import unittest

from harness import ShellTestCase, wait_until

# A text area over the whole page, in a large type, so that its first word lies under a fixed
# point of the window; the page reports what has been typed into it.
TEXT_AREA = """
if (location.pathname === '/erp/login') addEventListener('load', () => {
  const area = document.createElement('textarea');
  area.spellcheck = true;
  area.style.cssText = 'position:fixed;left:0;top:0;width:100%;height:100%;margin:0;' +
                       'padding:0;border:0;font:48px sans-serif;z-index:99999';
  area.addEventListener('input', () => report({event: 'typed', text: area.value}));
  document.body.appendChild(area);
  area.focus();
  report({event: 'text_area'});
});
"""

MISSPELT = "Rezpet"
SUGGESTION = "Rezept"


class GermanSpellingTest(ShellTestCase):
    def test_a_misspelt_german_word_gets_the_german_suggestion_in_its_context_menu(self):
        self.desktop.set_page_script(TEXT_AREA)
        shell = self.start_on_login_page(accessible=True)
        self.desktop.wait_for_probe("text_area")
        main = shell.window()
        self.desktop.x("xdotool", "windowactivate", "--sync", main)
        # A clicked text area has the focus whatever the page did with it.
        self.desktop.x("xdotool", "mousemove", "--window", main, "400", "400")
        self.desktop.x("xdotool", "click", "1")
        # The word ends with a space: the engine checks a word once it is left.
        shell.keys(*MISSPELT, "space", window=main)
        self.desktop.wait_for_probe("typed", text=MISSPELT + " ")
        # The first word's middle: left in the page, below the menu bar in the first line.
        self.desktop.x("xdotool", "mousemove", "--window", main, "60", "70")
        self.desktop.x("xdotool", "click", "3")

        def suggested():
            names = [t["name"] for t in self.desktop.accessible_texts(shell.process.pid)
                     if t["role"] == "menu item"]
            return names if SUGGESTION in names else None
        wait_until(suggested, 30, f"the context menu to suggest {SUGGESTION!r}")
        self.desktop.x("xdotool", "key", "Escape")


if __name__ == "__main__":
    unittest.main()

"""Where the main window opens: centred on the screen at its requested size where there is
room, and shrunk onto the screen, title bar included, where there is not."""

import unittest

from harness import ShellTestCase, wait_until

INNER = (1440, 900)
# A client area that every screen of the table has room for, above the smallest window.
MEASURE = (1100, 740)


class Placement:
    """The test for one screen. Each subclass is a row of the table: the screen's size, and
    whether the window fills the screen's width and height (it was shrunk to fit) or has the
    requested size on that axis."""

    SCREEN = None
    FILLS = None

    def page_size(self):
        """The page's latest viewport size, from its load and resize reports."""
        sizes = [p for p in self.desktop.probes() if p["event"] in ("load", "resize")]
        return (sizes[-1]["innerWidth"], sizes[-1]["innerHeight"]) if sizes else None

    def test_the_whole_window_opens_centred_on_the_screen(self):
        shell = self.start_on_login_page()
        window = shell.window()
        screen = tuple(int(n) for n in self.SCREEN.split("x"))

        def on_screen():
            x, y, width, height = self.desktop.window_geometry(window)
            return x >= 0 and y >= 0 and x + width <= screen[0] and y + height <= screen[1]
        wait_until(on_screen, 10, f"the whole window, title bar included, on the {self.SCREEN} "
                                  f"screen; it is at {self.desktop.window_geometry(window)}")
        geometry = self.desktop.window_geometry(window)
        for axis in (0, 1):
            position, length = geometry[axis], geometry[axis + 2]
            # Centred, to the pixel that halving an odd difference leaves.
            self.assertLessEqual(abs(2 * position + length - screen[axis]), 1, geometry)
            if self.FILLS[axis]:
                self.assertEqual(length, screen[axis], geometry)

        # The page fills the window's client area (the screen less the frame, as checked above)
        # below the menu bar where the window fills the screen, and has the requested size on
        # an axis where it does not. The menu bar's height is the toolkit's: it is measured as
        # what the client area has beyond the page once the window is given a size of the
        # test's own.
        client = self.client_size(window)
        width = client[0] if self.FILLS[0] else INNER[0]

        def placed():
            size = self.page_size()
            return size if size and size[0] == width and (
                self.FILLS[1] or size[1] == INNER[1]) else None
        placed_size = wait_until(placed, 10, f"the page's size to be {width} wide"
                                             + ("" if self.FILLS[1] else f" and {INNER[1]} high"))
        if self.FILLS[1]:
            self.assertEqual(placed_size[1], client[1] - self.menu_bar_height(window),
                             f"client area {client}")

    def client_size(self, window):
        info = dict(line.strip().split(": ", 1) for line in self.desktop.x(
            "xwininfo", "-id", window).splitlines() if ": " in line)
        return int(info["Width"]), int(info["Height"])

    def menu_bar_height(self, window):
        """Gives the window a client area of MEASURE and answers how much taller that is than
        the page then is."""
        self.desktop.x("xdotool", "windowsize", window, *(str(n) for n in MEASURE))

        def resized():
            size = self.page_size()
            return size if size[0] == MEASURE[0] else None
        page = wait_until(resized, 10, f"the page's width after a resize to {MEASURE}")
        self.assertEqual(self.client_size(window), MEASURE)
        return MEASURE[1] - page[1]


class Laptop1366x768(Placement, ShellTestCase):
    SCREEN = "1366x768"
    FILLS = (True, True)


class Screen1280x1024(Placement, ShellTestCase):
    SCREEN = "1280x1024"
    FILLS = (True, False)


class FullHd1920x1080(Placement, ShellTestCase):
    SCREEN = "1920x1080"
    FILLS = (False, False)


if __name__ == "__main__":
    unittest.main()

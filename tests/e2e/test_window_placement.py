"""Where the main window opens: centred on the screen at its requested size where there is
room, and shrunk onto the screen, title bar included, where there is not."""

import unittest

from harness import ShellTestCase, wait_until

INNER = (1440, 900)
MIN_INNER = (1024, 700)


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

        def page_has_its_size():
            size = self.page_size()
            return size and all(
                size[axis] >= MIN_INNER[axis] if self.FILLS[axis] else size[axis] == INNER[axis]
                for axis in (0, 1))
        wait_until(page_has_its_size, 10, f"the page's size, now {self.page_size()}")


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

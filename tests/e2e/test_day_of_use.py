"""A short day at the counter (day_of_use.py): after warm-up, every cycle of use leaves the
shell holding what it held before. Its X windows, web processes, open file descriptors, windows,
top-level windows, web views, engine contexts, pop-ups, and the page bridge's listeners, held
answers and documents each come back to their level after every cycle, including the one in
which the web process dies and the one in which the ERP cannot be reached. Memory is printed,
not asserted (bench/run_day_of_use.py measures it over a long day)."""

import unittest

from day_of_use import CENSUS_SHELL, DayOfUse, curve_table, off_level, summary
from harness import ShellTestCase, needs

CYCLES = 8
WARMUP = 3
# The web process dies in cycles 3 and 6 (more than a minute apart: no crash loop); the ERP is
# unreachable in cycle 5, after warm-up.
KILL_EVERY = 3
UNREACHABLE_AT = 5


@needs(CENSUS_SHELL, "TARMEL_CENSUS_SHELL (the shell with the census line) is not set")
class DayOfUseTest(ShellTestCase):
    def test_every_count_returns_to_its_level_after_each_cycle(self):
        shell = self.start_shell(CENSUS_SHELL, **DayOfUse.prepare(self.desktop))
        day = DayOfUse(self.desktop, shell, kill_every=KILL_EVERY, unreachable_at=UNREACHABLE_AT)
        self.addCleanup(day.close)
        idle = day.wait_for_dashboard()
        records = []
        for number in range(1, CYCLES + 1):
            day.cycle(number)
            level = records[WARMUP - 1] if number > WARMUP else None
            records.append(day.settled(level))
        print(curve_table(records, idle, 1))
        print(summary(records, idle, WARMUP))
        self.assertEqual(off_level(records, WARMUP), {},
                         "counts that did not return to their level after warm-up")


if __name__ == "__main__":
    unittest.main()

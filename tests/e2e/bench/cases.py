"""A case of the bench that ends what it started, whatever happens: a
setup, an application stand-in or a cmd left running would hold the
one-setup mutex or the folder, and fail the cases after it as something
else."""

import sys
import unittest

from .programs import end_own_processes


class BenchCase(unittest.TestCase):
    def setUp(self):
        # Added first, so it runs last, after the case's own clean-ups.
        self.addCleanup(self._end_own_processes)

    def _end_own_processes(self):
        killed = end_own_processes()
        if killed:
            print(f"\n{self.id()}: the clean-up had to end {', '.join(killed)}", file=sys.stderr)

"""Builds the packages the other package tests read: the release as it is,
unsigned, and the same labelled as the next version for the upgrade test."""
import unittest

from support import DIST, DIST_UPGRADE, UPGRADE_VERSION, package


class Package_Build(unittest.TestCase):
    def test_writes_the_release_and_says_it_is_unsigned(self):
        for args in (["--dist", DIST], ["--dist", DIST_UPGRADE, "--version", UPGRADE_VERSION]):
            with self.subTest(args=args):
                run = package(*args)
                self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
                self.assertIn("are NOT signed", run.stdout)


if __name__ == "__main__":
    unittest.main()

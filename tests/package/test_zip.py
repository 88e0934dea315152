"""The zip: the files README.md lists, each a program of the right build,
dated at the commit, and the same bytes when built again."""
import os
import re
import struct
import subprocess
import time
import unittest
import zipfile

from support import DIST, SOURCE, VERSION, WORK, ZIP, package, sha256

I386, AMD64 = 0x14C, 0x8664

# Each program of the zip and the machine it is built for.
PROGRAMS = [
    ("Quorvane.exe", I386),
    ("x86/quorvane-cli.exe", I386),
    ("x64/quorvane-cli.exe", AMD64),
]


def pe_machine(data):
    (offset,) = struct.unpack_from("<I", data, 0x3C)
    assert data[offset:offset + 4] == b"PE\0\0", "not a PE file"
    return struct.unpack_from("<H", data, offset + 4)[0]


def readme_zip_list():
    """The file names README.md gives for the zip: the block after 'The zip holds'."""
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
        text = f.read()
    block = re.search(r"The zip holds[^\n]*\n+```text\n(.*?)```", text, re.S)
    assert block, "README.md has no 'The zip holds' block"
    return sorted(line.split()[0].replace("\\", "/") for line in block.group(1).splitlines() if line.strip())


class Package_Zip(unittest.TestCase):
    def setUp(self):
        self.zip = zipfile.ZipFile(ZIP)
        self.addCleanup(self.zip.close)

    def test_holds_the_files_readme_lists_in_sorted_order(self):
        names = self.zip.namelist()
        self.assertEqual(names, sorted(names))
        self.assertEqual(names, readme_zip_list())

    def test_programs_are_built_for_their_machine(self):
        for name, machine in PROGRAMS:
            with self.subTest(name=name):
                self.assertEqual(hex(pe_machine(self.zip.read(name))), hex(machine))

    def test_texts_have_windows_line_ends_and_the_version(self):
        for name in ("README.txt", "LICENSE.txt"):
            with self.subTest(name=name):
                text = self.zip.read(name)
                self.assertEqual(text.count(b"\n"), text.count(b"\r\n"))
        self.assertTrue(self.zip.read("README.txt").startswith(f"Quorvane {VERSION}\r\n".encode()))
        self.assertIn(b"MIT License", self.zip.read("LICENSE.txt"))

    def test_entries_are_dated_at_the_commit(self):
        commit = int(subprocess.run(["git", "log", "-1", "--format=%ct"], cwd=SOURCE,
                                    capture_output=True, text=True, check=True).stdout)
        expected = time.gmtime(commit)[:5]  # zip times have two-second steps
        for info in self.zip.infolist():
            with self.subTest(name=info.filename):
                self.assertEqual(info.date_time[:5], expected)

    def test_second_build_is_byte_identical(self):
        # Link the programs again (a new link time) and package into another
        # folder: only the commit may decide the bytes.
        for program in ("build/win32/ui/Quorvane.exe", "build/win32/cli/quorvane-cli.exe",
                        "build/win64-release/cli/quorvane-cli.exe"):
            os.remove(os.path.join(SOURCE, program))
        again = os.path.join(WORK, "dist-again")
        run = package("--dist", again)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertEqual(sha256(os.path.join(again, os.path.basename(ZIP))), sha256(ZIP))


if __name__ == "__main__":
    unittest.main()

"""The MSI's tables, read back with msiinfo: where each file goes, the
shortcut, the upgrade rules, the properties of the Add/Remove Programs entry
and the PATH option, and nothing written to the registry."""
import unittest
import zipfile

from msitables import file_paths, properties, table
from support import MSI, VERSION, ZIP

# Never changes: Windows Installer finds earlier versions through it.
UPGRADE_CODE = "{8E3C5A52-6B0D-4D8F-9A41-3F7C2E915B60}"

# File id -> where it installs. x64\quorvane-cli.exe must stay beside
# Quorvane.exe: the program runs it from there on 64-bit Windows.
FILES = {
    "QuorvaneExe": "ProgramFilesFolder\\Quorvane\\Quorvane.exe",
    "ReadmeTxt": "ProgramFilesFolder\\Quorvane\\README.txt",
    "LicenseTxt": "ProgramFilesFolder\\Quorvane\\LICENSE.txt",
    "CliX86Exe": "ProgramFilesFolder\\Quorvane\\x86\\quorvane-cli.exe",
    "CliX64Exe": "ProgramFilesFolder\\Quorvane\\x64\\quorvane-cli.exe",
}

PROPERTIES = {
    "ProductName": "Quorvane",
    "ProductVersion": VERSION,
    "Manufacturer": "Quorvane Project",
    "UpgradeCode": UPGRADE_CODE,
    "ALLUSERS": "1",                 # per machine
    "ADD_CLI_TO_PATH": "0",          # the tool is not on PATH unless asked
    "ARPPRODUCTICON": "QuorvaneIcon.ico",
    "ARPHELPLINK": "https://quorvane.example/support",
    "ARPNOMODIFY": "1",
}

# The PATH components: which folder each adds, and when.
PATH_COMPONENTS = {
    "PathX86": ("[~];[CliX86Dir]", 'NOT VersionNT64 AND (ADD_CLI_TO_PATH = "1" OR REMOVE = "ALL")'),
    "PathX64": ("[~];[CliX64Dir]", 'VersionNT64 AND (ADD_CLI_TO_PATH = "1" OR REMOVE = "ALL")'),
}


class Package_MsiTables(unittest.TestCase):
    def test_files_install_where_the_zip_has_them(self):
        self.assertEqual(file_paths(MSI), FILES)
        # The same files as the zip: the sizes agree.
        with zipfile.ZipFile(ZIP) as archive:
            sizes = {info.filename: info.file_size for info in archive.infolist()}
        for row in table(MSI, "File"):
            zip_name = FILES[row["File"]].split("\\", 2)[2].replace("\\", "/")
            with self.subTest(file=zip_name):
                self.assertEqual(int(row["FileSize"]), sizes[zip_name])

    def test_programs_carry_their_file_version(self):
        # The version of the programs' version records: the project version.
        versions = {row["File"]: row["Version"] for row in table(MSI, "File")}
        expected = {"QuorvaneExe": f"{VERSION}.0", "CliX86Exe": f"{VERSION}.0", "CliX64Exe": f"{VERSION}.0",
                    "ReadmeTxt": "", "LicenseTxt": ""}
        self.assertEqual(versions, expected)

    def test_start_menu_shortcut_starts_the_program(self):
        (shortcut,) = table(MSI, "Shortcut")
        self.assertEqual((shortcut["Directory_"], shortcut["Name"], shortcut["Target"], shortcut["Icon_"]),
                         ("ProgramMenuFolder", "Quorvane", "[#QuorvaneExe]", "QuorvaneIcon.ico"))
        self.assertEqual([row["Name"] for row in table(MSI, "Icon")], ["QuorvaneIcon.ico"])

    def test_major_upgrade_removes_older_versions_and_refuses_downgrades(self):
        rows = {row["ActionProperty"]: row for row in table(MSI, "Upgrade")}
        self.assertEqual({row["UpgradeCode"] for row in rows.values()}, {UPGRADE_CODE})
        older = rows["WIX_UPGRADE_DETECTED"]
        self.assertEqual((older["VersionMin"], older["VersionMax"]), ("", VERSION))
        newer = rows["WIX_DOWNGRADE_DETECTED"]
        self.assertEqual(newer["VersionMin"], VERSION)
        self.assertTrue(int(newer["Attributes"]) & 2, "a newer version is only detected, never removed")
        actions = [row["Action"] for row in table(MSI, "InstallExecuteSequence")]
        for action in ("FindRelatedProducts", "RemoveExistingProducts"):
            self.assertIn(action, actions)
        self.assertIn("NOT WIX_DOWNGRADE_DETECTED", [row["Condition"] for row in table(MSI, "LaunchCondition")])

    def test_properties_of_the_product_and_its_entry(self):
        found = properties(MSI)
        for name, value in PROPERTIES.items():
            with self.subTest(property=name):
                self.assertEqual(found.get(name), value)
        self.assertRegex(found["ProductCode"], r"^\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\}$")

    def test_path_entry_only_when_asked_and_removed_on_uninstall(self):
        components = {row["Component"]: row for row in table(MSI, "Component")}
        environment = {row["Component_"]: row for row in table(MSI, "Environment")}
        for component, (value, condition) in PATH_COMPONENTS.items():
            with self.subTest(component=component):
                self.assertEqual(components[component]["Condition"], condition)
                # = set on install, - removed on uninstall, * the system's PATH
                self.assertEqual(environment[component]["Name"], "=-*PATH")
                self.assertEqual(environment[component]["Value"], value)
        actions = [row["Action"] for row in table(MSI, "InstallExecuteSequence")]
        self.assertIn("WriteEnvironmentStrings", actions)
        self.assertIn("RemoveEnvironmentStrings", actions)

    def test_writes_nothing_to_the_registry_itself(self):
        # Windows Installer writes its own entries; the package adds and
        # removes no registry values, so an adapter's values are never touched.
        for name in ("Registry", "RemoveRegistry"):
            with self.subTest(table=name):
                self.assertEqual(table(MSI, name), [])

    def test_restore_task_only_when_asked_and_removed_on_uninstall(self):
        # The only custom actions: the installed tool registers the scheduled
        # task with RESTORE_TASK=1 (off by default) and removes it on
        # uninstall, as SYSTEM (deferred, no impersonation: 1024 + 2048).
        self.assertEqual(properties(MSI).get("RESTORE_TASK"), "0")
        actions = {row["Action"]: row for row in table(MSI, "CustomAction")}
        sequence = {row["Action"]: row for row in table(MSI, "InstallExecuteSequence")}
        expected = {
            "InstallRestoreTaskX64": ("CliX64Dir", "--install-task", 'RESTORE_TASK = "1" AND VersionNT64 AND NOT REMOVE'),
            "InstallRestoreTaskX86": ("CliX86Dir", "--install-task", 'RESTORE_TASK = "1" AND NOT VersionNT64 AND NOT REMOVE'),
            "RemoveRestoreTaskX64": ("CliX64Dir", "--remove-task", 'REMOVE = "ALL" AND VersionNT64'),
            "RemoveRestoreTaskX86": ("CliX86Dir", "--remove-task", 'REMOVE = "ALL" AND NOT VersionNT64'),
        }
        self.assertEqual(set(actions), set(expected))
        install_files = int(sequence["InstallFiles"]["Sequence"])
        remove_files = int(sequence["RemoveFiles"]["Sequence"])
        for action, (directory, argument, condition) in expected.items():
            with self.subTest(action=action):
                row = actions[action]
                self.assertEqual(int(row["Type"]) & 0xC3F, 34 | 1024 | 2048)
                self.assertEqual(row["Source"], directory)
                self.assertEqual(row["Target"], f'"[{directory}]quorvane-cli.exe" restore-kept {argument}')
                self.assertEqual(sequence[action]["Condition"], condition)
                step = int(sequence[action]["Sequence"])
                # Registered once the files are in place; removed while the tool is still there.
                if argument == "--install-task":
                    self.assertGreater(step, install_files)
                else:
                    self.assertLess(step, remove_files)


if __name__ == "__main__":
    unittest.main()

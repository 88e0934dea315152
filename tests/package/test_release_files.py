"""SHA256SUMS and the winget manifests, checked against the built files."""
import glob
import os
import subprocess
import unittest

import yaml

from msitables import properties
from support import DIST, MSI, VERSION, ZIP, sha256

PACKAGE_ID = "QuorvaneProject.Quorvane"

# The fields winget requires in each manifest of a multi-file set.
REQUIRED = {
    "version": ["PackageIdentifier", "PackageVersion", "DefaultLocale", "ManifestType", "ManifestVersion"],
    "installer": ["PackageIdentifier", "PackageVersion", "Installers", "ManifestType", "ManifestVersion"],
    "defaultLocale": ["PackageIdentifier", "PackageVersion", "PackageLocale", "Publisher", "PackageName",
                      "License", "ShortDescription", "ManifestType", "ManifestVersion"],
}
REQUIRED_PER_INSTALLER = ["Architecture", "InstallerUrl", "InstallerSha256"]


def manifests():
    """ManifestType -> the parsed manifest, for the manifests of this version."""
    folder = os.path.join(DIST, "winget", "manifests", "q", "QuorvaneProject", "Quorvane", VERSION)
    found = {}
    for path in sorted(glob.glob(os.path.join(folder, "*.yaml"))):
        with open(path, encoding="utf-8") as f:
            manifest = yaml.safe_load(f)
        found[manifest["ManifestType"]] = (os.path.basename(path), manifest)
    return found


class Package_Checksums(unittest.TestCase):
    def test_list_the_zip_and_the_msi_with_their_real_hashes(self):
        with open(os.path.join(DIST, "SHA256SUMS"), encoding="ascii") as f:
            listed = dict(reversed(line.split()) for line in f if line.strip())
        self.assertEqual(listed, {os.path.basename(ZIP): sha256(ZIP), os.path.basename(MSI): sha256(MSI)})
        # And the tool users are told to use agrees.
        check = subprocess.run(["sha256sum", "-c", "SHA256SUMS"], cwd=DIST, capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)


class Package_Winget(unittest.TestCase):
    def setUp(self):
        self.manifests = manifests()

    def test_set_has_the_three_manifests_with_their_required_fields(self):
        self.assertEqual(sorted(self.manifests), sorted(REQUIRED))
        for kind, fields in REQUIRED.items():
            file_name, manifest = self.manifests[kind]
            with self.subTest(manifest=file_name):
                self.assertEqual([f for f in fields if manifest.get(f) in (None, "", [])], [])
                self.assertEqual((manifest["PackageIdentifier"], str(manifest["PackageVersion"])),
                                 (PACKAGE_ID, VERSION))
                self.assertEqual(manifest["ManifestVersion"], "1.6.0")
        self.assertEqual(self.manifests["version"][0], f"{PACKAGE_ID}.yaml")
        self.assertEqual(self.manifests["installer"][0], f"{PACKAGE_ID}.installer.yaml")
        self.assertEqual(self.manifests["defaultLocale"][0],
                         f"{PACKAGE_ID}.locale.{self.manifests['version'][1]['DefaultLocale']}.yaml")

    def test_installer_carries_the_msis_real_hash_and_product_code(self):
        installer = self.manifests["installer"][1]
        product_code = properties(MSI)["ProductCode"]
        (entry,) = installer["Installers"]
        self.assertEqual([f for f in REQUIRED_PER_INSTALLER if not entry.get(f)], [])
        self.assertEqual(entry["InstallerSha256"], sha256(MSI).upper())
        self.assertTrue(entry["InstallerUrl"].endswith("/" + os.path.basename(MSI)))
        self.assertEqual(entry["Architecture"], "x86")
        self.assertEqual((installer["InstallerType"], installer["Scope"]), ("msi", "machine"))
        self.assertEqual(entry["ProductCode"], product_code)
        self.assertEqual(installer["ProductCode"], product_code)
        (arp,) = installer["AppsAndFeaturesEntries"]
        self.assertEqual((arp["ProductCode"], arp["UpgradeCode"], arp["Publisher"]),
                         (product_code, properties(MSI)["UpgradeCode"], properties(MSI)["Manufacturer"]))


if __name__ == "__main__":
    unittest.main()

"""Shared paths and helpers of the package tests."""
import hashlib
import os
import re
import subprocess

SOURCE = os.path.realpath(os.environ.get("QUORVANE_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..")))
WORK = os.environ.get("QUORVANE_PACKAGE_TEST_DIR", os.path.join(SOURCE, "build", "package-tests"))


def project_version():
    """The version set in the top-level CMakeLists.txt, the one place it is kept."""
    with open(os.path.join(SOURCE, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"project\(Quorvane VERSION (\d+\.\d+\.\d+)", f.read()).group(1)


VERSION = project_version()
UPGRADE_VERSION = "1.0.1" if VERSION != "1.0.1" else "1.0.2"
DIST = os.path.join(WORK, "dist")                       # the packages as released
DIST_UPGRADE = os.path.join(WORK, "dist-upgrade")       # the same, labelled UPGRADE_VERSION
ZIP = os.path.join(DIST, f"Quorvane-{VERSION}-windows.zip")
MSI = os.path.join(DIST, f"Quorvane-{VERSION}.msi")


def package(*args):
    """Runs scripts/package.sh with `args`; returns the finished process (output in .stdout)."""
    return subprocess.run(["bash", os.path.join(SOURCE, "scripts", "package.sh"), *args],
                          cwd=SOURCE, capture_output=True, text=True)


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


if __name__ == "__main__":
    # For the shell tests: the same names as shell variables.
    import shlex
    for name in ("SOURCE", "WORK", "VERSION", "UPGRADE_VERSION", "DIST", "DIST_UPGRADE", "MSI"):
        print(f"{name}={shlex.quote(globals()[name])}")

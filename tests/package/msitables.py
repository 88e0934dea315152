"""Reads a Windows Installer package's tables with msiinfo (msitools).

Used by the package tests, and from the shell:
  python3 msitables.py files MSI      one line per file: DIRECTORY_ID\\sub\\name
  python3 msitables.py property MSI NAME
"""
import os
import subprocess
import sys
import tempfile


def table(msi, name):
    """The rows of table `name` as dicts keyed by column; [] when the table is absent."""
    listed = subprocess.run(["msiinfo", "tables", msi], check=True, capture_output=True, text=True).stdout.split()
    if name not in listed:
        return []
    # msiinfo writes a table's binary streams (icons) to files in its working folder.
    with tempfile.TemporaryDirectory() as scratch:
        text = subprocess.run(["msiinfo", "export", os.path.abspath(msi), name], cwd=scratch,
                              check=True, capture_output=True, text=True).stdout
    lines = text.split("\r\n") if "\r\n" in text else text.split("\n")
    columns = lines[0].split("\t")
    # Line 2 holds the column types, line 3 the table name and its keys.
    return [dict(zip(columns, line.split("\t"))) for line in lines[3:] if line]


def properties(msi):
    return {row["Property"]: row["Value"] for row in table(msi, "Property")}


def long_name(default_dir):
    """The long name of a Directory or File name field ("short|long" or "name")."""
    return default_dir.split("|")[-1]


def directory_paths(msi):
    """Each directory id -> (root id, path below the root): the root is a
    directory whose parent is TARGETDIR (ProgramFilesFolder, ...)."""
    rows = {row["Directory"]: row for row in table(msi, "Directory")}

    def resolve(ident):
        row = rows[ident]
        parent = row["Directory_Parent"]
        if not parent or parent == "TARGETDIR" or parent == ident:
            return ident, []
        root, parts = resolve(parent)
        name = long_name(row["DefaultDir"].split(":")[-1])
        return root, parts + ([] if name == "." else [name])

    return {ident: resolve(ident) for ident in rows}


def file_paths(msi):
    """Each file id -> 'ROOT_ID\\dir\\name', from the File, Component and Directory tables."""
    components = {row["Component"]: row for row in table(msi, "Component")}
    dirs = directory_paths(msi)
    paths = {}
    for row in table(msi, "File"):
        root, parts = dirs[components[row["Component_"]]["Directory_"]]
        paths[row["File"]] = "\\".join([root] + parts + [long_name(row["FileName"])])
    return paths


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "files":
        for path in sorted(file_paths(sys.argv[2]).values()):
            print(path)
    elif len(sys.argv) == 4 and sys.argv[1] == "property":
        print(properties(sys.argv[2]).get(sys.argv[3], ""))
    else:
        sys.exit(__doc__)

#!/usr/bin/env python3
"""Writes a zip of a folder that is byte-identical whenever the folder's
content is: entries in sorted order, every entry dated at one given time
(the commit's), fixed attributes, no extra fields.

Usage: make-zip.py FOLDER OUT.zip EPOCH_SECONDS
"""
import os
import sys
import time
import zipfile


def entries(folder):
    """Every file below `folder`, as (path inside the zip, path on disk), sorted."""
    found = []
    for parent, dirs, files in os.walk(folder):
        dirs.sort()
        for name in files:
            full = os.path.join(parent, name)
            found.append((os.path.relpath(full, folder).replace(os.sep, "/"), full))
    return sorted(found)


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: make-zip.py FOLDER OUT.zip EPOCH_SECONDS")
    folder, out, epoch = sys.argv[1], sys.argv[2], int(sys.argv[3])
    # Zip times are local-time fields from 1980 on; take the commit time in UTC.
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    tmp = out + ".part"
    with zipfile.ZipFile(tmp, "w") as archive:
        for name, path in entries(folder):
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 0       # MS-DOS attributes, as Windows writes them
            info.external_attr = 0x20    # FILE_ATTRIBUTE_ARCHIVE
            with open(path, "rb") as source:
                archive.writestr(info, source.read(), compresslevel=9)
    os.replace(tmp, out)


if __name__ == "__main__":
    main()

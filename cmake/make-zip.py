#!/usr/bin/env python3
"""make-zip.py ARCHIVE FOLDER EPOCH [TOP]: zips every file under FOLDER into
ARCHIVE, as TOP/PATH when TOP is given, the same bytes for the same files on
any machine: entries sorted by name, each dated EPOCH (seconds, UTC), with
no extra fields and the permissions 644, or 755 for an executable.
Fails with a message and status 1 when FOLDER cannot be read or ARCHIVE
written."""
import os
import sys
import time
import zipfile


def main(archive, folder, epoch, top=""):
    date_time = time.gmtime(int(epoch))[:6]
    names = sorted(
        os.path.relpath(os.path.join(root, name), folder).replace(os.sep, "/")
        for root, _, files in os.walk(folder)
        for name in files
    )
    with zipfile.ZipFile(archive, "w") as zip_file:
        for name in names:
            path = os.path.join(folder, name)
            entry = zipfile.ZipInfo(f"{top}/{name}" if top else name, date_time)
            entry.compress_type = zipfile.ZIP_DEFLATED
            executable = os.stat(path).st_mode & 0o111
            entry.external_attr = (0o100755 if executable else 0o100644) << 16
            with open(path, "rb") as file:
                zip_file.writestr(entry, file.read(), compresslevel=9)


if __name__ == "__main__":
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    try:
        main(*sys.argv[1:])
    except OSError as error:
        sys.exit(f"make-zip.py: {error}")

#!/usr/bin/env python3
"""make-archive.py ARCHIVE FOLDER EPOCH [TOP]: packs every file under FOLDER
into ARCHIVE, a .zip or a .tar.gz by its name, as TOP/PATH when TOP is given,
the same bytes for the same files on any machine: entries sorted by name,
each dated EPOCH (seconds, UTC), with the permissions 644, or 755 for an
executable and a folder. A zip has no extra fields; a tar (POSIX ustar) has
its folders too, owned by root (0), in a gzip stream without a name or a
time, as gzip -n writes it.
Fails with a message and status 1 when FOLDER cannot be read or ARCHIVE
written."""
import gzip
import os
import sys
import tarfile
import time
import zipfile


def relative_paths(folder):
    """The files and the folders under FOLDER, each list sorted by name."""
    files, folders = [], []
    for root, subfolders, names in os.walk(folder):
        for name in subfolders:
            folders.append(os.path.relpath(os.path.join(root, name), folder).replace(os.sep, "/"))
        for name in names:
            files.append(os.path.relpath(os.path.join(root, name), folder).replace(os.sep, "/"))
    return sorted(files), sorted(folders)


def mode_of(path):
    return 0o755 if os.path.isdir(path) or os.stat(path).st_mode & 0o111 else 0o644


def write_zip(archive, folder, epoch, top):
    date_time = time.gmtime(epoch)[:6]
    files, _ = relative_paths(folder)
    with zipfile.ZipFile(archive, "w") as zip_file:
        for name in files:
            path = os.path.join(folder, name)
            entry = zipfile.ZipInfo(f"{top}/{name}" if top else name, date_time)
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.external_attr = (0o100000 | mode_of(path)) << 16
            with open(path, "rb") as file:
                zip_file.writestr(entry, file.read(), compresslevel=9)


def write_tar_gz(archive, folder, epoch, top):
    files, folders = relative_paths(folder)
    entries = sorted(([""] if top else []) + folders + files)
    with open(archive, "wb") as raw, gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=0) as stream:
        with tarfile.open(fileobj=stream, mode="w", format=tarfile.USTAR_FORMAT) as tar:
            for name in entries:
                path = os.path.join(folder, name) if name else folder
                entry = tarfile.TarInfo("/".join(part for part in (top, name) if part))
                entry.mtime = epoch
                entry.mode = mode_of(path)
                entry.uid = entry.gid = 0
                entry.uname = entry.gname = "root"
                if os.path.isdir(path):
                    entry.type = tarfile.DIRTYPE
                    tar.addfile(entry)
                else:
                    entry.size = os.path.getsize(path)
                    with open(path, "rb") as file:
                        tar.addfile(entry, file)


def main(archive, folder, epoch, top=""):
    if not os.path.isdir(folder):
        raise OSError(f"{folder}: not a folder")
    if archive.endswith(".tar.gz"):
        write_tar_gz(archive, folder, int(epoch), top)
    else:
        write_zip(archive, folder, int(epoch), top)


if __name__ == "__main__":
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    try:
        main(*sys.argv[1:])
    except OSError as error:
        sys.exit(f"make-archive.py: {error}")

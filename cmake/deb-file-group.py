#!/usr/bin/env python3
"""Gives one file of a Debian package a group and a mode in the package's own archive.

    deb-file-group.py DEB PATH GROUP GID MODE

PATH is the file's path in the package ("./usr/libexec/..."), MODE octal. dpkg takes the
group by its name where the system has it, else by GID. The package is rewritten in place;
every other member and entry stays as it was.
"""
import io
import sys
import tarfile


def read_ar(data):
    if not data.startswith(b"!<arch>\n"):
        raise SystemExit("not an ar archive")
    at, members = 8, []
    while at < len(data):
        header = data[at:at + 60]
        name = header[:16].decode().strip()
        size = int(header[48:58].decode().strip())
        members.append((name, header, data[at + 60:at + 60 + size]))
        at += 60 + size + (size & 1)
    return members


def write_ar(members):
    out = bytearray(b"!<arch>\n")
    for _name, header, body in members:
        header = header[:48] + str(len(body)).ljust(10).encode() + header[58:]
        out += header + body + (b"\n" if len(body) & 1 else b"")
    return bytes(out)


def main(deb, path, group, gid, mode):
    members = read_ar(open(deb, "rb").read())
    found = False
    for i, (name, header, body) in enumerate(members):
        if not name.startswith("data.tar"):
            continue
        kind = name.rsplit(".", 1)[-1] if name != "data.tar" else ""
        source = tarfile.open(fileobj=io.BytesIO(body), mode="r:" + kind)
        out = io.BytesIO()
        target = tarfile.open(fileobj=out, mode="w:" + kind, format=source.format)
        for entry in source.getmembers():
            payload = source.extractfile(entry) if entry.isfile() else None
            if entry.name.lstrip("./") == path.lstrip("./") and entry.isfile():
                entry.gname, entry.gid, entry.mode = group, int(gid), int(mode, 8)
                found = True
            target.addfile(entry, payload)
        target.close()
        members[i] = (name, header, out.getvalue())
    if not found:
        raise SystemExit(f"{deb} holds no {path}")
    open(deb, "wb").write(write_ar(members))


if __name__ == "__main__":
    if len(sys.argv) != 6:
        raise SystemExit(__doc__)
    main(*sys.argv[1:])

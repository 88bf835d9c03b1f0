"""The Python way to handle an archive comment, as the benchmark times it.

    pyzip.py set ARCHIVE COMMENTFILE | remove ARCHIVE | export ARCHIVE OUTFILE | view ARCHIVE

A change opens the archive in append mode and sets .comment; on close zipfile
writes the central directory and the end record again.
"""
import sys
import zipfile


def main():
    op, archive = sys.argv[1], sys.argv[2]
    if op in ("set", "remove"):
        text = open(sys.argv[3], "rb").read() if op == "set" else b""
        with zipfile.ZipFile(archive, "a") as z:
            z.comment = text
    elif op == "export":
        with zipfile.ZipFile(archive) as z, open(sys.argv[3], "wb") as out:
            out.write(z.comment)
    elif op == "view":
        with zipfile.ZipFile(archive) as z:
            sys.stdout.buffer.write(z.comment)
        sys.stdin.read(1)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Times /P: the sample (samples/ART.ZIP, 20 rows) and a piece of 100 rows of
80 columns, each rendered into its PNG, and /V of the sample beside it for
the start-up, with the program built with libansilove and, given --plain,
without it. Wall time from the start of the process to its end, stdin from
/dev/null; prints a Markdown table.

    bench/picture.py --margino build/release/margino [--plain build/nopic/margino] [--runs 200]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import time
import zipfile

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def piece_of_100_rows():
    """100 rows of 70 shaded blocks, each row in other colours."""
    out = bytearray(b"\x1b[0m")
    for r in range(100):
        out += b"\x1b[%d;%dm" % (30 + r % 8, 40 + (r + 3) % 8) + bytes([0xB0 + r % 3]) * 70 + b"\r\n"
    assert len(out) <= 8192
    return bytes(out)


def timed(args, cwd, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(args, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times), min(times)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--margino", required=True)
    ap.add_argument("--plain")
    ap.add_argument("--runs", type=int, default=200)
    a = ap.parse_args()
    work = tempfile.mkdtemp()
    try:
        shutil.copy(os.path.join(root, "samples", "ART.ZIP"), work)
        with zipfile.ZipFile(os.path.join(work, "ROWS.ZIP"), "w") as z:
            z.writestr("a.txt", "member")
            z.comment = piece_of_100_rows()
        margino = os.path.abspath(a.margino)
        rows = [("`/P ART.ZIP` (20 rows)", [margino, "/P", "ART.ZIP"]),
                ("`/P ROWS.ZIP` (100 rows)", [margino, "/P", "ROWS.ZIP"]),
                ("`/V ART.ZIP`", [margino, "/V", "ART.ZIP"])]
        if a.plain:
            rows.append(("`/V ART.ZIP`, built without libansilove",
                         [os.path.abspath(a.plain), "/V", "ART.ZIP"]))
        print("| run | median ms | fastest ms |")
        print("|---|---|---|")
        for name, args in rows:
            median, fastest = timed(args, work, a.runs)
            print("| %s | %.2f | %.2f |" % (name, median, fastest))
        for png in ("ART.PNG", "ROWS.PNG"):
            print("\n%s: %d bytes" % (png, os.path.getsize(os.path.join(work, png))))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Times /P: the sample (samples/ART.ZIP, 20 rows) and a piece of 100 rows of
80 columns, each rendered into its PNG, against the ansilove command drawing
the same comment from a file, and /V of the sample beside it for the
start-up, with the program built with libansilove and, given --plain,
without it. Wall time from the start of the process to its end, stdin from
/dev/null; prints a Markdown table and, given --json, writes the figures.

    bench/picture.py --margino build/release/margino [--plain build/nopic/margino]
                     [--runs 200] [--json FILE]
"""
import argparse
import json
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
    ap.add_argument("--json", default=None, help="write the figures into this file")
    a = ap.parse_args()
    work = tempfile.mkdtemp()
    try:
        shutil.copy(os.path.join(root, "samples", "ART.ZIP"), work)
        with zipfile.ZipFile(os.path.join(work, "ROWS.ZIP"), "w") as z:
            z.writestr("a.txt", "member")
            z.comment = piece_of_100_rows()
        # The same comments as files, for the ansilove command.
        for name in ("ART", "ROWS"):
            with zipfile.ZipFile(os.path.join(work, name + ".ZIP")) as z:
                comment = z.comment
            with open(os.path.join(work, name + ".ANS"), "wb") as f:
                f.write(comment)
        margino = os.path.abspath(a.margino)
        cli = shutil.which("ansilove")
        rows = [("p20", "`margino /P ART.ZIP` (20 rows)", [margino, "/P", "ART.ZIP"]),
                ("p100", "`margino /P ROWS.ZIP` (100 rows)", [margino, "/P", "ROWS.ZIP"])]
        if cli:
            rows += [("cli20", "`ansilove -o ART-CLI.PNG ART.ANS` (20 rows)",
                      [cli, "-q", "-o", "ART-CLI.PNG", "ART.ANS"]),
                     ("cli100", "`ansilove -o ROWS-CLI.PNG ROWS.ANS` (100 rows)",
                      [cli, "-q", "-o", "ROWS-CLI.PNG", "ROWS.ANS"])]
        rows.append(("v", "`margino /V ART.ZIP`", [margino, "/V", "ART.ZIP"]))
        if a.plain:
            rows.append(("vplain", "`margino /V ART.ZIP`, built without libansilove",
                         [os.path.abspath(a.plain), "/V", "ART.ZIP"]))
        print("| run | median ms | fastest ms |")
        print("|---|---|---|")
        figures = {"runs": a.runs, "rows": []}
        for key, name, args in rows:
            median, fastest = timed(args, work, a.runs)
            print("| %s | %.2f | %.2f |" % (name, median, fastest))
            figures["rows"].append({"key": key, "title": name, "median": median,
                                    "fastest": fastest})
        for png in ("ART.PNG", "ROWS.PNG") + (("ART-CLI.PNG", "ROWS-CLI.PNG") if cli else ()):
            figures[png] = os.path.getsize(os.path.join(work, png))
            print("\n%s: %d bytes" % (png, figures[png]))
        if a.json:
            with open(a.json, "w") as f:
                json.dump(figures, f, indent=1)
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Times /P: the sample (samples/ART.ZIP, 20 rows) and a piece of 100 rows of
80 columns, each rendered into its PNG, against `ansilove -S -o OUT.png IN`
on the same bytes of art, and /V of the sample beside them for the start-up,
with the program built with libansilove and, given --plain, without it. The
runs are interleaved: each round runs every command once, in an order that
turns from round to round, so that a change of the machine's load falls on
all of them alike. Wall time from the start of each process to its end,
stdin from /dev/null; prints Markdown tables.

The steps of /P are timed on their own as well: loading the drawing module
(bench/modload.c, a new process each time, its dlopen alone, bound at once
and lazily) and the durable write of a picture of the sample's size (write,
fsync, rename over the old one, fsync of the directory, in this process);
and /P and ansilove of the sample once more with fsync made a no-op
(bench/noflush.c, preloaded in both), which leaves the two the same work.

    bench/picture.py --margino build/release/margino [--plain build/nopic/margino]
                     [--ansilove ansilove] [--runs 200]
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


def once(args, cwd, env=None):
    start = time.perf_counter()
    done = subprocess.run(args, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, check=True, env=env)
    return (time.perf_counter() - start) * 1000, done.stdout


def durable_write(work, size):
    """Milliseconds to put `size` bytes in place as /P does: a new file, fsync, rename, dir fsync."""
    start = time.perf_counter()
    fd = os.open(os.path.join(work, ".new"), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    os.write(fd, bytes(size))
    os.fsync(fd)
    os.close(fd)
    os.rename(os.path.join(work, ".new"), os.path.join(work, "DURABLE.PNG"))
    dfd = os.open(work, os.O_RDONLY | os.O_DIRECTORY)
    os.fsync(dfd)
    os.close(dfd)
    return (time.perf_counter() - start) * 1000


def module_of(margino):
    here = os.path.dirname(margino)
    for place in ("lib/margino/modules", "../lib/margino/modules"):
        path = os.path.normpath(os.path.join(here, place, "picture.so"))
        if os.path.exists(path):
            return path
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--margino", required=True)
    ap.add_argument("--plain")
    ap.add_argument("--ansilove", default=shutil.which("ansilove"))
    ap.add_argument("--runs", type=int, default=200)
    a = ap.parse_args()
    work = tempfile.mkdtemp()
    try:
        shutil.copy(os.path.join(root, "samples", "ART.ZIP"), work)
        with zipfile.ZipFile(os.path.join(work, "ART.ZIP")) as z:
            open(os.path.join(work, "ART.ANS"), "wb").write(z.comment)
        with zipfile.ZipFile(os.path.join(work, "ROWS.ZIP"), "w") as z:
            z.writestr("a.txt", "member")
            z.comment = piece_of_100_rows()
        open(os.path.join(work, "ROWS.ANS"), "wb").write(piece_of_100_rows())
        margino = os.path.abspath(a.margino)
        rows = [("`margino /P ART.ZIP` (20 rows)", [margino, "/P", "ART.ZIP"]),
                ("`margino /P ROWS.ZIP` (100 rows)", [margino, "/P", "ROWS.ZIP"])]
        if a.ansilove:
            rows += [("`ansilove -S` of the same 20 rows", [a.ansilove, "-S", "-o", "AL-ART.png", "ART.ANS"]),
                     ("`ansilove -S` of the same 100 rows", [a.ansilove, "-S", "-o", "AL-ROWS.png", "ROWS.ANS"])]
        rows.append(("`margino /V ART.ZIP`", [margino, "/V", "ART.ZIP"]))
        if a.plain:
            rows.append(("`margino /V ART.ZIP`, built without libansilove",
                         [os.path.abspath(a.plain), "/V", "ART.ZIP"]))
        steps = []
        module = module_of(margino)
        if module and shutil.which("cc"):
            loader = os.path.join(work, "modload")
            subprocess.run(["cc", "-O2", "-o", loader, os.path.join(root, "bench", "modload.c"), "-ldl"],
                           check=True)
            steps = [("dlopen of the module, bound lazily (as /P loads it)", [loader, module, "lazy"]),
                     ("dlopen of the module, bound at once (RTLD_NOW)", [loader, module, "now"])]
        probes, probe_env = [], None
        if a.ansilove and shutil.which("cc"):
            noflush = os.path.join(work, "noflush.so")
            subprocess.run(["cc", "-O2", "-shared", "-fPIC", "-o", noflush,
                            os.path.join(root, "bench", "noflush.c")], check=True)
            probe_env = dict(os.environ, LD_PRELOAD=noflush)
            probes = [("`margino /P ART.ZIP`, fsync a no-op", [margino, "/P", "ART.ZIP"]),
                      ("`ansilove -S` of the same 20 rows, fsync a no-op",
                       [a.ansilove, "-S", "-o", "AL-ART.png", "ART.ANS"])]
        times = {name: [] for name, _ in rows + steps + probes}
        inner = {name: [] for name, _ in steps}
        writes = []
        order = rows + steps + probes
        for i in range(a.runs):
            turn = order[i % len(order):] + order[:i % len(order)]
            for name, args in turn:
                took, out = once(args, work, probe_env if name in dict(probes) else None)
                times[name].append(took)
                if name in inner:
                    inner[name].append(float(out))
            writes.append(durable_write(work, 1871))
        print("| run | median ms | fastest ms |")
        print("|---|---|---|")
        for name, _ in rows:
            print("| %s | %.2f | %.2f |" % (name, statistics.median(times[name]), min(times[name])))
        if a.ansilove:
            print("\n| piece | `/P` ÷ `ansilove`, medians | median of the rounds' ratios |")
            print("|---|---|---|")
            for piece, p, al in (("20 rows", 0, 2), ("100 rows", 1, 3)):
                tp, ta = times[rows[p][0]], times[rows[al][0]]
                print("| %s | %.3f | %.3f |" % (piece, statistics.median(tp) / statistics.median(ta),
                                               statistics.median(x / y for x, y in zip(tp, ta))))
        print("\n| step | median ms | fastest ms |")
        print("|---|---|---|")
        for name, _ in steps:
            print("| %s: the call | %.2f | %.2f |" % (name, statistics.median(inner[name]) / 1000,
                                                     min(inner[name]) / 1000))
            print("| %s: the whole process | %.2f | %.2f |" % (name, statistics.median(times[name]),
                                                              min(times[name])))
        print("| write, fsync, rename, fsync of the directory (1,871 bytes) | %.2f | %.2f |"
              % (statistics.median(writes), min(writes)))
        for name, _ in probes:
            print("| %s | %.2f | %.2f |" % (name, statistics.median(times[name]), min(times[name])))
        if probes:
            tp, ta = times[probes[0][0]], times[probes[1][0]]
            print("| 20 rows, fsync a no-op: `/P` ÷ `ansilove`, medians | %.3f | |"
                  % (statistics.median(tp) / statistics.median(ta)))
        for png in ("ART.PNG", "ROWS.PNG"):
            print("\n%s: %d bytes" % (png, os.path.getsize(os.path.join(work, png))))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()

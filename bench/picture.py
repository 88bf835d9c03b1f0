#!/usr/bin/env python3
"""Times /P: the sample (samples/ART.ZIP, 20 rows) and a piece of 100 rows of
80 columns, each rendered into its PNG, against `ansilove -S -o OUT.png IN`
on the same bytes of art, and /V of the sample beside them for the start-up,
with the program built with libansilove and, given --plain, without it. The
runs are interleaved: each round runs every command once, in an order that
turns from round to round, so that a change of the machine's load falls on
all of them alike. Wall time from posix_spawn to wait4, stdin from
/dev/null, and from wait4 the CPU time (user + system) and the minor page
faults of each run; prints Markdown tables and, given --json, writes the
figures (bench/report.py makes the page's /P section of them).

The steps of /P are timed on their own as well: loading the drawing module
(bench/modload.c, a new process each time, its dlopen alone, bound at once
and lazily) and the durable write of a picture of the sample's size (write,
fsync, rename over the old one, fsync of the directory, in this process);
and /P and ansilove of the sample once more with fsync made a no-op
(bench/noflush.c, preloaded in both), which leaves the two the same work.
One more run of each loader under LD_DEBUG=statistics counts the dynamic
linker's relocations, and ldd the libraries the module brings.

    bench/picture.py --margino build/release/margino [--plain build/nopic/margino]
                     [--ansilove ansilove] [--runs 200] [--json FILE]
"""
import argparse
import json
import os
import re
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


def once(args, env):
    """One run in the current directory: (wall ms, CPU ms, minor faults, stdout)."""
    r, w = os.pipe()
    actions = [(os.POSIX_SPAWN_OPEN, 0, "/dev/null", os.O_RDONLY, 0),
               (os.POSIX_SPAWN_DUP2, w, 1),
               (os.POSIX_SPAWN_OPEN, 2, "/dev/null", os.O_WRONLY, 0)]
    start = time.perf_counter()
    pid = os.posix_spawn(args[0], args, env, file_actions=actions)
    os.close(w)
    out = b""
    while True:
        chunk = os.read(r, 65536)
        if not chunk:
            break
        out += chunk
    _, status, use = os.wait4(pid, 0)
    took = (time.perf_counter() - start) * 1000
    os.close(r)
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit("picture: %s ended with %d" % (" ".join(args), os.waitstatus_to_exitcode(status)))
    return took, (use.ru_utime + use.ru_stime) * 1000, use.ru_minflt, out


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


def relocations(args, work):
    """The dynamic linker's final count of relocations for one run, from LD_DEBUG=statistics."""
    done = subprocess.run(args, cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, env=dict(os.environ, LD_DEBUG="statistics"))
    found = re.findall(rb"final number of relocations: (\d+)", done.stderr)
    return int(found[-1]) if found else None


def libraries(module):
    """How many shared libraries loading the module brings in, as ldd lists them."""
    done = subprocess.run(["ldd", module], capture_output=True, text=True)
    return sum(1 for line in done.stdout.splitlines() if "=>" in line) if done.returncode == 0 else None


def summary(key, title, t):
    return {"key": key, "title": title, "median": statistics.median(t["wall"]),
            "fastest": min(t["wall"]), "cpu": statistics.median(t["cpu"]),
            "faults": statistics.median(t["faults"])}


def measure(a, work):
    """Runs every command in interleaved rounds; returns the figures as one dict."""
    margino = os.path.abspath(a.margino)
    env = dict(os.environ)
    rows = [("p20", "`margino /P ART.ZIP` (20 rows)", [margino, "/P", "ART.ZIP"], env),
            ("p100", "`margino /P ROWS.ZIP` (100 rows)", [margino, "/P", "ROWS.ZIP"], env),
            ("al20", "`ansilove -S` of the same 20 rows", [a.ansilove, "-S", "-o", "AL-ART.png", "ART.ANS"],
             env),
            ("al100", "`ansilove -S` of the same 100 rows",
             [a.ansilove, "-S", "-o", "AL-ROWS.png", "ROWS.ANS"], env),
            ("v", "`margino /V ART.ZIP`", [margino, "/V", "ART.ZIP"], env)]
    if a.plain:
        rows.append(("vplain", "`margino /V ART.ZIP`, built without libansilove",
                     [os.path.abspath(a.plain), "/V", "ART.ZIP"], env))
    module = module_of(margino)
    if not module:
        raise SystemExit("picture: no drawing module beside %s" % margino)
    loader = os.path.join(work, "modload")
    subprocess.run(["gcc", "-O2", "-o", loader, os.path.join(root, "bench", "modload.c"), "-ldl"], check=True)
    steps = [("lazy", "`dlopen` of the module, bound lazily (as `/P` loads it)", [loader, module, "lazy"], env),
             ("now", "`dlopen` of the module, bound at once (`RTLD_NOW`)", [loader, module, "now"], env)]
    noflush = os.path.join(work, "noflush.so")
    subprocess.run(["gcc", "-O2", "-shared", "-fPIC", "-o", noflush, os.path.join(root, "bench", "noflush.c")],
                   check=True)
    probe_env = dict(os.environ, LD_PRELOAD=noflush)
    probes = [("p20noflush", "`margino /P ART.ZIP`, fsync a no-op", [margino, "/P", "ART.ZIP"], probe_env),
              ("al20noflush", "`ansilove -S` of the same 20 rows, fsync a no-op",
               [a.ansilove, "-S", "-o", "AL-ART.png", "ART.ANS"], probe_env)]
    order = rows + steps + probes
    for _, _, args, e in order:  # once untimed: the page cache and the pictures in place
        once(args, e)
    png = os.path.getsize(os.path.join(work, "ART.PNG"))
    t = {k: {"wall": [], "cpu": [], "faults": []} for k, _, _, _ in order}
    inner = {k: [] for k, _, _, _ in steps}
    writes = []
    for i in range(a.runs):
        turn = order[i % len(order):] + order[:i % len(order)]
        for key, _, args, e in turn:
            took, cpu, faults, out = once(args, e)
            t[key]["wall"].append(took)
            t[key]["cpu"].append(cpu)
            t[key]["faults"].append(faults)
            if key in inner:
                inner[key].append(float(out) / 1000)
        writes.append(durable_write(work, png))
    f = {"runs": a.runs, "fs": subprocess.run(["df", "--output=fstype", work], capture_output=True,
                                              text=True).stdout.split()[-1],
         "rows": [summary(k, n, t[k]) for k, n, _, _ in rows],
         "steps": [dict(summary(k, n, t[k]), call=statistics.median(inner[k]),
                        call_fastest=min(inner[k])) for k, n, _, _ in steps],
         "probes": [summary(k, n, t[k]) for k, n, _, _ in probes],
         "write": {"bytes": png, "median": statistics.median(writes), "fastest": min(writes)},
         "ratios": {}}
    for piece, p, al in (("20", "p20", "al20"), ("100", "p100", "al100"), ("20noflush", "p20noflush",
                                                                            "al20noflush")):
        per_round = [x / y for x, y in zip(t[p]["wall"], t[al]["wall"])]
        q = statistics.quantiles(per_round, n=4)
        f["ratios"][piece] = {"of_medians": statistics.median(t[p]["wall"]) / statistics.median(t[al]["wall"]),
                              "per_round": statistics.median(per_round), "q1": q[0], "q3": q[2]}
    f["relocations"] = {"ansilove": relocations(rows[2][2], work), "lazy": relocations(steps[0][2], work),
                        "now": relocations(steps[1][2], work)}
    f["libraries"] = libraries(module)
    for name in ("ART.ANS", "ROWS.ANS", "ART.PNG", "ROWS.PNG", "AL-ART.png", "AL-ROWS.png"):
        f[name] = os.path.getsize(os.path.join(work, name))
    return f


def show(f):
    print("| run | median ms | fastest ms | CPU ms (median) | minor faults (median) |")
    print("|---|---|---|---|---|")
    for r in f["rows"] + f["probes"]:
        print("| %s | %.2f | %.2f | %.2f | %d |" % (r["title"], r["median"], r["fastest"], r["cpu"], r["faults"]))
    print("\n| piece | `/P` ÷ `ansilove`, medians | median of the rounds' ratios (IQR) |")
    print("|---|---|---|")
    for piece, r in f["ratios"].items():
        print("| %s | %.3f | %.3f (%.3f to %.3f) |" % (piece, r["of_medians"], r["per_round"], r["q1"], r["q3"]))
    print("\n| step | median ms | fastest ms |")
    print("|---|---|---|")
    for s in f["steps"]:
        print("| %s: the call | %.2f | %.2f |" % (s["title"], s["call"], s["call_fastest"]))
        print("| %s: the whole process | %.2f | %.2f |" % (s["title"], s["median"], s["fastest"]))
    print("| write, fsync, rename, fsync of the directory (%d bytes) | %.2f | %.2f |"
          % (f["write"]["bytes"], f["write"]["median"], f["write"]["fastest"]))
    print("\nrelocations (LD_DEBUG=statistics): %s; libraries the module brings: %s"
          % (f["relocations"], f["libraries"]))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--margino", required=True)
    ap.add_argument("--plain")
    ap.add_argument("--ansilove", default=shutil.which("ansilove"))
    ap.add_argument("--runs", type=int, default=200)
    ap.add_argument("--json", default=None, help="write the figures into this file")
    a = ap.parse_args()
    if not a.ansilove or not shutil.which("gcc"):
        raise SystemExit("picture: needs the ansilove command and gcc")
    a.ansilove = shutil.which(a.ansilove)
    here = os.getcwd()
    work = tempfile.mkdtemp()
    try:
        shutil.copy(os.path.join(root, "samples", "ART.ZIP"), work)
        with zipfile.ZipFile(os.path.join(work, "ART.ZIP")) as z:
            open(os.path.join(work, "ART.ANS"), "wb").write(z.comment)
        with zipfile.ZipFile(os.path.join(work, "ROWS.ZIP"), "w") as z:
            z.writestr("a.txt", "member")
            z.comment = piece_of_100_rows()
        open(os.path.join(work, "ROWS.ANS"), "wb").write(piece_of_100_rows())
        a.margino, a.plain = os.path.abspath(a.margino), a.plain and os.path.abspath(a.plain)
        os.chdir(work)  # posix_spawn takes no directory: every run works in this one
        f = measure(a, work)
        show(f)
        if a.json:
            with open(os.path.join(here, a.json), "w") as out:
                json.dump(f, out, indent=1)
    finally:
        os.chdir(here)
        shutil.rmtree(work)


if __name__ == "__main__":
    main()

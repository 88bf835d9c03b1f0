"""Wildcard runs of every operation over growing numbers of archives.

Called by bench.py (--scale): for each N it makes N small archives in one
directory with upper-case names (A000000.ZIP ...) and N in another with
lower-case names (a000000.zip ...), and times Margino's wildcard runs over
them: write, view, export into new and into existing .ANS files, remove, and
the same with the directory part typed in the wrong case. Copy takes no
wildcard, so it runs once per archive over a sample of the archives, as do the
shell loops of the minimal program and of `zip -z` it is compared with. For
every run: time, system calls (strace -c -f) and peak memory, per archive.
Standard library only.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mkzip  # noqa: E402

SAMPLE = 1000  # archives a per-archive loop (copy, the minimal program, zip -z) goes over
WRONG_CASE_SAMPLE = 200  # copies with names in the wrong case: each reads the directory
# Above this N the lower-case archives are only written and viewed: their
# exports and removals flush as many files as the upper-case runs do, and at
# 100,000 archives that takes minutes each.
LOWER_CASE_CHANGES_MAX = 10000


def make_archives(where, n, upper):
    os.mkdir(where)
    data = open(os.path.join(where, "..", "SMALL.ZIP"), "rb").read()
    form = "A%06d.ZIP" if upper else "a%06d.zip"
    names = [form % i for i in range(n)]
    for name in names:
        with open(os.path.join(where, name), "wb") as f:
            f.write(data)
    return names


def comment_of(path):
    with zipfile.ZipFile(path) as z:
        return z.comment


def remove_exports(where):
    for name in os.listdir(where):
        if name.upper().endswith(".ANS"):
            os.remove(os.path.join(where, name))


class Runner:
    def __init__(self, bins, env, work):
        self.bins, self.env, self.work = bins, env, work

    def spawned(self, argv, cwd):
        """Seconds from spawning peakrss with argv to its end, and the exit code."""
        result = os.path.join(self.work, "SCALE-RSS.TXT")
        t0 = time.perf_counter()
        p = subprocess.run([self.bins["peakrss"], result] + argv, cwd=cwd, env=self.env,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        return time.perf_counter() - t0, p.returncode

    def timed(self, argv, cwd):
        """(seconds, peak RSS in KiB) of one run of argv in cwd, through peakrss. Starting a
        process from here takes 1 to 10 ms, depending on the machine's load, which would put
        up to 0.01 ms on each of 1,000 archives; so the time of /bin/true started the same way
        right afterwards is taken off."""
        secs, code = self.spawned(argv, cwd)
        if code != 0:
            sys.exit("bench: %s in %s failed with exit code %d" % (" ".join(argv), cwd, code))
        with open(os.path.join(self.work, "SCALE-RSS.TXT")) as f:
            kib = int(f.read())
        start, _ = self.spawned(["/bin/true"], cwd)
        return max(secs - start, 0.0), kib

    def syscalls(self, argv, cwd):
        """System calls of one run of argv (strace -c -f, the whole process tree)."""
        log = os.path.join(self.work, "scale.trace")
        subprocess.run(["strace", "-c", "-f", "-o", log, "--"] + argv, cwd=cwd, env=self.env,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        with open(log) as f:
            for line in f:
                parts = line.split()
                if len(parts) >= 5 and parts[-1] == "total":
                    return int(parts[3])
        return 0


def loop_script(lines_file, body):
    """A bash loop over the names in lines_file, each run as `body` with $f."""
    return ["/bin/bash", "-c", 'while read -r f; do %s; done < "%s"' % (body, lines_file)]


class Layout:
    """The archives of one N: UP/ (A000000.ZIP ...) and low/ (a000000.zip ...) under `base`."""

    def __init__(self, place, n, comment):
        self.n = n
        self.base = tempfile.mkdtemp(prefix="margino-scale%d-" % n, dir=place)
        mkzip.write_small(os.path.join(self.base, "SMALL.ZIP"))
        with open(os.path.join(self.base, "C.TXT"), "wb") as f:
            f.write(comment)
        self.dirs = {"upper-case": os.path.join(self.base, "UP"),
                     "lower-case": os.path.join(self.base, "low")}
        self.names = {"upper-case": make_archives(self.dirs["upper-case"], n, True),
                      "lower-case": make_archives(self.dirs["lower-case"], n, False)}

    def last(self, label):
        return os.path.join(self.dirs[label], self.names[label][-1])


def wildcard_ops(m):
    """The wildcard runs, in the order they follow each other on one set of archives:
    (operation, names, argv, where it runs, reset before each run or None)."""
    ops = []
    for label in ("upper-case", "lower-case"):
        def clean(lay, label=label):
            remove_exports(lay.dirs[label])
        ops += [("write", label, [m, "*.ZIP", "../C.TXT"], label, None),
                ("view", label, [m, "/V", "*.ZIP"], label, None),
                ("export, new .ANS files", label, [m, "/W", "*.ZIP"], label, clean),
                ("export, existing .ANS files", label, [m, "/W", "*.ZIP"], label, None),
                ("remove", label, [m, "/R", "*.ZIP"], label, None)]
    # The directory part typed in the wrong case: "up/" for UP/.
    ops += [("write", "wrong-case directory", [m, "up/*.ZIP", "C.TXT"], "base", None),
            ("view", "wrong-case directory", [m, "/V", "up/*.ZIP"], "base", None),
            ("remove", "wrong-case directory", [m, "/R", "up/*.ZIP"], "base", None)]
    return ops


def check_after(op, label, lay, comment):
    """Makes sure a run did its job on the last archive, so that no row times a failure."""
    if label == "wrong-case directory":
        label = "upper-case"
    last = lay.last(label)
    if op == "write" and comment_of(last) != comment:
        sys.exit("bench: the wildcard write did not reach %s" % last)
    if op == "remove" and comment_of(last) != b"":
        sys.exit("bench: the wildcard remove did not reach %s" % last)
    if op.startswith("export"):
        ans = os.path.splitext(last)[0] + ".ANS"
        if not os.path.exists(ans) or open(ans, "rb").read() != comment:
            sys.exit("bench: the wildcard export did not write %s" % ans)
    if op == "remove":
        remove_exports(lay.dirs[label])


def repeats(n):
    """Runs of one round at N: a run over few archives is short and more at the mercy of the
    moment, so it is repeated until a round holds about 10,000 archives."""
    return max(1, 10000 // n)


def skipped(op, label, n):
    return n > LOWER_CASE_CHANGES_MAX and label == "lower-case" and op not in ("write", "view")


def scale_runs(bins, env, work, place, sizes, comment, trace_max, reps, log):
    """Every run at every N, the archives under `place`; returns a list of result rows.
    Each operation runs `reps` rounds, and within a round once at every N, so that the
    machine's load of the moment falls on all sizes alike."""
    runner = Runner(bins, env, work)
    m, mini, zipbin = bins["margino"], bins["minimal"], bins["zip"]
    rows = []
    t0 = time.time()
    layouts = [Layout(place, n, comment) for n in sizes]
    log("bench: archives made in %.0f s" % (time.time() - t0))
    try:
        for op, label, argv, where, reset in wildcard_ops(m):
            t = time.time()
            todo = [lay for lay in layouts if not skipped(op, label, lay.n)]
            samples, rss = {lay.n: [] for lay in todo}, {lay.n: 0 for lay in todo}
            for rnd in range(reps):
                for lay in todo if rnd % 2 == 0 else todo[::-1]:
                    for _ in range(repeats(lay.n)):
                        if reset:
                            reset(lay)
                        cwd = lay.base if where == "base" else lay.dirs[where]
                        secs, kib = runner.timed(argv, cwd)
                        samples[lay.n].append(secs)
                        rss[lay.n] = max(rss[lay.n], kib)
            for lay in todo:
                calls = None
                if lay.n <= trace_max:
                    if reset:
                        reset(lay)
                    cwd = lay.base if where == "base" else lay.dirs[where]
                    calls = runner.syscalls(argv, cwd) / lay.n
                check_after(op, label, lay, comment)
                total = statistics.median(samples[lay.n])
                rows.append({"op": op, "names": label, "n": lay.n, "total": total,
                             "per": total / lay.n, "rss": rss[lay.n], "calls": calls,
                             "count": lay.n})
            log("bench:   %-28s %-20s %s (%.0f s)" % (op, label, "  ".join(
                "N=%d %.4f ms" % (r["n"], r["per"] * 1e3) for r in rows[-len(todo):]),
                time.time() - t))
        rows += once_per_archive(runner, layouts, m, mini, zipbin, env, reps)
        log("bench:   once-per-archive loops: " + "  ".join(
            "%s N=%d %.3f ms" % (r["op"], r["n"], r["per"] * 1e3) for r in rows
            if r["names"] in ("shell loop",) or r["op"] == "copy"))
    finally:
        for lay in layouts:
            shutil.rmtree(lay.base)
    return rows


def once_per_archive(runner, layouts, m, mini, zipbin, env, reps):
    """Copy, which takes no wildcard, and the loops of the minimal program and of zip -z,
    each once per archive over a sample of the N archives; `reps` rounds, each at every N in
    turn, as for the wildcard runs."""
    jobs = []  # (op, names, layout, sample file, loop body, where, count)
    for lay in layouts:
        up, low, n = lay.dirs["upper-case"], lay.dirs["lower-case"], lay.n
        k, kw = min(n, SAMPLE), min(n, WRONG_CASE_SAMPLE)
        sample, wsample = os.path.join(lay.base, "SAMPLE.TXT"), os.path.join(lay.base, "WSAMPLE.TXT")
        with open(sample, "w") as f:
            f.write("".join(name + "\n" for name in lay.names["upper-case"][:k]))
        # Copy with both names in the wrong case: one directory scan per name,
        # each stopping at the first entry equal ignoring case.
        with open(wsample, "w") as f:
            f.write("".join(name.upper() + "\n" for name in lay.names["lower-case"][:kw]))
        for where in (up, low):
            subprocess.run([m, "*.ZIP", "../C.TXT"], cwd=where, env=env,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True)
        first = lay.names["upper-case"][0]
        for op, names, body in [
                ("copy", "upper-case, once per archive",
                 '"%s" /C %s "$f" </dev/null >/dev/null' % (m, first)),
                ("minimal view", "shell loop", '"%s" view "$f" </dev/null >/dev/null' % mini),
                ("minimal export", "shell loop", '"%s" export "$f" "${f%%.ZIP}.ANS"' % mini),
                ("minimal remove", "shell loop", '"%s" remove "$f"' % mini),
                ("minimal write", "shell loop", '"%s" set "$f" ../C.TXT' % mini),
                ("zip -z remove", "shell loop", '"%s" -qz "$f" </dev/null >/dev/null' % zipbin),
                ("zip -z write", "shell loop", '"%s" -qz "$f" <../C.TXT >/dev/null' % zipbin)]:
            jobs.append((op, names, lay, sample, body, up, k))
        body = '"%s" /C %s "$f" </dev/null >/dev/null' % (m, lay.names["lower-case"][0].upper())
        jobs.append(("copy", "wrong case, once per archive", lay, wsample, body, low, kw))
    kinds = []
    for job in jobs:
        if job[:2] not in kinds:
            kinds.append(job[:2])
    rows = []
    for kind in kinds:
        mine = [job for job in jobs if job[:2] == kind]
        samples, rss = {job[2].n: [] for job in mine}, {job[2].n: 0 for job in mine}
        for rnd in range(reps):
            for op, names, lay, lines_file, body, where, count in (
                    mine if rnd % 2 == 0 else mine[::-1]):
                secs, kib = runner.timed(loop_script(lines_file, body), where)
                samples[lay.n].append(secs / count)
                rss[lay.n] = max(rss[lay.n], kib)
        for op, names, lay, _, _, _, count in mine:
            per = statistics.median(samples[lay.n])
            rows.append({"op": op, "names": names, "n": lay.n, "total": per * count, "per": per,
                         "rss": rss[lay.n], "calls": None, "count": count})
    return rows


def flat_lines(rows, sizes):
    """Markdown: the per-archive figures of every run, and the ratio of the largest N to the
    smallest."""
    L = ["| operation | names | " + " | ".join("N = %d: ms per archive" % n for n in sizes) +
         " | largest / smallest N | system calls per archive | peak RSS at largest N (KiB) |",
         "|---|---|" + "---|" * len(sizes) + "---|---|---|"]
    keys = []
    for r in rows:
        if (r["op"], r["names"]) not in keys:
            keys.append((r["op"], r["names"]))
    for op, names in keys:
        by_n = {r["n"]: r for r in rows if r["op"] == op and r["names"] == names}
        cells = ["%.4f" % (by_n[n]["per"] * 1e3) if n in by_n else "—" for n in sizes]
        lo, hi = by_n.get(sizes[0]), by_n.get(sizes[-1])
        ratio = "%.2f" % (hi["per"] / lo["per"]) if lo and hi else "—"
        calls = " / ".join("%.1f" % by_n[n]["calls"] for n in sizes
                           if n in by_n and by_n[n]["calls"] is not None) or "—"
        rss = "%d" % hi["rss"] if hi else "—"
        L.append("| %s | %s | %s | %s | %s | %s |" % (op, names, " | ".join(cells), ratio, calls, rss))
    return L


def chart_data(rows, sizes, path):
    """One gnuplot block per run kind: N and seconds per archive."""
    keys = []
    for r in rows:
        if (r["op"], r["names"]) not in keys:
            keys.append((r["op"], r["names"]))
    with open(path, "w") as f:
        for op, names in keys:
            f.write('"%s, %s"\n' % (op, names))
            for r in rows:
                if r["op"] == op and r["names"] == names:
                    f.write("%d %.9f\n" % (r["n"], r["per"]))
            f.write("\n\n")
    return len(keys)

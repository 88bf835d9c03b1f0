"""Times Margino against the tools people use to change a ZIP comment today.

Run through bench/run.sh, which builds the binaries first. Everything happens
in one temporary directory, so every tool works on the same file system; the
archives, the comment and the 10,000 small archives of the wildcard runs are
made there and removed at the end. Prints Markdown tables and writes them,
with the chart's data, into the output directory. Standard library only.
"""
import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mkzip  # noqa: E402
import scale  # noqa: E402

MIB = 1 << 20
SIZES = [("1 MiB", "1M", MIB, False), ("256 MiB", "256M", 256 * MIB, False),
         ("4 GiB + 64 MiB, sparse ZIP64", "4G", 4096 * MIB + 64 * MIB, True)]
OPS = ["set", "export", "view", "remove"]
TOOLS = ["margino", "minimal", "infozip", "zipnote", "python"]
TOOL_TITLES = {"margino": "Margino", "minimal": "minimal C", "infozip": "zip -z / unzip -z",
               "zipnote": "zipnote -w", "python": "Python zipfile"}
HEAVY = {"infozip", "zipnote"}  # tools that copy the whole archive on a change
PYZIP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pyzip.py")
ENV = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "HOME": "/nonexistent"}


def spawn(argv, stdin="/dev/null", stdout="/dev/null"):
    """Runs argv once; returns (seconds, exit status). posix_spawn starts the child
    as a vfork of this interpreter, so its rusage says nothing about its memory:
    peak_rss measures that."""
    actions = [(os.POSIX_SPAWN_OPEN, 0, stdin, os.O_RDONLY, 0),
               (os.POSIX_SPAWN_OPEN, 1, stdout, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644),
               (os.POSIX_SPAWN_OPEN, 2, "/dev/null", os.O_WRONLY, 0)]
    t0 = time.perf_counter_ns()
    pid = os.posix_spawn(argv[0], argv, ENV, file_actions=actions)
    _, status = os.waitpid(pid, 0)
    t1 = time.perf_counter_ns()
    return (t1 - t0) / 1e9, os.waitstatus_to_exitcode(status)


def start_cost(runs=50):
    """Median seconds to start and reap /bin/true the way every tool is timed here."""
    return statistics.median(spawn(["/bin/true"])[0] for _ in range(runs))


def peak_rss(bins, argv, stdin="/dev/null", stdout="/dev/null"):
    """Peak resident set size of argv in KiB, through the static peakrss wrapper."""
    result = os.path.join(os.getcwd(), "RSS.TXT")
    _, code = spawn([bins["peakrss"], result] + argv, stdin, stdout)
    if code != 0:
        sys.exit("bench: %s failed with exit code %d under peakrss" % (" ".join(argv), code))
    with open(result) as f:
        return int(f.read())


def command(tool, op, bins, arch):
    """The command line of `op` for `tool` on `arch`: (argv, stdin, stdout)."""
    m, mini, py = bins["margino"], bins["minimal"], sys.executable
    table = {
        "margino": {"set": ([m, arch, "C.TXT"], None, None),
                    "remove": ([m, "/R", arch], None, None),
                    "export": ([m, "/W", arch, "OUT.ANS"], None, None),
                    "view": ([m, "/V", arch], None, None)},
        "minimal": {"set": ([mini, "set", arch, "C.TXT"], None, None),
                    "remove": ([mini, "remove", arch], None, None),
                    "export": ([mini, "export", arch, "OUT.ANS"], None, None),
                    "view": ([mini, "view", arch], None, None)},
        "minimal3": {"set": ([mini, "set3", arch, "C.TXT"], None, None),
                     "remove": ([mini, "remove3", arch], None, None),
                     "view": ([mini, "view", arch], None, None)},
        "infozip": {"set": ([bins["zip"], "-z", arch], "C.TXT", None),
                    "remove": ([bins["zip"], "-z", arch], None, None),
                    "export": ([bins["unzip"], "-qz", arch], None, "OUT.ANS"),
                    "view": ([bins["unzip"], "-qz", arch], None, None)},
        "zipnote": {"set": ([bins["zipnote"], "-w", arch], "NOTE.SET", None),
                    "remove": ([bins["zipnote"], "-w", arch], "NOTE.RM", None)},
        "python": {op2: ([py, PYZIP, op2, arch] + (["C.TXT"] if op2 == "set" else
                                                  ["OUT.ANS"] if op2 == "export" else []),
                         None, None) for op2 in OPS},
    }
    return table[tool].get(op)


def run_op(tool, op, bins, arch):
    argv, stdin, stdout = command(tool, op, bins, arch)
    secs, code = spawn(argv, stdin or "/dev/null", stdout or "/dev/null")
    if code != 0:
        sys.exit("bench: %s %s failed with exit code %d: %s" % (tool, op, code, " ".join(argv)))
    return secs


def check_state(tool, op, arch, plain_size, comment):
    """Makes sure an operation did its job, so that no row times a failure."""
    size = os.path.getsize(arch)
    if op == "set" and size <= plain_size + len(comment) // 2:
        sys.exit("bench: %s set left %s at %d bytes" % (tool, arch, size))
    if op == "remove" and size != plain_size:
        sys.exit("bench: %s remove left %s at %d bytes, not %d" % (tool, arch, size, plain_size))
    if op == "export" and os.path.getsize("OUT.ANS") < len(comment) // 2:
        sys.exit("bench: %s export wrote only %d bytes" % (tool, os.path.getsize("OUT.ANS")))


def copy_archive(src, dst):
    subprocess.run(["cp", "--sparse=always", src, dst], check=True)


def time_size(tools, size_tag, plain, reps_of, bins, comment, results):
    """Times every tool on its own copy of `plain`. The tools take turns within each
    round, so that a change in the machine's load falls on all of them alike."""
    archs, plain_size = {}, os.path.getsize(plain)
    for tool in tools:
        archs[tool] = "%s%s.ZIP" % (tool.upper()[:5], size_tag)
        copy_archive(plain, archs[tool])
    os.sync()
    for rep in range(max(reps_of(t) for t in tools)):
        for tool in tools:
            if rep >= reps_of(tool):
                continue
            os.sync()  # no tool's fsync waits behind the write-back of another's copy
            for op in OPS:
                if not command(tool, op, bins, archs[tool]):
                    continue
                secs = run_op(tool, op, bins, archs[tool])
                if rep == 0:
                    check_state(tool, op, archs[tool], plain_size, comment)
                results.setdefault((tool, size_tag, op), []).append(secs)
            if rep + 1 == reps_of(tool):
                os.remove(archs[tool])  # the copies zip made are no longer sparse


# ---- Margino against the minimal program, interleaved ---------------------------------

AB_OPS = ["set", "remove", "view"]  # the table's order; a round runs set, view, remove


def interleaved(plain, size_tag, bins, rounds, comment, ab):
    """Times Margino and the minimal program in alternation on one copy of `plain`:
    each round, one tool sets the comment, views it and removes it, then the other
    does the same, the first tool changing every round. No sync and no other tool
    runs in between, so the two see the same page cache and the same load; the
    medians of many rounds of a ~1 ms operation are then steady enough to compare."""
    arch = "AB%s.ZIP" % size_tag
    copy_archive(plain, arch)
    plain_size = os.path.getsize(arch)
    pair = ["margino", "minimal"]
    for rnd in range(rounds):
        for tool in pair if rnd % 2 == 0 else pair[::-1]:
            for op in ("set", "view", "remove"):
                secs = run_op(tool, op, bins, arch)
                if rnd < 2:
                    check_state(tool, op, arch, plain_size, comment)
                ab.setdefault((tool, size_tag, op), []).append(secs)
    os.remove(arch)


def quartiles(samples):
    """First quartile, median and third quartile of `samples`."""
    return statistics.quantiles(samples, n=4, method="inclusive")


def interleaved_lines(ab, rounds):
    """The Markdown section of the interleaved rounds: medians, quartiles and ratios."""
    L = ["## Margino against the minimal program, interleaved", "",
         "This is the figure the target of one write within 1.25 times the minimal program is "
         "judged on. %d rounds per archive on one copy of it; in each round Margino and the "
         "minimal program take turns (which one goes first alternates), each setting the 4 KiB "
         "comment, viewing it and removing it; every run is timed from posix_spawn to waitpid; "
         "no sync and no other tool in between. IQR = the middle half of the runs (first to "
         "third quartile); per-round ratio = median over the rounds of Margino's time / the "
         "minimal program's time in the same round." % rounds, "",
         "| archive | operation | Margino median (ms) | Margino IQR (ms) | minimal median (ms) | "
         "minimal IQR (ms) | ratio of medians | per-round ratio (median, IQR) |",
         "|---|---|---|---|---|---|---|---|"]
    for title, tag, _, _ in SIZES:
        for op in AB_OPS:
            mine, base = ab.get(("margino", tag, op)), ab.get(("minimal", tag, op))
            if not mine or len(mine) < 2:  # --ab-rounds 0 or 1: no quartiles to give
                continue
            m1, m2, m3 = quartiles(mine)
            b1, b2, b3 = quartiles(base)
            r1, r2, r3 = quartiles([a / b for a, b in zip(mine, base)])
            L.append("| %s | %s | %.3f | %.3f–%.3f | %.3f | %.3f–%.3f | %.2f | %.2f (%.2f–%.2f) |" % (
                title, op, m2 * 1e3, m1 * 1e3, m3 * 1e3, b2 * 1e3, b1 * 1e3, b3 * 1e3,
                m2 / b2, r2, r1, r3))
    return L


# ---- the undo record: a small comment against an 8 KiB one ---------------------------

UNDO_TOOLS = ["margino", "minimal", "minimal3"]
UNDO_TITLES = {"margino": "Margino", "minimal": "minimal", "minimal3": "minimal, 3 flushes"}


def end_record_offset(path):
    with open(path, "rb") as f:
        f.seek(max(0, os.path.getsize(path) - 22 - 65535))
        data = f.read()
    return os.path.getsize(path) - len(data) + data.rfind(b"PK\x05\x06")


def stored_with_field_at(path, total, into_sector):
    """A stored archive of about `total` bytes whose comment length field lies
    `into_sector` bytes into a 512-byte sector; returns the field's offset."""
    mkzip.write_stored(path, total)
    field = end_record_offset(path) + 20
    mkzip.write_stored(path, total + (into_sector - field) % 512)
    return end_record_offset(path) + 20


def undo_rounds(bins, rounds, undo):
    """Margino, the minimal program (one write, one cut, one flush) and the minimal
    program with a record's three flushes, interleaved as above, on a 1 MiB archive whose
    length field lies 40 bytes into a 512-byte sector: once with a 60-byte comment (its
    write stays inside the sector, no record) and once with an 8 KiB one (a record); also
    counts each run's fsyncs."""
    plain = "UNDO.ZIP"
    field = stored_with_field_at(plain, MIB - 3096, 40)
    small = 60
    comments = {"small": mkzip.comment_text(4096)[:small], "8k": mkzip.comment_text(8192)}
    for tag, comment in comments.items():
        with open("C.TXT", "wb") as f:
            f.write(comment)
        arch = "UNDO%s.ZIP" % tag
        copy_archive(plain, arch)
        os.sync()
        for rnd in range(rounds):
            turn = rnd % len(UNDO_TOOLS)
            for tool in UNDO_TOOLS[turn:] + UNDO_TOOLS[:turn]:
                for op in ("set", "view", "remove"):
                    undo.setdefault((tool, tag, op), []).append(run_op(tool, op, bins, arch))
        for tool in UNDO_TOOLS:
            for op in ("set", "remove", "view"):
                if op != "set":
                    run_op(tool, "set", bins, arch)
                argv, stdin, stdout = command(tool, op, bins, arch)
                _, calls = count_syscalls(argv, stdin or "/dev/null", stdout or "/dev/null",
                                          os.getcwd())
                undo[("fsync", tool, tag, op)] = calls.get("fsync", 0)
            run_op(tool, "remove", bins, arch)
        os.remove(arch)
    os.remove(plain)
    with open("C.TXT", "wb") as f:
        f.write(mkzip.comment_text(4096))
    return small, field


RECORD_LENGTHS = [0, 20, 60, 100, 200, 400, 1000, 4096]  # 0: a removal
RECORD_STEP = 16  # the length field tried every 16 bytes of a sector


def record_share(bins):
    """For each comment length, the share of the places of the length field within a
    512-byte sector at which Margino's change writes an undo record (two pwrites in
    strace -c), measured on 64 KiB archives; a removal removes a 100-byte comment."""
    shares = {}
    arch = "SHARE.ZIP"
    for n in RECORD_LENGTHS:
        with open("C.TXT", "wb") as f:
            f.write(mkzip.comment_text(4096)[:n] if n else mkzip.comment_text(4096)[:100])
        hits = 0
        for into in range(0, 512, RECORD_STEP):
            stored_with_field_at(arch, 64 << 10, into)
            if n == 0:
                run_op("minimal", "set", bins, arch)
            argv, stdin, stdout = command("margino", "remove" if n == 0 else "set", bins, arch)
            _, calls = count_syscalls(argv, stdin or "/dev/null", stdout or "/dev/null",
                                      os.getcwd())
            hits += calls.get("pwrite64", 0) >= 2
        shares[n] = hits / (512 // RECORD_STEP)
    os.remove(arch)
    with open("C.TXT", "wb") as f:
        f.write(mkzip.comment_text(4096))
    return shares


def share_lines(shares):
    L = ["", "How many changes take the record: the length field placed at every %d bytes of a "
         "512-byte sector in turn (the place a real archive's field falls at is as good as "
         "random), a comment of each length set into an archive without one, and a 100-byte "
         "comment removed; a change writes a record when it makes two pwrites. Beside it the "
         "share the rule gives: a write of the length field and n bytes takes the record "
         "when it crosses a 512-byte sector, (n + 1) / 512 of the places (all from 511 bytes "
         "on)." % RECORD_STEP, "",
         "| comment | changes with a record, measured | by the sector rule |", "|---|---|---|"]
    for n in RECORD_LENGTHS:
        title = "removal" if n == 0 else "%d bytes" % n
        L.append("| %s | %.0f %% | %.1f %% |" % (
            title, shares[n] * 100, min(1, (n + 1) / 512) * 100))
    return L


def undo_lines(undo, rounds, small, field, shares):
    L = ["## The undo record: a small comment and an 8 KiB one", "",
         "A change whose one write of length field and comment crosses a 512-byte sector "
         "first writes an undo record behind the end and flushes it, then writes, flushes and "
         "cuts (three flushes); one inside a sector writes and cuts, with a flush of the new "
         "size before the write when it lengthens the file and a flush of the write before "
         "the cut when it shortens it (two flushes). An archive of about 1 MiB whose length "
         "field lies 40 bytes into a sector (offset %d), a %d-byte comment (inside the "
         "sector) and an 8 KiB one; %d rounds, the three programs taking turns (which one goes "
         "first rotates), each setting, viewing and removing the comment; fsyncs counted with "
         "strace -c." % (field, small, rounds), "",
         "| comment | operation | Margino median (ms) | minimal median (ms) | minimal, 3 flushes, "
         "median (ms) | Margino / minimal (per round: median, IQR) | Margino / 3 flushes "
         "(per round: median, IQR) | fsyncs: Margino, minimal, 3 flushes |",
         "|---|---|---|---|---|---|---|---|"]
    for tag, title in (("small", "%d bytes" % small), ("8k", "8 KiB")):
        for op in AB_OPS:
            mine, base, three = (undo.get((t, tag, op)) for t in UNDO_TOOLS)
            if not mine or len(mine) < 2:
                continue
            r1, r2, r3 = quartiles([a / b for a, b in zip(mine, base)])
            t1, t2, t3 = quartiles([a / b for a, b in zip(mine, three)])
            L.append("| %s | %s | %.3f | %.3f | %.3f | %.2f (%.2f–%.2f) | %.2f (%.2f–%.2f) | "
                     "%d, %d, %d |" % (
                         title, op, statistics.median(mine) * 1e3, statistics.median(base) * 1e3,
                         statistics.median(three) * 1e3, r2, r1, r3, t2, t1, t3,
                         *(undo[("fsync", t, tag, op)] for t in UNDO_TOOLS)))
    return L + share_lines(shares)


# ---- Margino's own counts: bytes, system calls, memory ---------------------------------

IO_LINE = re.compile(r"^(?:\d+\s+)?(read|pread64|write|pwrite64)\((\d+)(?:<([^>]*)>)?,.*\)\s+=\s+(-?\d+)")


def trace_io(argv, stdin, stdout, work):
    """Bytes read and written by argv, in total and per file, from an strace log."""
    log = os.path.join(work, "io.trace")
    subprocess.run(["strace", "-f", "-y", "-s", "0", "-e", "trace=read,pread64,write,pwrite64",
                    "-o", log, "--"] + argv, stdin=open(stdin), stdout=open(stdout, "w"),
                   stderr=subprocess.DEVNULL, env=ENV, check=True)
    per = {}
    with open(log) as f:
        for line in f:
            m = IO_LINE.match(line)
            if not m or int(m.group(4)) < 0:
                continue
            kind = "read" if "read" in m.group(1) else "write"
            path = m.group(3) or "fd %s" % m.group(2)
            per[(kind, path)] = per.get((kind, path), 0) + int(m.group(4))
    return per


def count_syscalls(argv, stdin, stdout, work):
    """Total system calls and the count per call, from strace -c -f."""
    log = os.path.join(work, "count.trace")
    subprocess.run(["strace", "-c", "-f", "-o", log, "--"] + argv, stdin=open(stdin),
                   stdout=open(stdout, "w"), stderr=subprocess.DEVNULL, env=ENV, check=True)
    calls, total = {}, 0
    with open(log) as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 5 and parts[-1] == "total":
                total = int(parts[3])
            elif len(parts) >= 5 and parts[0][0].isdigit() and not parts[-1].startswith("-"):
                calls[parts[-1]] = int(parts[3])
    return total, calls


def detail_tool(tool, size_tag, plain, bins, work, details):
    arch = "D%s%s.ZIP" % (tool.upper()[:3], size_tag)
    copy_archive(plain, arch)
    path = os.path.realpath(arch)
    for op in OPS:
        argv, stdin, stdout = command(tool, op, bins, arch)
        stdin, stdout = stdin or "/dev/null", stdout or "/dev/null"
        io = trace_io(argv, stdin, stdout, work)
        if op == "set":  # back to the state the traced run found
            run_op(tool, "remove", bins, arch)
        elif op == "remove":
            run_op(tool, "set", bins, arch)
        total, calls = count_syscalls(argv, stdin, stdout, work)
        if op == "set":
            run_op(tool, "remove", bins, arch)
        elif op == "remove":
            run_op(tool, "set", bins, arch)
        rss = peak_rss(bins, argv, stdin, stdout)
        if op == "set":
            run_op(tool, "remove", bins, arch)
        details[(tool, size_tag, op)] = {
            "archive_read": sum(v for (k, p), v in io.items() if k == "read" and p == path),
            "read": sum(v for (k, _), v in io.items() if k == "read"),
            "archive_written": sum(v for (k, p), v in io.items() if k == "write" and p == path),
            "written": sum(v for (k, _), v in io.items() if k == "write"),
            "syscalls": total, "calls": calls, "rss": rss}
        if op == "set":
            run_op(tool, "set", bins, arch)  # export, view and remove need the comment
    os.remove(arch)


# ---- the wildcard runs over many small archives ---------------------------------------

def fd_peak_and_calls(argv, stdin, work):
    """Runs argv under strace; returns (most descriptors open at once, system calls)."""
    log = os.path.join(work, "fd.trace")
    subprocess.run(["strace", "-f", "-o", log, "--"] + argv, stdin=open(stdin),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=ENV, check=True)
    opened, peak, calls = {0, 1, 2}, 3, 0
    fd_result = re.compile(r"^(?:\d+\s+)?(open|openat|dup|dup2|dup3|fcntl|pipe2?|socket)\(.*\)\s+=\s+(\d+)")
    closing = re.compile(r"^(?:\d+\s+)?close\((\d+)\)\s+=\s+0")
    with open(log) as f:
        for line in f:
            if line.startswith(("+++", "---")) or " resumed>" in line:
                continue
            calls += 1
            m = fd_result.match(line)
            if m and (m.group(1) != "fcntl" or "F_DUPFD" in line):
                opened.add(int(m.group(2)))
                peak = max(peak, len(opened))
                continue
            m = closing.match(line)
            if m:
                opened.discard(int(m.group(1)))
    return peak, calls


def wildcard_runs(bins, work, count, reps, comment):
    wdir = os.path.join(work, "MANY")
    os.mkdir(wdir)
    for i in range(count):
        mkzip.write_small(os.path.join(wdir, "A%05d.ZIP" % i))
    with open(os.path.join(wdir, "C.TXT"), "wb") as f:
        f.write(comment)
    here = os.getcwd()
    os.chdir(wdir)
    m = bins["margino"]
    runs = [("write `margino '*' C.TXT`", [m, "*", "C.TXT"]),
            ("view `margino /V '*'` (stdin /dev/null)", [m, "/V", "*"])]
    out = []
    try:
        for title, argv in runs:
            os.sync()
            samples = []
            for _ in range(reps):
                secs, code = spawn(argv)
                if code != 0:
                    sys.exit("bench: wildcard run failed with exit code %d" % code)
                samples.append(secs)
            peak, calls = fd_peak_and_calls(argv, "/dev/null", work)
            med = statistics.median(samples)
            out.append((title, med, med / count, peak_rss(bins, argv), peak, calls / count))
        probe = scale.comment_of(os.path.join(wdir, "A%05d.ZIP" % (count - 1)))
        if probe != comment:
            sys.exit("bench: the wildcard write run did not set the comment of the last archive")
    finally:
        os.chdir(here)
        shutil.rmtree(wdir)
    return out


# ---- report ----------------------------------------------------------------------------

def fmt_ms(secs):
    ms = secs * 1e3
    return "%.0f" % ms if ms >= 100 else "%.1f" % ms if ms >= 10 else "%.2f" % ms


def machine_lines(work):
    cpu = "unknown"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    fs = subprocess.run(["df", "--output=fstype", work], capture_output=True, text=True).stdout.split()[-1]
    mem = os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES") / (1 << 30)
    return ["- CPUs (nproc): %d, model: %s" % (os.cpu_count(), cpu),
            "- memory: %.0f GiB, kernel: %s" % (mem, os.uname().release),
            "- temporary directory: %s, file system %s" % (work, fs)]


def needed_libraries(binary):
    """The shared libraries `binary` loads at start-up, from readelf, or None."""
    if not shutil.which("readelf"):
        return None
    out = subprocess.run(["readelf", "-d", binary], capture_output=True, text=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out)


def report(tools, results, details, wild, ab, args, work, setup_secs, libs):
    reps, big_reps, count = args.reps, args.big_reps, args.count
    L = ["## Machine", ""] + machine_lines(work)
    if libs is not None:
        L.append("- shared libraries Margino loads: %s" % ", ".join(libs))
    L.append("")
    L += ["## Median time per operation (ms)", "",
          "%d runs each (%d for zip and zipnote on the sparse archive); warm page cache; "
          "stdout to /dev/null, stdin from /dev/null unless the tool reads its input there." % (reps, big_reps), ""]
    head = "| archive | operation | " + " | ".join(TOOL_TITLES[t] for t in tools) + " |"
    L += [head, "|" + "---|" * (2 + len(tools))]
    med = {k: statistics.median(v) for k, v in results.items()}
    for title, tag, _, _ in SIZES:
        for op in OPS:
            cells = [fmt_ms(med[(t, tag, op)]) if (t, tag, op) in med else "—" for t in tools]
            L.append("| %s | %s | %s |" % (title, op, " | ".join(cells)))
    L += ["", "## Ratio to the minimal C program (median / median)", ""]
    L += [head, "|" + "---|" * (2 + len(tools))]
    for title, tag, _, _ in SIZES:
        for op in OPS:
            base = med[("minimal", tag, op)]
            cells = ["%.2f" % (med[(t, tag, op)] / base) if (t, tag, op) in med else "—" for t in tools]
            L.append("| %s | %s | %s |" % (title, op, " | ".join(cells)))
    L += [""] + interleaved_lines(ab, args.ab_rounds)
    L += ["", "## How many times faster Margino is", "",
          "| archive | operation | vs zip -z / unzip -z | vs zipnote -w | vs Python zipfile |",
          "|---|---|---|---|---|"]
    for title, tag, _, _ in SIZES:
        for op in OPS:
            mine = med[("margino", tag, op)]
            cells = ["%.1f" % (med[(t, tag, op)] / mine) if (t, tag, op) in med else "—"
                     for t in ("infozip", "zipnote", "python")]
            L.append("| %s | %s | %s |" % (title, op, " | ".join(cells)))
    L += ["", "## Margino per run: bytes, system calls, memory", "",
          "Bytes from strace of read/pread64/write/pwrite64 (archive = on the archive's own "
          "descriptors; all = also the loader, the text file, the console); system calls from "
          "strace -c -f (the whole process, start-up included); peak memory = maximum resident "
          "set size (getrusage of a static wrapper, bench/peakrss.c). The minimal program's count is given for comparison.", "",
          "| archive | operation | archive bytes read | all bytes read | archive bytes written | "
          "all bytes written | system calls | minimal's system calls | peak RSS (KiB) | minimal's peak RSS (KiB) |",
          "|---|---|---|---|---|---|---|---|---|---|"]
    for title, tag, _, _ in SIZES:
        for op in OPS:
            d, b = details[("margino", tag, op)], details[("minimal", tag, op)]
            rss, brss = d["rss"], b["rss"]
            L.append("| %s | %s | %d | %d | %d | %d | %d | %d | %d | %d |" % (
                title, op, d["archive_read"], d["read"], d["archive_written"], d["written"],
                d["syscalls"], b["syscalls"], rss, brss))
    d = details[("margino", "256M", "set")]
    L += ["", "System calls of one Margino write (256 MiB archive): " +
          ", ".join("%s %d" % kv for kv in sorted(d["calls"].items(), key=lambda kv: -kv[1])) + "."]
    L += ["", "## Wildcard runs over %d small archives" % count, "",
          "| run | median total (s) | per archive (ms) | peak RSS (KiB) | most descriptors open | system calls per archive |",
          "|---|---|---|---|---|---|"]
    for title, total, per, rss, peak, calls in wild:
        L.append("| %s | %.2f | %.3f | %d | %d | %.1f |" % (title, total, per * 1e3, rss, peak, calls))
    L += ["", "Setup (making the archives, `unzip -t` of each, once): %.0f s." % setup_secs]
    return L


def chart_data(results, path):
    med = {k: statistics.median(v) for k, v in results.items()}
    with open(path, "w") as f:
        f.write("# size_bytes op " + " ".join(TOOLS) + " (median seconds, - = not applicable)\n")
        for op in OPS:
            f.write("# op %s\n" % op)
            for _, tag, size, _ in SIZES:
                f.write("%d %s" % (size, op) + "".join(
                    " %.9f" % med[(t, tag, op)] if (t, tag, op) in med else " -" for t in TOOLS) + "\n")
            f.write("\n\n")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--margino", required=True)
    ap.add_argument("--minimal", required=True)
    ap.add_argument("--peakrss", required=True)
    ap.add_argument("--out", required=True, help="directory for results.md and chart.dat")
    ap.add_argument("--tmp", default=None, help="parent of the temporary directory")
    ap.add_argument("--reps", type=int, default=15)
    ap.add_argument("--big-reps", type=int, default=3)
    ap.add_argument("--count", type=int, default=10000)
    ap.add_argument("--wild-reps", type=int, default=3)
    ap.add_argument("--ab-rounds", type=int, default=200,
                    help="rounds of Margino against the minimal program, interleaved")
    ap.add_argument("--undo-rounds", type=int, default=200,
                    help="rounds of the small and the 8 KiB comment, interleaved")
    ap.add_argument("--undo-only", action="store_true",
                    help="time only the small and the 8 KiB comment (a minute, no big archives)")
    ap.add_argument("--scale", default="1000,10000",
                    help="numbers of archives of the growing wildcard runs, comma-separated "
                    "('' for none; 1000,10000,100000 for the published figures, a few minutes "
                    "more)")
    ap.add_argument("--scale-trace-max", type=int, default=10000,
                    help="count system calls (strace) of the growing runs up to this N "
                    "(at 100,000 each traced run takes a minute or two)")
    ap.add_argument("--scale-reps", type=int, default=3,
                    help="rounds of every growing run at every N")
    ap.add_argument("--scale-tmp", default=None,
                    help="parent directory of the growing runs' archives (default: /dev/shm if "
                    "it is writable, else the temporary directory): on tmpfs the flushes cost "
                    "nothing, so the disk's noise does not hide how a run grows")
    ap.add_argument("--scale-only", action="store_true",
                    help="run only the growing wildcard runs")
    ap.add_argument("--json", default=None,
                    help="also write every figure of a full run into this file, for "
                    "bench/report.py to write docs/benchmarks.md from")
    args = ap.parse_args()
    bins = {k: os.path.abspath(getattr(args, k)) for k in ("margino", "minimal", "peakrss")}
    for tool in ("zip", "unzip", "zipnote", "strace"):
        bins[tool] = shutil.which(tool) or sys.exit("bench: %s is missing (apt-get install zip unzip strace)" % tool)
    work = tempfile.mkdtemp(prefix="margino-bench-", dir=args.tmp)
    here = os.getcwd()
    os.chdir(work)
    try:
        if args.undo_only:
            undo = {}
            small, field = undo_rounds(bins, args.undo_rounds, undo)
            lines = ["## Machine", ""] + machine_lines(work) + [""] + undo_lines(
                undo, args.undo_rounds, small, field, record_share(bins))
            return finish(args, lines, None)
        if args.scale_only:
            lines = ["## Machine", ""] + machine_lines(work)
            return finish(args, lines + scale_section(args, bins, work), None)
        t0 = time.time()
        comment = mkzip.comment_text(4096)
        with open("C.TXT", "wb") as f:
            f.write(comment)
        plains = {}
        for title, tag, size, sparse in SIZES:
            path = "PLAIN%s.ZIP" % tag
            print("bench: making the %s archive%s" % (title, " and testing it with unzip -t "
                  "(reads 4 GiB of zeros, about half a minute, once)" if sparse else ""), flush=True)
            (mkzip.write_sparse_zip64 if sparse else mkzip.write_stored)(path, size)
            subprocess.run(["unzip", "-tqq", path], check=True)
            plains[tag] = path
        notes = subprocess.run([bins["zipnote"], plains["1M"]], capture_output=True, check=True).stdout
        with open("NOTE.SET", "wb") as f:
            f.write(notes + comment)
        with open("NOTE.RM", "wb") as f:
            f.write(notes)
        setup = time.time() - t0
        results, details = {}, {}
        for title, tag, _, sparse in SIZES:
            def reps_of(tool, sparse=sparse):
                return args.big_reps if sparse and tool in HEAVY else args.reps
            print("bench: timing on the %s archive, %d rounds" % (title, args.reps), flush=True)
            time_size(TOOLS, tag, plains[tag], reps_of, bins, comment, results)
            for tool in ("margino", "minimal"):
                detail_tool(tool, tag, plains[tag], bins, work, details)
        ab = {}
        for title, tag, _, _ in SIZES:
            print("bench: Margino against the minimal program on the %s archive, %d rounds "
                  "interleaved" % (title, args.ab_rounds), flush=True)
            os.sync()  # the copies above are written back before, not during, these rounds
            interleaved(plains[tag], tag, bins, args.ab_rounds, comment, ab)
        print("bench: a small and an 8 KiB comment, %d rounds interleaved" % args.undo_rounds,
              flush=True)
        undo = {}
        small, field = undo_rounds(bins, args.undo_rounds, undo)
        print("bench: wildcard runs over %d archives" % args.count, flush=True)
        wild = wildcard_runs(bins, work, args.count, args.wild_reps, comment)
        libs = needed_libraries(bins["margino"])
        lines = report(TOOLS, results, details, wild, ab, args, work, setup, libs)
        print("bench: where a change takes the undo record", flush=True)
        shares = record_share(bins)
        lines += [""] + undo_lines(undo, args.undo_rounds, small, field, shares)
        scale_info = {}
        lines += scale_section(args, bins, work, scale_info)
        if args.json:
            figures = {
                "args": vars(args), "start_ms": start_cost() * 1e3, "setup_secs": setup,
                "work_fs": fs_type(work), "libs": libs, "median": keyed(
                    {k: statistics.median(v) for k, v in results.items()}),
                "ab": keyed({k: quartiles(v) for k, v in ab.items() if len(v) > 1}),
                "ab_ratio": keyed({(tag, op): quartiles(
                    [a / b for a, b in zip(ab[("margino", tag, op)], ab[("minimal", tag, op)])])
                    for _, tag, _, _ in SIZES for op in AB_OPS
                    if len(ab.get(("margino", tag, op), [])) > 1}),
                "details": keyed(details), "wild": wild, "undo_small": small,
                "undo_field": field, "undo": keyed(undo_figures(undo)),
                "shares": {str(n): v for n, v in shares.items()}, "scale": scale_info,
                "sections": sections(lines)}
            with open(args.json, "w") as f:
                json.dump(figures, f, indent=1)
    finally:
        os.chdir(here)
        shutil.rmtree(work)
    finish(args, lines, results)


def keyed(table):
    """A dict with tuple keys as JSON can hold it: the parts joined by '|'."""
    return {"|".join(map(str, k)): v for k, v in table.items()}


def undo_figures(undo):
    """Medians, per-round ratios against both minimal programs and fsync counts of the
    undo rounds."""
    out = {}
    for tag in ("small", "8k"):
        for op in AB_OPS:
            mine, base, three = (undo.get((t, tag, op)) for t in UNDO_TOOLS)
            if not mine or len(mine) < 2:
                continue
            out[("median", tag, op)] = [statistics.median(x) for x in (mine, base, three)]
            out[("ratio", tag, op)] = quartiles([a / b for a, b in zip(mine, base)])
            out[("ratio3", tag, op)] = quartiles([a / b for a, b in zip(mine, three)])
            out[("fsync", tag, op)] = [undo[("fsync", t, tag, op)] for t in UNDO_TOOLS]
    return out


def sections(lines):
    """The Markdown tables of the report by section heading: each section's tables in
    order, and its other lines beside them."""
    out, heading, table = {}, None, None
    for line in lines:
        if line.startswith("## "):
            heading, table = line[3:], None
            out[heading] = {"tables": [], "text": []}
        elif heading is None:
            continue
        elif line.startswith("|"):
            if table is None:
                table = []
                out[heading]["tables"].append(table)
            table.append(line)
        else:
            table = None
            if line:
                out[heading]["text"].append(line)
    return out


def scale_section(args, bins, work, info=None):
    """The growing wildcard runs (bench/scale.py) and their Markdown section; writes the
    second chart's data and, into `info`, the rows and where they ran. Nothing when
    --scale is empty."""
    sizes = [int(x) for x in args.scale.split(",") if x]
    if not sizes:
        return []
    print("bench: growing wildcard runs over %s archives" % ", ".join(map(str, sizes)), flush=True)
    t0 = time.time()
    place = args.scale_tmp or (SHM if os.access(SHM, os.W_OK) else work)
    rows = scale.scale_runs(bins, ENV, work, place, sizes, mkzip.comment_text(4096),
                            args.scale_trace_max, args.scale_reps,
                            lambda text: print(text, flush=True))
    os.makedirs(args.out, exist_ok=True)
    scale.chart_data(rows, sizes, os.path.join(args.out, "scale.dat"))
    if info is not None:
        info.update(rows=rows, sizes=sizes, place=place, fs=fs_type(place),
                    secs=time.time() - t0)
    return ["", "## Wildcard runs of every operation against the number of archives", "",
            "Archives in %s (file system %s); %d rounds, each at every N in turn; system calls "
            "counted up to N = %d; run through in %.0f s." % (
                place, fs_type(place), args.scale_reps, args.scale_trace_max, time.time() - t0),
            ""] + scale.flat_lines(rows, sizes)


SHM = "/dev/shm"


def fs_type(path):
    return subprocess.run(["df", "--output=fstype", path], capture_output=True,
                          text=True).stdout.split()[-1]


def finish(args, lines, results):
    os.makedirs(args.out, exist_ok=True)
    with open(os.path.join(args.out, "results.md"), "w") as f:
        f.write("\n".join(lines) + "\n")
    if results is not None:
        chart_data(results, os.path.join(args.out, "chart.dat"))
    print("\n".join(lines))


if __name__ == "__main__":
    main()

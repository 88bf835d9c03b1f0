"""Replays the calls of one Margino run as a disk may keep them after a power cut.

Each case makes a small directory (archives, a text file, an older export),
runs one Margino command in it under strace and turns the calls that touch the
directory's files into the states a disk may hold when the power fails:

- everything the last completed flush covered stays (an fsync covers the
  earlier calls on its file; an fsync of the directory covers its names);
- every later call is kept or lost on its own, in any combination;
- a write is kept in part, sector by sector (512 bytes unless --sector says
  otherwise), and the size a write, a reservation or a cut gives the file is
  kept or lost apart from the data.

On every state the next `margino /V` runs on each archive of the case. A state
is torn when that run shows neither what it shows on the old archive nor what
it shows on the new one (text and exit code), when the bytes in front of the
comment's length field changed or unzip -t or Python's zipfile reject the
members, when an export target holds neither the older file (or nothing) nor
the whole export with the mode a clean run gives it, or when a file that is
only read changed. Where that /V writes (it puts back an interrupted change),
its own calls are cut the same way, and every state of that must show what
the /V showed; where it writes nothing on a state that is neither the old nor
the new one, the change run itself is cut from that state, and its states
must show what /V showed there or the change's result. Prints the states and
failures of each case; exits 1 if any state was torn.

  python3 bench/crashreplay.py --margino build/release/margino [--sector 512]
      [--samples N] [--exhaustive N] [--jobs N] [--recovery-states N] [--case NAME ...]

Standard library only, plus strace and unzip.
"""
import argparse
import concurrent.futures
import hashlib
import io
import itertools
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

ENV = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "HOME": "/nonexistent"}
TRACED = ("openat,open,creat,write,pwrite64,writev,pwritev,ftruncate,fallocate,fsync,fdatasync,"
          "rename,renameat,renameat2,unlink,unlinkat,link,linkat,fchmod,fchmodat,close")
TEMP_NAME = re.compile(r"^\.margino-.*\.new$")
SECTOR = 512  # the unit a disk keeps or loses whole; --sector sets it in every process


# ---- the cases ------------------------------------------------------------------------

def text(n, seed):
    """n bytes of CP437-safe comment text, lines ending in CR LF."""
    out, i = bytearray(), 0
    while len(out) < n:
        out += b"%s Zeile %d des Kommentars\r\n" % (seed.encode(), i)
        i += 1
    return bytes(out[:n])


def zip_with(field_at, comment, name="DATEN.TXT", trailing=b""):
    """An archive with one stored member whose comment length field starts at
    offset `field_at` (at least about 150) and holds `comment`."""
    def build(n):
        buf = io.BytesIO()
        with zipfile.ZipFile(buf, "w", zipfile.ZIP_STORED) as z:
            z.writestr(zipfile.ZipInfo(name, (2020, 1, 1, 0, 0, 0)), bytes(range(256)) * (n // 256)
                       + bytes(n % 256))
            z.comment = comment
        return buf.getvalue()
    probe = build(0)
    first = probe.rfind(b"PK\x05\x06") + 20
    data = build(field_at - first)
    assert data.rfind(b"PK\x05\x06") + 20 == field_at, field_at
    return data + trailing


class Case:
    """One command on one directory. `views` are the archives the next /V reads,
    `read_only` the files the command only reads, `export` the target it writes."""

    def __init__(self, name, files, argv, views, read_only=(), export=None):
        self.name, self.files, self.argv = name, files, argv
        self.views, self.read_only, self.export = views, read_only, export


def cases():
    """Small, page-crossing, growing and shrinking comments with the length field at
    page and sector edges, remove, copy, export over an old file and to a new name,
    a wildcard set."""
    c = []

    def change(name, field_at, old, new, trailing=b""):
        files = {"A.ZIP": (zip_with(field_at, old, trailing=trailing), 0o644)}
        if new is None:
            return Case(name, files, ["/R", "A"], ["A.ZIP"])
        files["C.TXT"] = (new, 0o644)
        return Case(name, files, ["A", "C.TXT"], ["A.ZIP"], read_only=["C.TXT"])

    c.append(change("small grow inside a sector", 1100, b"alter Kommentar", text(60, "neu")))
    c.append(change("small shrink inside a sector", 1000, text(200, "alt"), text(20, "neu")))
    c.append(change("grow across a page", 4096 - 100, b"alt", text(300, "neu")))
    c.append(change("grow to 8 KiB", 3000, b"alter Kommentar", text(8192, "neu")))
    c.append(change("grow, field on a sector's last byte", 2 * 4096 + 511, b"alt",
                    text(40, "neu")))
    c.append(change("grow, field on a page's last byte", 2 * 4096 - 1, b"alt", text(40, "neu")))
    c.append(change("grow inside a page across a sector", 4096 + 400, b"alt", text(300, "neu")))
    c.append(change("shrink 6000 to 100 bytes", 4096 + 1000, text(6000, "alt"), text(100, "neu")))
    c.append(change("shrink, field on a sector's last byte", 4096 + 511, text(3000, "alt"),
                    text(30, "neu")))
    c.append(change("shrink with stray bytes behind", 1500, text(900, "alt"), text(50, "neu"),
                    trailing=b"Reste hinter dem Ende"))
    c.append(change("remove inside a sector", 1200, text(100, "alt"), None))
    c.append(change("remove, field across a sector", 4096 + 511, text(3000, "alt"), None))
    c.append(change("remove, field across a page", 4096 - 1, text(8000, "alt"), None))
    c.append(Case("copy", {"SRC.ZIP": (zip_with(700, text(600, "quelle"), "QUELLE.TXT"), 0o644),
                           "DST.ZIP": (zip_with(4096 + 300, b"alter Kommentar"), 0o644)},
                  ["/C", "SRC", "DST"], ["SRC.ZIP", "DST.ZIP"], read_only=["SRC.ZIP"]))
    c.append(Case("export over an old file",
                  {"A.ZIP": (zip_with(900, text(1500, "export")), 0o644),
                   "A.ANS": (b"aeltere Ausgabe\r\n" * 20, 0o640)},
                  ["/W", "A", "A.ANS"], ["A.ZIP"], read_only=["A.ZIP"], export="A.ANS"))
    c.append(Case("export to a new name", {"A.ZIP": (zip_with(900, text(1500, "export")), 0o644)},
                  ["/W", "A", "NEU.ANS"], ["A.ZIP"], read_only=["A.ZIP"], export="NEU.ANS"))
    c.append(Case("wildcard set", {
        "A.ZIP": (zip_with(600, b"erster alter"), 0o644),
        "B.ZIP": (zip_with(4096 + 505, text(700, "zweiter alter")), 0o644),
        "C.ZIP": (zip_with(3 * 4096 - 1, b""), 0o644),
        "K.TXT": (text(450, "fuer alle"), 0o644)},
        ["*.ZIP", "K.TXT"], ["A.ZIP", "B.ZIP", "C.ZIP"], read_only=["K.TXT"]))
    return c


# ---- the files of a directory, as a disk holds them ---------------------------------

class Disk:
    """Names in the one directory, each naming an inode; each inode's bytes and mode."""

    def __init__(self, names=None, inodes=None):
        self.names = dict(names or {})
        self.inodes = {k: [bytearray(d), m] for k, (d, m) in (inodes or {}).items()}

    @staticmethod
    def of_files(files):
        d = Disk()
        for i, (name, (data, mode)) in enumerate(sorted(files.items())):
            d.names[name] = i
            d.inodes[i] = [bytearray(data), mode]
        return d

    def copy(self):
        d = Disk()
        d.names = dict(self.names)
        d.inodes = {k: [bytearray(v[0]), v[1]] for k, v in self.inodes.items()}
        return d

    def apply(self, op):
        kind = op[0]
        if kind == "data":
            _, ino, at, chunk = op
            buf = self.inodes[ino][0]
            end = min(len(buf), at + len(chunk))
            if end > at:
                buf[at:end] = chunk[:end - at]
        elif kind == "grow":
            buf = self.inodes[op[1]][0]
            if len(buf) < op[2]:
                buf.extend(bytes(op[2] - len(buf)))
        elif kind == "cut":
            buf = self.inodes[op[1]][0]
            if len(buf) > op[2]:
                del buf[op[2]:]
            else:
                buf.extend(bytes(op[2] - len(buf)))
        elif kind == "mode":
            self.inodes[op[1]][1] = op[2]
        elif kind == "link":
            self.names[op[1]] = op[2]
        elif kind == "unlink":
            self.names.pop(op[1], None)
        elif kind == "rename":
            _, a, b, exchange = op
            if a not in self.names or (exchange and b not in self.names):
                return  # the entry it moves never reached the disk
            if exchange:
                self.names[a], self.names[b] = self.names[b], self.names[a]
            else:
                self.names[b] = self.names.pop(a)

    def files(self):
        return {n: (bytes(self.inodes[i][0]), self.inodes[i][1]) for n, i in self.names.items()}

    def key(self):
        return tuple(sorted((n, hashlib.sha1(d).hexdigest(), m) for n, (d, m) in self.files().items()))

    def write_to(self, where):
        for name in os.listdir(where):
            os.remove(os.path.join(where, name))
        for name, (data, mode) in self.files().items():
            path = os.path.join(where, name)
            with open(path, "wb") as f:
                f.write(data)
            os.chmod(path, mode)


# ---- the calls of a run ----------------------------------------------------------------

HEX = r'"((?:\\x[0-9a-f]{2})*)"'
FD = r"(\d+)<((?:\\x[0-9a-f]{2})*)>"
CALL = re.compile(r"^\d+\s+(\w+)\((.*)\)\s+=\s+(-?\d+)(?:<((?:\\x[0-9a-f]{2})*)>)?")


def unhex(s):
    return bytes.fromhex(s.replace("\\x", ""))


def trace(argv, where, log):
    """Runs argv in `where` under strace; returns the lines of the log."""
    subprocess.run(["strace", "-f", "-y", "-xx", "-s", "200000", "-e", "trace=" + TRACED,
                    "-o", log, "--"] + argv, cwd=where, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=ENV)
    if not os.path.exists(log):
        sys.exit("crashreplay: strace wrote no log (may it trace processes here?)")
    with open(log) as f:
        return f.read().splitlines()


def calls_of(lines, where, start):
    """The events of a traced run in `where`, whose files were `start` (a Disk):
    ('op', object, op) for each call that changes a file or a name, object
    being an inode number or 'dir', and ('flush', object) for each fsync. The
    files the run creates are added to `start` as inodes without a name."""
    root = os.fsencode(os.path.realpath(where))
    live = start.copy()
    fds, pos, events, next_ino = {}, {}, [], max(live.inodes, default=-1) + 1

    def local(name):
        name = unhex(name)
        if name.startswith(b"/"):
            if os.path.dirname(name) != root:
                return None
            name = os.path.basename(name)
        return None if b"/" in name else os.fsdecode(name)

    def emit(obj, op):
        live.apply(op)
        events.append(("op", obj, op))

    def write(fd, data, at):
        ino = fds[fd]
        end = at + len(data)
        if end > len(live.inodes[ino][0]):
            emit(ino, ("grow", ino, end))
        piece = at
        while piece < end:  # one part per sector, each kept or lost on its own
            stop = min(end, (piece // SECTOR + 1) * SECTOR)
            emit(ino, ("data", ino, piece, data[piece - at:stop - at]))
            piece = stop

    for line in lines:
        m = CALL.match(line)
        if not m or int(m.group(3)) < 0:
            continue
        name, args, result = m.group(1), m.group(2), int(m.group(3))
        if name in ("openat", "open", "creat"):
            got = re.search(HEX + r", ([A-Z_|]+)(?:, (0\d*))?$", args)
            if not got:
                continue
            path, flags = local(got.group(1)), got.group(2)
            if m.group(4) and unhex(m.group(4)) == root:
                fds[result] = "dir"
                continue
            if path is None:
                continue
            if "O_TMPFILE" in flags:  # a file without a name until linkat gives it one
                ino, next_ino = next_ino, next_ino + 1
                live.inodes[ino] = [bytearray(), int(got.group(3) or "0600", 8)]
                start.inodes[ino] = [bytearray(), live.inodes[ino][1]]
                fds[result], pos[result] = ino, 0
                continue
            if path not in live.names:
                if "O_CREAT" not in flags:
                    continue
                # The inode exists on every state; only its name makes it part of one.
                ino, next_ino = next_ino, next_ino + 1
                live.inodes[ino] = [bytearray(), int(got.group(3) or "0644", 8)]
                start.inodes[ino] = [bytearray(), live.inodes[ino][1]]
                emit("dir", ("link", path, ino))
            fds[result] = live.names[path]
            pos[result] = 0
            if "O_TRUNC" in flags and live.inodes[fds[result]][0]:
                emit(fds[result], ("cut", fds[result], 0))
            continue
        fdm = re.match(FD, args)
        fd = int(fdm.group(1)) if fdm else None
        if name == "close":
            fds.pop(fd, None)
        elif name == "pwrite64" and fd in fds and fds[fd] != "dir":
            got = re.match(FD + r", " + HEX + r", (\d+), (\d+)$", args)
            write(fd, unhex(got.group(3))[:result], int(got.group(5)))
        elif name == "write" and fd in fds and fds[fd] != "dir":
            got = re.match(FD + r", " + HEX + r", (\d+)$", args)
            write(fd, unhex(got.group(3))[:result], pos[fd])
            pos[fd] += result
        elif name == "ftruncate" and fd in fds:
            size = int(args.rsplit(", ", 1)[1])
            if size != len(live.inodes[fds[fd]][0]):
                emit(fds[fd], ("cut", fds[fd], size))
        elif name == "fallocate" and fd in fds:
            _, mode, at, n = args.rsplit(", ", 3)
            if mode == "0" and int(at) + int(n) > len(live.inodes[fds[fd]][0]):
                emit(fds[fd], ("grow", fds[fd], int(at) + int(n)))
        elif name == "fchmod" and fd in fds:
            emit(fds[fd], ("mode", fds[fd], int(args.rsplit(", ", 1)[1], 8)))
        elif name in ("fsync", "fdatasync") and fd in fds:
            events.append(("flush", fds[fd]))
        elif name in ("rename", "renameat", "renameat2"):
            names = [local(h) for h in re.findall(HEX, args)]
            if len(names) == 2 and None not in names:
                op = ("rename", names[0], names[1], "RENAME_EXCHANGE" in args)
                emit("dir", op)
        elif name == "linkat":
            got = re.match(r"(\d+)<[^>]*>, " + HEX + r", .*?, " + HEX, args)
            by_fd = got and unhex(got.group(2)) == b""
            proc = got and re.match(rb"/proc/self/fd/(\d+)$", unhex(got.group(2)))
            fd = int(got.group(1)) if by_fd else int(proc.group(1)) if proc else None
            target = got and local(got.group(3))
            if fd in fds and target is not None:
                emit("dir", ("link", target, fds[fd]))
        elif name in ("unlink", "unlinkat"):
            names = [local(h) for h in re.findall(HEX, args)]
            if names and names[0] is not None:
                emit("dir", ("unlink", names[0]))
    return events


def crash_points(events):
    """For the instant before each flush completes, and for the end of the run: the
    calls every flush before it covered, and the calls still open."""
    points, done = [], set()
    for i, ev in enumerate(events + [("end", None)]):
        if ev[0] == "op":
            continue
        covered = [j for j in range(i) if events[j][0] == "op" and j in done]
        open_ = [j for j in range(i) if events[j][0] == "op" and j not in done]
        points.append((covered, open_))
        if ev[0] == "flush":
            done.update(j for j in range(i) if events[j][0] == "op" and events[j][1] == ev[1])
    return points


def subsets(n, rng, exhaustive, samples):
    """The subsets of n open calls to keep: all of them up to 2**exhaustive, else the
    empty and the full set, each single call kept and each lost, every prefix and
    every suffix, and `samples` drawn at random."""
    if n <= exhaustive:
        yield from itertools.product((False, True), repeat=n)
        return
    yield (False,) * n
    yield (True,) * n
    for i in range(n):
        yield tuple(j == i for j in range(n))
        yield tuple(j != i for j in range(n))
        yield tuple(j < i for j in range(n))
        yield tuple(j > i for j in range(n))
    for _ in range(samples):
        yield tuple(rng.random() < 0.5 for _ in range(n))


def states_of(events, start, opts, seed):
    """The distinct Disks a power cut during the traced run may leave, whether
    every combination of open calls was tried, and how many were."""
    rng, seen, out, complete, tried = random.Random(seed), set(), [], True, 0
    for covered, open_ in crash_points(events):
        base = start.copy()
        for j in covered:
            base.apply(events[j][2])
        complete &= len(open_) <= opts.exhaustive
        for keep in subsets(len(open_), rng, opts.exhaustive, opts.samples):
            tried += 1
            d = base.copy()
            for j, k in zip(open_, keep):
                if k:
                    d.apply(events[j][2])
            key = d.key()
            if key not in seen:
                seen.add(key)
                out.append(d)
    return out, complete, tried


# ---- checking a state ------------------------------------------------------------------

def view(margino, where, archive):
    r = subprocess.run([margino, "/V", archive], cwd=where, stdin=subprocess.DEVNULL,
                       capture_output=True, env=ENV)
    return r.stdout, r.returncode


def members_fault(data, before):
    """Why the archive's members are not what they were, or None."""
    end = data.rfind(b"PK\x05\x06")
    if end < 0 or data[:end + 20] != before:
        return "the bytes in front of the length field changed"
    try:
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            if z.testzip() is not None:
                return "zipfile finds a bad member"
    except (zipfile.BadZipFile, ValueError) as e:
        return "zipfile rejects it: %s" % e
    return None


def unzip_fault(path):
    r = subprocess.run(["unzip", "-tqq", path], capture_output=True)
    return None if r.returncode in (0, 1) else "unzip -t fails (%d)" % r.returncode


class Reference:
    """What a clean run gives: the old and the new files, the views of both."""

    def __init__(self, case, margino, work):
        self.start = Disk.of_files(case.files)  # calls_of adds the inodes the run creates
        old_dir, new_dir = os.path.join(work, "old"), os.path.join(work, "new")
        for d in (old_dir, new_dir):
            os.mkdir(d)
            self.start.write_to(d)
        r = subprocess.run([margino] + case.argv, cwd=new_dir, stdin=subprocess.DEVNULL,
                           capture_output=True, env=ENV)
        if r.returncode != 0:
            sys.exit("crashreplay: %s: the clean run failed (%d): %s" % (
                case.name, r.returncode, r.stdout.decode(errors="replace")[-300:]))
        self.new = {n: (open(os.path.join(new_dir, n), "rb").read(),
                        os.stat(os.path.join(new_dir, n)).st_mode & 0o7777)
                    for n in os.listdir(new_dir)}
        self.views = {a: {view(margino, old_dir, a), view(margino, new_dir, a)}
                      for a in case.views}
        self.before = {}
        for a in case.views:
            for files in (case.files, self.new):
                data = files[a][0]
                self.before.setdefault(a, set()).add(data[:data.rfind(b"PK\x05\x06") + 20])
        shutil.rmtree(old_dir)
        shutil.rmtree(new_dir)


def check(case, ref, margino, where, disk, views):
    """The faults of `disk` when the next /V runs on it, and the archives that /V
    changed (it finished an interrupted change)."""
    faults, wrote, shown = [], [], {}
    disk.write_to(where)
    files = disk.files()
    for name, (data, mode) in files.items():
        if name in case.files or name in ref.new or TEMP_NAME.match(name):
            continue
        faults.append("a file %s that no clean run leaves" % name)
    for name in case.read_only:
        if files.get(name) != case.files[name]:
            faults.append("%s, only read, changed" % name)
    if case.export:
        got, old, new = files.get(case.export), case.files.get(case.export), ref.new[case.export]
        if got != old and got != new:
            if got and got[0] == new[0]:
                faults.append("%s holds the whole export with mode %o, not %o" % (
                    case.export, got[1], new[1]))
            else:
                faults.append("%s is neither the older file nor the whole export" % case.export)
    for a in case.views:
        if a not in files:
            faults.append("%s is gone" % a)
            continue
        before = files[a][0]
        if before.rfind(b"PK\x05\x06") < 0 or before[:before.rfind(b"PK\x05\x06") + 20] not in \
                ref.before[a]:
            faults.append("%s: the bytes in front of the length field changed" % a)
        out = view(margino, where, a)
        shown[a] = out
        if out not in views[a]:
            last = out[0].decode("utf-8", "replace").strip().splitlines()[-1:] or [""]
            faults.append("%s: /V ends with %d and shows neither comment (%s)" % (
                a, out[1], last[0][:60]))
        after = open(os.path.join(where, a), "rb").read()
        if after != before:
            wrote.append(a)
        fault = members_fault(after, after[:after.rfind(b"PK\x05\x06") + 20]) or \
            unzip_fault(os.path.join(where, a))
        if fault:
            faults.append("%s after /V: %s" % (a, fault))
    return faults, wrote, shown


def recoveries(case, ref, margino, here, disk, wrote, shown):
    """The runs that finish what a state left behind, each with the views a power
    cut during it may leave: a /V that put an interrupted change back must keep
    showing what it showed; where /V writes nothing, the change run itself
    puts the old end back and changes again, and may show the state's view or
    its own result."""
    if wrote:
        return [(["/V", a], dict(ref.views, **{a: {shown[a]}})) for a in wrote]
    files = disk.files()
    if case.export or any(a not in shown for a in case.views) or all(files.get(a) in (case.files[a], ref.new[a]) for a in case.views):
        return []
    disk.write_to(here)
    subprocess.run([margino] + case.argv, cwd=here, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, env=ENV)
    return [(case.argv, {a: {shown[a], view(margino, here, a)} for a in case.views})]


def check_state(job):
    """Checks one state and, where the next run finishes an interrupted change,
    every state a power cut during that run may leave. Returns (faults,
    recovery states)."""
    case, ref, margino, disk, opts, seed = job
    work = tempfile.mkdtemp(prefix="replay-", dir=opts.tmp)
    try:
        here = os.path.join(work, "s")
        os.mkdir(here)
        faults, wrote, shown = check(case, ref, margino, here, disk, ref.views)
        faults = ["state: " + f for f in faults]
        count = 0
        for argv, expect in recoveries(case, ref, margino, here, disk, wrote, shown):
            disk.write_to(here)
            events = calls_of(trace([margino] + argv, here, os.path.join(work, "log")),
                              here, disk)
            again, _, _ = states_of(events, disk, opts, seed)
            if opts.recovery_states and len(again) > opts.recovery_states:
                again = random.Random(seed).sample(again, opts.recovery_states)
            for d in again:
                count += 1
                more, _, _ = check(case, ref, margino, here, d, expect)
                faults += ["%s cut: %s" % (" ".join(argv), f) for f in more]
        return faults, count
    finally:
        shutil.rmtree(work)


# ---- running the cases -----------------------------------------------------------------

def run_case(case, opts, pool):
    work = tempfile.mkdtemp(prefix="replay-case-", dir=opts.tmp)
    try:
        ref = Reference(case, opts.margino, work)
        here = os.path.join(work, "run")
        os.mkdir(here)
        ref.start.write_to(here)
        events = calls_of(trace([opts.margino] + case.argv, here, os.path.join(work, "log")),
                          here, ref.start)
        states, complete, tried = states_of(events, ref.start, opts, 1)
        flushes = sum(1 for e in events if e[0] == "flush")
        jobs = [(case, ref, opts.margino, d, opts, i) for i, d in enumerate(states)]
        faults, recovered, torn = {}, 0, 0
        for got, count in pool.map(check_state, jobs, chunksize=4):
            recovered += count
            if got:
                torn += 1
            for f in got:
                faults[f] = faults.get(f, 0) + 1
        return {"name": case.name, "calls": sum(1 for e in events if e[0] == "op"),
                "flushes": flushes, "states": len(states), "complete": complete, "tried": tried,
                "recovery": recovered, "torn": torn, "faults": faults}
    finally:
        shutil.rmtree(work)


def main():
    global SECTOR
    ap = argparse.ArgumentParser()
    ap.add_argument("--margino", required=True)
    ap.add_argument("--sector", type=int, default=512,
                    help="the unit a disk writes whole (512; 4096 for a 4 KiB drive)")
    ap.add_argument("--exhaustive", type=int, default=10,
                    help="try every combination of up to this many open calls (default 10)")
    ap.add_argument("--samples", type=int, default=200,
                    help="random combinations where there are more (default 200)")
    ap.add_argument("--recovery-states", type=int, default=0,
                    help="check at most this many states of each cut recovery (0: all)")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--tmp", default=None, help="parent of the temporary directories")
    ap.add_argument("--case", action="append", help="run only the cases whose name holds this")
    ap.add_argument("--json", default=None, help="also write the figures of each case here")
    opts = ap.parse_args()
    SECTOR = opts.sector
    opts.margino = os.path.abspath(opts.margino)
    for tool in ("strace", "unzip"):
        if not shutil.which(tool):
            sys.exit("crashreplay: %s is missing (apt-get install strace unzip)" % tool)
    os.umask(0o022)
    chosen = [c for c in cases() if not opts.case or any(s in c.name for s in opts.case)]
    print("%-40s %5s %7s %12s %7s %9s %5s  %s" % (
        "case", "calls", "flushes", "combinations", "states", "recovery", "torn", "tried"))
    totals, results = [0, 0, 0], []
    with concurrent.futures.ProcessPoolExecutor(
            opts.jobs, initializer=set_sector, initargs=(opts.sector,)) as pool:
        for case in chosen:
            r = run_case(case, opts, pool)
            print("%-40s %5d %7d %12d %7d %9d %5d  %s" % (
                r["name"], r["calls"], r["flushes"], r["tried"], r["states"], r["recovery"],
                r["torn"],
                "every combination" if r["complete"] else "sampled"), flush=True)
            totals = [totals[0] + r["states"], totals[1] + r["recovery"], totals[2] + r["torn"]]
            results.append(r)
            for f, n in sorted(r["faults"].items(), key=lambda kv: -kv[1])[:8]:
                print("    %5d × %s" % (n, f))
    print("%d cases, %d states and %d states of cut recoveries at %d-byte sectors: %d torn" % (
        len(chosen), totals[0], totals[1], opts.sector, totals[2]))
    if opts.json:
        with open(opts.json, "w") as f:
            json.dump({"sector": opts.sector, "samples": opts.samples,
                       "exhaustive": opts.exhaustive, "recovery_states": opts.recovery_states,
                       "cases": results}, f, indent=1)
    return 1 if totals[2] else 0


def set_sector(sector):
    global SECTOR
    SECTOR = sector


if __name__ == "__main__":
    sys.exit(main())

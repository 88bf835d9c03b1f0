"""The cases of bench/racerename.sh whose other party has to act within
microseconds of a real Margino run: a shell starts a tool a millisecond
late, this process spins instead. See racerename.sh for what each case
proves and the rule each round is judged by.

    raceact.py vanish MARGINO ROUNDS     (in a directory holding ORIG.ZIP)
    raceact.py readers MARGINO ROUNDS [SLOW_US]   (in a directory holding ORIG.ZIP)

SLOW_US > 0 runs the first reader under strace, each of its reads of the
archive held up to that many microseconds.

Prints one line of figures and exits 1 if any round went wrong, leaving the
files of each wrong round (up to 20) as FAIL-<case>-<round>-* for the script
to keep. Standard library only.
"""
import collections
import os
import random
import shutil
import signal
import sys
import time

OLDER = b"eine aeltere Ausfuhr\r\n"  # the export that stands at A.ANS before the run
OTHER = b"eine andere Datei\r\n"  # what the other process creates at the name
MARKER = b"\0MgUndo\xff"  # the last bytes of a whole undo record
KEEP_FAILURES = 20


def spin(us):
    until = time.perf_counter_ns() + int(us * 1000)
    while time.perf_counter_ns() < until:
        pass


def read(name):
    try:
        with open(name, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)


def remove(*names):
    for n in names:
        try:
            os.unlink(n)
        except FileNotFoundError:
            pass


def start(program, args, out=os.devnull):
    """Starts `program` with stdin on /dev/null and stdout and stderr into `out`."""
    actions = [
        (os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
        (os.POSIX_SPAWN_OPEN, 1, out, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644),
        (os.POSIX_SPAWN_DUP2, 1, 2),
    ]
    return os.posix_spawn(program, [program] + args, os.environ, file_actions=actions)


def finish(pid):
    return os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1])


def ended(pid):
    """The exit status if the process has ended (reaped then), else None."""
    got, status = os.waitpid(pid, os.WNOHANG)
    return os.waitstatus_to_exitcode(status) if got == pid else None


def new_files():
    return [n for n in os.listdir(".") if n.startswith(".margino-")]


def keep_failure(case, r, names, failures):
    if failures > KEEP_FAILURES:
        return
    for n in names:
        if os.path.exists(n):
            shutil.copyfile(n, "FAIL-%s-%d-%s" % (case, r, n.lstrip(".")))


def clean_export(margino):
    """What one undisturbed /W A writes into A.ANS."""
    remove("A.ANS")
    assert finish(start(margino, ["/W", "A"])) == 0, "a clean export fails"
    data = read("A.ANS")
    remove("A.ANS")
    return data


# The other process's acts: the name taken away (renamed aside, so that the
# round can tell what it took), another file put at the name only while it is
# free (a hard link: whole at once), the name taken away again.
KINDS = ("removed", "removed and re-created", "removed, re-created, removed")


def act(kind, gap):
    """Does the acts of `kind`, `gap` microseconds apart at most; returns
    (created, removed twice, the new file stood beside the name at the first act)."""
    during = bool(new_files())
    os.rename("A.ANS", "GONE1.ANS")  # the name always holds a file here
    created = removed2 = False
    if kind >= 1:
        spin(random.uniform(0, gap))
        try:
            os.link("NEXT.ANS", "A.ANS")
            created = True
        except FileExistsError:
            pass
    if kind >= 2:
        spin(random.uniform(0, gap))
        try:
            os.rename("A.ANS", "GONE2.ANS")
            removed2 = True
        except FileNotFoundError:
            pass
    return created, removed2, during


def judge_vanish(rc, export, orig, created, removed2):
    """The reason the round went wrong, or None."""
    ans, gone1, gone2 = read("A.ANS"), read("GONE1.ANS"), read("GONE2.ANS")
    if read("A.ZIP") != orig:
        return "A.ZIP changed"
    left = new_files()
    if left:
        held = read(left[0])
        return "a new file left behind, holding %s" % (
            "the export" if held == export else "the other file" if held == OTHER else "%r" % held)
    if ans not in (None, export, OTHER) or (ans == OTHER and not created):
        return "A.ANS holds what no one put there"
    if gone1 not in (OLDER, export) or gone2 not in ((None,) if not removed2 else (OTHER, export)):
        return "the name held what no one put there"
    # A refusal exchanges the export in and back out again: a second removal
    # between the two may take it aside, never the first.
    found = [ans, gone1, gone2].count(export)
    if rc == 0 and found != 1 or rc != 0 and (found != (gone2 == export) or ans == export):
        return "exit %d with the export found %d times" % (rc, found)
    if rc == 2 and not removed2:
        return "runtime error 002 although the name was removed only once"
    if rc not in (0, 2, 16):
        return "exit %d" % rc
    return None


def vanish(margino, rounds):
    orig = read("ORIG.ZIP")
    write("A.ZIP", orig)
    export = clean_export(margino)
    write("NEXT.ANS", OTHER)
    tally = collections.Counter()
    wrong = 0
    for r in range(rounds):
        remove("A.ANS", "GONE1.ANS", "GONE2.ANS", *new_files())
        if read("A.ZIP") != orig:
            write("A.ZIP", orig)
        write("A.ANS", OLDER)
        kind = r % 3
        pid = start(margino, ["/W", "A"])
        rc = None
        # Half the rounds act at a random instant of the whole run, the other
        # half a random while after the export's new file shows (its flush,
        # the look at the name and the rename follow).
        if r % 2:
            spin(random.uniform(0, 2500))
        else:
            while not new_files() and rc is None:
                rc = ended(pid)
            spin(random.uniform(0, 1000))
        created, removed2, during = act(kind, 60)
        if rc is None:
            rc = finish(pid)
        why = judge_vanish(rc, export, orig, created, removed2)
        if why:
            wrong += 1
            tally["wrong"] += 1
            print("vanish round %d (%s): %s" % (r, KINDS[kind], why), file=sys.stderr)
            kept = ["A.ANS", "GONE1.ANS", "GONE2.ANS", "A.ZIP"] + new_files()
            keep_failure("vanish", r, kept, wrong)
            continue
        tally["during"] += during
        if rc == 0:
            tally["exported" if read("A.ANS") == export else "taken away"] += 1
        elif rc == 16:
            tally["refused, " + ("another file there" if read("A.ANS") else "name free")] += 1
        else:
            tally["rc%d" % rc] += 1
    remove("A.ANS", "GONE1.ANS", "GONE2.ANS", "NEXT.ANS")
    print(
        "vanish:  %d rounds, %d exported, %d exported and then taken away, %d refused"
        " leaving the other file at the name, %d refused leaving it free, %d runtime"
        " error 002 (removed twice), %d wrong; %d first acts while the new file stood"
        % (rounds, tally["exported"], tally["taken away"], tally["refused, another file there"],
           tally["refused, name free"], tally["rc2"], tally["wrong"], tally["during"])
    )
    return wrong == 0


def cut_off_state(margino, orig, longest):
    """A.ZIP as a change into NEU.TXT's comment killed at a random instant
    leaves it, if that is longer than both archives and ends with a whole
    undo record; else None."""
    write("A.ZIP", orig)
    pid = start(margino, ["A", "NEU.TXT"])
    while os.stat("A.ZIP").st_size == len(orig):  # the change has begun
        if ended(pid) is not None:
            return None
    spin(random.uniform(0, 2500))
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    state = read("A.ZIP")
    return state if len(state) > longest and state.endswith(MARKER) else None


def judge_readers(rcs, outs, comment, state):
    if rcs != [0, 0]:
        return "exit %d and %d" % tuple(rcs)
    if not all(comment in o and b"0" * 64 not in o for o in outs):
        return "a reader did not show the old comment"
    if read("A.ZIP") != state:
        return "a reader changed the archive"
    return None


def readers(margino, rounds, slow=0):
    orig = read("ORIG.ZIP")
    write("NEU.TXT", b"%08000d" % 0)
    write("A.ZIP", orig)
    assert finish(start(margino, ["A", "NEU.TXT"])) == 0, "a clean change fails"
    longest = max(len(orig), len(read("A.ZIP")))
    comment = b"alter Kommentar"
    assert comment in orig
    tally = collections.Counter()
    wrong = 0
    for r in range(rounds):
        state = None
        while state is None:
            tally["kills"] += 1
            if tally["kills"] > 100 * (r + 1):
                print("readers: the change is never cut off with an undo record", file=sys.stderr)
                return False
            state = cut_off_state(margino, orig, longest)
        field = state[orig.index(comment) - 2 : orig.index(comment)]
        tally["new length field" if field == b"\x40\x1f" else "old or torn"] += 1
        write("CUT.ZIP", state)
        first = [margino, "/V", "A"]
        if slow:
            # strace holds each read of the archive a random while: the
            # instant between the look at its size and the read grows
            first = ["strace", "-o", os.devnull, "-P", "A.ZIP", "-e", "trace=pread64",
                     "-e", "inject=pread64:delay_enter=%d" % random.randint(1, slow)] + first
        one = start(shutil.which(first[0]), first[1:], "ONE.OUT")
        spin(random.uniform(0, 1500 + 3 * slow))
        two = start(margino, ["/V", "A"], "TWO.OUT")
        rcs = [finish(one), finish(two)]
        why = judge_readers(rcs, [read("ONE.OUT"), read("TWO.OUT")], comment, state)
        if why:
            wrong += 1
            print("readers round %d: %s" % (r, why), file=sys.stderr)
            keep_failure("readers", r, ["CUT.ZIP", "A.ZIP", "ONE.OUT", "TWO.OUT"], wrong)
    remove("ONE.OUT", "TWO.OUT", "CUT.ZIP", "NEU.TXT")
    print(
        "readers: %d rounds (%d kills for them; %d with the new length field written),"
        " %d failed, showed another comment or changed the archive"
        % (rounds, tally["kills"], tally["new length field"], wrong)
    )
    return wrong == 0


def main():
    case, margino, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
    more = [int(a) for a in sys.argv[4:]]
    ok = {"vanish": vanish, "readers": readers}[case](margino, rounds, *more)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()

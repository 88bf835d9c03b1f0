"""Writes docs/benchmarks.md from bench/benchmarks.md.in and the figures of one run.

Called by bench/run.sh at the end of a run. Every table and every sentence that
quotes a figure is made here from that run's files in the build directory:
bench.json (bench.py), picture.json (picture.py), replay.json (crashreplay.py),
kill.log (killloop.sh), race.log (racerename.sh); the template holds only prose
that no figure changes. A ${name} in the template is filled from fields();
a name the template asks for and this script does not make stops the run.
Standard library only.
"""
import argparse
import json
import os
import re
import string
import subprocess
import time

SIZES = [("1 MiB", "1M"), ("256 MiB", "256M"), ("4 GiB + 64 MiB, sparse ZIP64", "4G")]
OPS = ["set", "export", "view", "remove"]
WRITE_TARGET, VIEW_TARGET, RSS_TARGET_KIB, FLAT = 1.25, 1.05, 4096, 0.25


def num(x, digits=2):
    return "{:,.{d}f}".format(x, d=digits)


def ms(secs):
    v = secs * 1e3
    return num(v, 0) if v >= 100 else num(v, 1) if v >= 10 else num(v, 2)


def span(values, fmt):
    """'a to b' of the smallest and the largest value, or 'a' when they print alike."""
    lo, hi = fmt(min(values)), fmt(max(values))
    return lo if lo == hi else "%s to %s" % (lo, hi)


def met(ok):
    """The verdict inside a sentence that is bold as a whole."""
    return "met" if ok else "NOT met"


def table(head, rows):
    return "\n".join(["| " + " | ".join(head) + " |", "|" + "---|" * len(head)] +
                     ["| " + " | ".join(str(c) for c in r) + " |" for r in rows])


# ---- the stamp -----------------------------------------------------------------------

def git(root, *args):
    p = subprocess.run(["git", "-C", root] + list(args), capture_output=True, text=True)
    return p.stdout.strip() if p.returncode == 0 else "unknown"


def cpu_model():
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return "unknown"


def memory_gib():
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith("MemTotal:"):
                return int(line.split()[1]) / (1 << 20)
    return 0


def stamp(a, b, build):
    dirty = open(os.path.join(build, "dirty.txt")).read().strip()
    secs = int(open(os.path.join(build, "finished.txt")).read()) - a.started
    load = [open(os.path.join(build, n)).read().strip() for n in ("load-start.txt", "load-end.txt")]
    gcc = subprocess.run(["gcc", "--version"], capture_output=True, text=True).stdout.split("\n")[0]
    lines = [
        "- date: %s UTC, %s run (`bench/run.sh%s`), %d min %02d s from the builds to the last "
        "figure" % (
            time.strftime("%Y-%m-%d %H:%M", time.gmtime(a.started)), a.mode,
            " --quick" if a.mode == "quick" else "", secs // 60, secs % 60),
        "- commit: `%s` (`%s`), %s" % (
            git(a.root, "describe", "--always", "--tags"), git(a.root, "rev-parse", "HEAD"),
            "working tree with uncommitted changes (dirty)" if dirty else "clean working tree"),
        "- CPU: %s, %d cores (nproc); memory %.0f GiB; kernel %s" % (
            cpu_model(), os.cpu_count(), memory_gib(), os.uname().release),
        "- file systems: %s for the temporary directory (in `%s`), %s for the growing runs "
        "(in `%s`)" % (b["work_fs"], os.path.relpath(b["args"]["tmp"] or "/tmp", a.root)
                       if (b["args"]["tmp"] or "").startswith(a.root) else b["args"]["tmp"],
                       b["scale"]["fs"], b["scale"]["place"]),
        "- load average (1, 5, 15 min) at the start %s, at the end %s" % tuple(
            ", ".join(x.split()) for x in load),
        "- compiler: %s; Margino loads %s" % (gcc, ", ".join("`%s`" % l for l in b["libs"] or [])),
    ]
    return "\n".join(lines)


# ---- the tables of bench.py ---------------------------------------------------------

def section(b, prefix, n=0):
    for heading, sec in b["sections"].items():
        if heading.startswith(prefix):
            return "\n".join(sec["tables"][n])
    raise KeyError(prefix)


def section_text(b, prefix, start):
    for heading, sec in b["sections"].items():
        if heading.startswith(prefix):
            return next(t for t in sec["text"] if t.startswith(start))
    raise KeyError(prefix)


def side_by_side(b):
    med = b["median"]
    m = lambda tool, tag, op: med.get("%s|%s|%s" % (tool, tag, op))  # noqa: E731
    f = {}
    zips = lambda tag: [m(t, tag, op) for t in ("infozip", "zipnote") for op in ("set", "remove")]  # noqa: E731,E501
    f["others_text"] = (
        "`zip -z` and `zipnote -w` copy the whole archive on every change: %s s at 256 MiB, "
        "%s s at 4 GiB. Python takes %s ms at every size. Margino takes %s ms from 1 MiB to "
        "4 GiB, the minimal program %s ms. Margino's view is %s times as fast as `unzip -z`'s "
        "and %s times as fast as Python's; an export takes %s times as long as `unzip -qz` "
        "into a file, which flushes nothing." % (
            span(zips("256M"), lambda x: num(x, 2)), span(zips("4G"), lambda x: num(x, 1)),
            span([m("python", t, op) for _, t in SIZES for op in OPS], lambda x: num(x * 1e3, 0)),
            span([m("margino", t, op) for _, t in SIZES for op in OPS], lambda x: num(x * 1e3, 2)),
            span([m("minimal", t, op) for _, t in SIZES for op in OPS], lambda x: num(x * 1e3, 2)),
            span([m("infozip", t, "view") / m("margino", t, "view") for _, t in SIZES],
                 lambda x: num(x, 1)),
            span([m("python", t, "view") / m("margino", t, "view") for _, t in SIZES],
                 lambda x: num(x, 0)),
            span([m("margino", t, "export") / m("infozip", t, "export") for _, t in SIZES],
                 lambda x: num(x, 2))))
    f["table_median"] = section(b, "Median time")
    f["table_ratio"] = section(b, "Ratio to the minimal")
    f["table_faster"] = section(b, "How many times faster")
    return f


def interleaved(b):
    ab, ratio = b["ab"], b["ab_ratio"]
    f = {"table_ab": section(b, "Margino against the minimal program, interleaved")}

    def of_medians(ops):
        return [ab["margino|%s|%s" % (t, op)][1] / ab["minimal|%s|%s" % (t, op)][1]
                for _, t in SIZES for op in ops]
    writes, views = of_medians(("set", "remove")), of_medians(("view",))
    q3 = max(ratio["%s|%s" % (t, op)][2] for _, t in SIZES for op in ("set", "remove"))
    times = lambda tool, ops: [ab["%s|%s|%s" % (tool, t, op)][1] for _, t in SIZES for op in ops]  # noqa: E731,E501
    f["write_verdict"] = (
        "**One write within %.2f times the minimal program: %s.** Set and remove take %s times "
        "the minimal program (ratio of the medians; %s against %s ms); the third quartile of "
        "the per-round ratios is at most %s." % (
            WRITE_TARGET, met(max(writes) <= WRITE_TARGET), span(writes, lambda x: num(x, 2)),
            span(times("margino", ("set", "remove")), lambda x: num(x * 1e3, 3)),
            span(times("minimal", ("set", "remove")), lambda x: num(x * 1e3, 3)), num(q3, 2)))
    u, d = b["undo"], b["details"]
    flushes = lambda tool, op: d["%s|256M|%s" % (tool, op)]["calls"].get("fsync", 0)  # noqa: E731
    f["write_verdict"] += (
        " A set of the 4 KiB comment makes %d fsyncs (its write crosses a sector: the undo "
        "record) and a remove %d, where the minimal program makes %d and %d; against the minimal "
        "program with the same three flushes (the undo record's table below) an 8 KiB set takes "
        "%s times, against the plain minimal program %s times." % (
            flushes("margino", "set"), flushes("margino", "remove"), flushes("minimal", "set"),
            flushes("minimal", "remove"), num(u["ratio3|8k|set"][1], 2),
            num(u["ratio|8k|set"][1], 2)))
    f["view_verdict"] = (
        "**A single view within %.2f times the minimal program: %s.** A view takes %s times "
        "the minimal program (%s against %s ms)." % (
            VIEW_TARGET, met(max(views) <= VIEW_TARGET), span(views, lambda x: num(x, 2)),
            span(times("margino", ("view",)), lambda x: num(x * 1e3, 3)),
            span(times("minimal", ("view",)), lambda x: num(x * 1e3, 3))))
    return f


def per_run(b):
    d = b["details"]
    g = lambda tool, t, op: d["%s|%s|%s" % (tool, t, op)]  # noqa: E731
    f = {"table_details": section(b, "Margino per run"),
         "syscall_list": section_text(b, "Margino per run", "System calls of one")}
    same = all(len({g("margino", t, op)["archive_read"] for _, t in SIZES}) == 1 for op in OPS)
    read = {op: g("margino", "1M", op)["archive_read"] for op in OPS}
    if len(set(read.values())) == 1:
        reads = "%s for every operation" % num(read["set"], 0)
        if read["set"] == 22 + 65535 + 20 + 4:
            reads += (" (the last 22 + 65,535 bytes, where the end record is searched for, the "
                      "20 of a ZIP64 locator in front of them and the 4-byte signature at the "
                      "start)")
    else:
        reads = "%s for set, %s for remove, %s for export and %s for view" % tuple(
            num(read[op], 0) for op in ("set", "remove", "export", "view"))
    f["bytes_verdict"] = (
        "**Bytes read do not depend on the archive's size: %s.** Bytes of the archive read: "
        "%s, %s. Bytes written into the archive: %s to set, %s to remove." % (
            met(same), reads, "the same at every size" if same else "**not the same at "
            "every size** (see the table)",
            span([g("margino", t, "set")["archive_written"] for _, t in SIZES], lambda x: num(x, 0)),
            span([g("margino", t, "remove")["archive_written"] for _, t in SIZES],
                 lambda x: num(x, 0))))
    # Constant means the same count at every size for each operation; the operations differ
    # from each other by what they do (an export opens and flushes a file of its own).
    calls = {op: [g("margino", t, op)["syscalls"] for _, t in SIZES] for op in OPS}
    base = [g("minimal", t, op)["syscalls"] for _, t in SIZES for op in OPS]
    f["calls_verdict"] = (
        "**System calls a small constant: %s.** Per run, start-up included, at 1 MiB, 256 MiB "
        "and 4 GiB: %s (the minimal program makes %s)." % (
            met(all(max(c) - min(c) <= 2 for c in calls.values())),
            ", ".join("%s %s" % (op, span(c, str)) for op, c in calls.items()), span(base, str)))
    rss = [g("margino", t, op)["rss"] for _, t in SIZES for op in OPS]
    wild_rss = [w[3] for w in b["wild"]]
    f["rss_verdict"] = (
        "**Peak memory under 4 MiB: %s.** %s KiB per run, %s KiB for a wildcard run over %s "
        "archives (the minimal program: %s KiB)." % (
            met(max(rss + wild_rss) < RSS_TARGET_KIB), span(rss, lambda x: num(x, 0)),
            span(wild_rss, lambda x: num(x, 0)), num(b["args"]["count"], 0),
            span([g("minimal", t, op)["rss"] for _, t in SIZES for op in OPS],
                 lambda x: num(x, 0))))
    f["count"] = num(b["args"]["count"], 0)
    f["table_wild"] = section(b, "Wildcard runs over")
    f["wild_text"] = (
        "A write takes %s ms per archive (each of the %s changes flushed), a view %s ms; never "
        "more than %s "
        "descriptors open at once." % (
            num(b["wild"][0][2] * 1e3, 3), num(b["args"]["count"], 0), num(b["wild"][1][2] * 1e3, 3),
            max(w[4] for w in b["wild"])))
    return f


def undo(b):
    u = b["undo"]
    med, r, r3, fs = (lambda tag, op, k=k: u["%s|%s|%s" % (k, tag, op)]
                      for k in ("median", "ratio", "ratio3", "fsync"))
    f = {"table_undo": section(b, "The undo record"), "table_share": section(b, "The undo record", 1),
         "undo_field": num(b["undo_field"], 0), "undo_small": str(b["undo_small"])}
    big = med("8k", "set")
    f["undo_text"] = (
        "A change with the record (the 8 KiB set, %d fsyncs) costs %s ms more than the minimal "
        "program's one flush on this disk, %s times its time (per-round median), and %s times a "
        "program that does nothing but the three flushes. A change inside a sector (the %d-byte "
        "set, %d fsyncs) takes %s times the minimal program and %s times the three-flush "
        "program; removing the 8 KiB comment writes only the 2-byte length field, inside its "
        "sector, and takes %s times the minimal program. A view flushes nothing and takes %s "
        "times the minimal program." % (
            fs("8k", "set")[0], num((big[0] - big[1]) * 1e3, 2), num(r("8k", "set")[1], 2),
            num(r3("8k", "set")[1], 2), b["undo_small"], fs("small", "set")[0],
            num(r("small", "set")[1], 2), num(r3("small", "set")[1], 2),
            num(r("8k", "remove")[1], 2),
            span([r(t, "view")[1] for t in ("small", "8k")], lambda x: num(x, 2))))
    shares = b["shares"]
    f["share_text"] = (
        "So a comment of a few hundred bytes takes the record in %s %% of archives (200 and 400 "
        "bytes), and every comment over 510 bytes does (%s %% measured at 1,000 bytes)." % (
            span([shares["200"] * 100, shares["400"] * 100], lambda x: num(x, 0)),
            num(shares["1000"] * 100, 0)))
    return f


def growing(b):
    s = b["scale"]
    rows, sizes = s["rows"], s["sizes"]
    f = {"table_scale": section(b, "Wildcard runs of every operation"),
         "scale_sizes": ", ".join(num(n, 0) for n in sizes), "scale_reps": str(b["args"]["scale_reps"]),
         "scale_trace_max": num(b["args"]["scale_trace_max"], 0),
         "scale_secs": "%d min %02d s" % (s["secs"] // 60, s["secs"] % 60)}
    by = {}
    for r in rows:
        by.setdefault((r["op"], r["names"]), {})[r["n"]] = r
    lo, hi = sizes[0], sizes[-1]
    wildcard = {k: v for k, v in by.items() if k[1] in ("upper-case", "lower-case",
                                                         "wrong-case directory")}
    ratios = {k: v[hi]["per"] / v[lo]["per"] for k, v in wildcard.items() if lo in v and hi in v}
    flat = all(abs(x - 1) <= FLAT for x in ratios.values())
    f["flat_verdict"] = (
        "**Every wildcard run linear, %s to %s archives: %s.** Time per archive at %s against "
        "%s archives: %s for every wildcard run (write %s, view %s, export into new `.ANS` "
        "files %s, into existing ones %s, remove %s, upper-case names); a run within ±25 %% "
        "counts as linear. Margino's own work is %s ms per archive, against %s ms for a shell "
        "loop of the minimal program and %s ms for one of `zip -z` (each archive a process of "
        "its own)." % (
            num(lo, 0), num(hi, 0), met(flat), num(hi, 0), num(lo, 0),
            span(list(ratios.values()), lambda x: num(x, 2)),
            *(num(ratios[(op, "upper-case")], 2) for op in (
                "write", "view", "export, new .ANS files", "export, existing .ANS files", "remove")),
            span([r["per"] * 1e3 for k, v in wildcard.items() for r in v.values()],
                 lambda x: num(x, 3)),
            span([r["per"] * 1e3 for k, v in by.items() if k[0].startswith("minimal")
                  for r in v.values()], lambda x: num(x, 2)),
            span([r["per"] * 1e3 for k, v in by.items() if k[0].startswith("zip -z")
                  for r in v.values()], lambda x: num(x, 2))))
    steady = []
    for k, v in wildcard.items():
        calls = [r["calls"] for r in v.values() if r["calls"] is not None]
        if calls:
            steady.append(max(calls) - min(calls) <= 0.5)
    traced = [n for n in sizes if n <= b["args"]["scale_trace_max"]]
    per = lambda op: span([r["calls"] for r in by[(op, "upper-case")].values()  # noqa: E731
                           if r["calls"] is not None], lambda x: num(x, 1))
    f["calls_scale_verdict"] = (
        "**System calls per archive constant: %s.** At %s archives: %s (view), %s (remove), "
        "%s (write), %s (export into new files) and %s (into existing ones) per archive." % (
            met(all(steady)), " and ".join(num(n, 0) for n in traced), per("view"),
            per("remove"), per("write"), per("export, new .ANS files"),
            per("export, existing .ANS files")))
    peak = [v[hi]["rss"] for k, v in wildcard.items() if hi in v]
    f["rss_scale_verdict"] = (
        "**Peak memory under 4 MiB at %s matches: %s.** %s KiB at %s archives." % (
            num(hi, 0), met(max(peak) < RSS_TARGET_KIB), span(peak, lambda x: num(x, 0)),
            num(hi, 0)))
    exact = by[("copy", "upper-case, once per archive")]
    wrong = by[("copy", "wrong case, once per archive")]
    exact_flat = abs(exact[hi]["per"] / exact[lo]["per"] - 1) <= FLAT
    f["lookup_verdict"] = (
        "**Names resolved once: %s.** A copy once per archive with exact names takes %s ms at "
        "every N (%s at %s against %s archives; a single run, most of it starting the "
        "process). With both names in the wrong case each look-up reads the directory up to "
        "its match: %s ms at %s entries, what a single look-up costs on a case-sensitive file "
        "system; a wildcard run pays it once, not per archive (the wrong-case directory rows)." % (
            met(exact_flat), span([r["per"] * 1e3 for r in exact.values()], lambda x: num(x, 2)),
            num(exact[hi]["per"] / exact[lo]["per"], 2), num(hi, 0), num(lo, 0),
            ", ".join(num(wrong[n]["per"] * 1e3, 1) for n in sizes if n in wrong),
            ", ".join(num(n, 0) for n in sizes if n in wrong)))
    return f


def picture(p):
    rows = {r["key"]: r for r in p["rows"] + p["probes"]}
    steps = {s["key"]: s for s in p["steps"]}
    ratio = p["ratios"]
    md = lambda k: rows[k]["median"]  # noqa: E731
    f = {"picture_runs": num(p["runs"], 0), "picture_fs": p["fs"],
         "art_bytes": num(p["ART.ANS"], 0), "rows_bytes": num(p["ROWS.ANS"], 0),
         "table_picture": table(
             ["run", "median (ms)", "fastest (ms)", "CPU, median (ms)", "minor faults, median"],
             [(r["title"], num(r["median"], 2), num(r["fastest"], 2), num(r["cpu"], 2),
               num(r["faults"], 0)) for r in p["rows"] + p["probes"]]),
         "table_picture_ratio": table(
             ["piece", "`/P` ÷ `ansilove` (medians)", "median of the rounds' ratios (IQR)"],
             [(name, num(ratio[k]["of_medians"], 3), "%s (%s to %s)" % (
                 num(ratio[k]["per_round"], 3), num(ratio[k]["q1"], 3), num(ratio[k]["q3"], 3)))
              for k, name in (("20", "20 rows"), ("100", "100 rows"),
                              ("20noflush", "20 rows, `fsync` a no-op in both"))]),
         "png_sizes": "%s and %s bytes (`ansilove`'s: %s and %s)" % (
             num(p["ART.PNG"], 0), num(p["ROWS.PNG"], 0), num(p["AL-ART.png"], 0),
             num(p["AL-ROWS.png"], 0))}
    worst = max(ratio["20"]["of_medians"], ratio["100"]["of_medians"])
    ok = worst <= 1.0
    f["picture_verdict"] = (
        "**One `/P` picture no slower than `ansilove` on the same bytes: %s.** `/P` takes %s "
        "times the time of `ansilove -S` (ratio of the medians; 20 rows: %s against %s ms, "
        "100 rows: %s against %s ms)%s." % (
            met(ok), span([ratio["20"]["of_medians"], ratio["100"]["of_medians"]],
                          lambda x: num(x, 2)),
            num(md("p20"), 2), num(md("al20"), 2), num(md("p100"), 2), num(md("al100"), 2),
            "" if ok else "; the steps below show where the time goes"))
    cpu = rows["p20"]["cpu"] / rows["al20"]["cpu"]
    f["picture_cpu_text"] = (
        "In CPU time (user + system, from `wait4`) `/P ART.ZIP` takes %s ms and %s minor page "
        "faults, `ansilove` %s ms and %s (%s times): %s" % (
            num(rows["p20"]["cpu"], 2), num(rows["p20"]["faults"], 0), num(rows["al20"]["cpu"], 2),
            num(rows["al20"]["faults"], 0), num(cpu, 2),
            "the two are even within 3 %, and what is left of the gap is time off the CPU."
            if abs(cpu - 1) <= 0.03 else
            "so the gap is work on the CPU as well as time off it." if cpu > 1 else
            "`/P` uses less CPU, and its gap is time off the CPU."))
    lazy, now = steps["lazy"], steps["now"]
    f["table_picture_steps"] = table(
        ["step of `/P ART.ZIP`", "median (ms)", "fastest (ms)"],
        [("process start, archive read, banner: all of `/V`", num(md("v"), 2),
          num(rows["v"]["fastest"], 2)),
         ("`dlopen` of the drawing module, bound lazily as `/P` loads it (`bench/modload.c`)",
          num(lazy["call"], 2), num(lazy["call_fastest"], 2)),
         ("the same `dlopen` bound at once (`RTLD_NOW`)", num(now["call"], 2),
          num(now["call_fastest"], 2)),
         ("a process that does nothing but that lazy `dlopen`", num(lazy["median"], 2),
          num(lazy["fastest"], 2)),
         ("write, `fsync`, rename over the old picture, `fsync` of the directory (%s bytes)"
          % num(p["write"]["bytes"], 0), num(p["write"]["median"], 2),
          num(p["write"]["fastest"], 2)),
         ("the rest: drawing, encoding, Margino's own work (`/P` less `/V`, the lazy `dlopen` "
          "and the durable write)",
          num(md("p20") - md("v") - lazy["call"] - p["write"]["median"], 2), "")])
    rel = p["relocations"]
    f["picture_load_text"] = (
        "**Loading** is %s %% of `/P ART.ZIP` (the lazy `dlopen` against the whole run) and the "
        "same work as `ansilove`'s start: libansilove brings libgd and %s shared libraries in "
        "all (`ldd` of the module). `LD_DEBUG=statistics`: the module bound lazily takes %s "
        "relocations, bound at once %s, the whole `ansilove` process %s; `RTLD_NOW` resolves "
        "every import of the libraries that are not linked to bind at once, which the lazy "
        "`dlopen` of `src/platform/module.cpp` leaves to their first call (binding at once takes "
        "%s ms longer here)." % (
            num(100 * lazy["call"] / md("p20"), 0), p["libraries"],
            num(rel["lazy"], 0) if rel["lazy"] else "?", num(rel["now"], 0) if rel["now"] else "?",
            num(rel["ansilove"], 0) if rel["ansilove"] else "?",
            num(now["call"] - lazy["call"], 2)))
    f["picture_write_text"] = (
        "**The durable write**: the picture is written as an export is, flushed (`fsync`) and "
        "renamed over the old one, and the directory flushed, before `/P` reports it; `ansilove` "
        "writes its file and leaves. Here that costs %s ms (median; %s fastest) on %s. With "
        "`fsync` a no-op in both processes (`bench/noflush.c` preloaded) `/P` takes %s times "
        "`ansilove`'s time (%s against %s ms)." % (
            num(p["write"]["median"], 2), num(p["write"]["fastest"], 2), p["fs"],
            num(ratio["20noflush"]["of_medians"], 2), num(md("p20noflush"), 2),
            num(md("al20noflush"), 2)))
    f["picture_v_text"] = (
        "`/V` built with libansilove takes %s ms, built without it %s ms (%s times): %s." % (
            num(md("v"), 2), num(md("vplain"), 2), num(md("v") / md("vplain"), 2),
            "the other operations do not pay for the drawing" if md("v") <= 1.1 * md("vplain")
            else "**a run that draws nothing pays for the drawing**"))
    return f


def replay(r):
    cases = r["cases"]
    torn = sum(c["torn"] for c in cases)
    f = {"table_replay": table(
        ["case", "calls", "flushes", "combinations", "states", "states of cut recoveries", "torn"],
        [(c["name"] + ("" if c["complete"] else " (sampled)"), c["calls"], c["flushes"],
          num(c["tried"], 0), num(c["states"], 0), num(c["recovery"], 0) if c["recovery"] else "—",
          c["torn"]) for c in cases]),
        "replay_samples": num(r["samples"], 0), "replay_exhaustive": str(r["exhaustive"]),
        "replay_states": num(r["recovery_states"], 0), "replay_sector": str(r["sector"])}
    f["replay_text"] = "%d cases, %s states and %s states of cut recoveries: %s." % (
        len(cases), num(sum(c["states"] for c in cases), 0),
        num(sum(c["recovery"] for c in cases), 0),
        "0 torn" if torn == 0 else "**%d torn**" % torn)
    return f


def kills(log):
    text = open(log).read()
    rows = []
    for m in re.finditer(r"kill test, (.*?): (\d+) runs, seed (\d+)\n((?:  .*\n)*)", text):
        tally = dict(re.findall(r"  (.*?): (\d+)", m.group(4)))
        rows.append((m.group(1), m.group(2), tally.get("finished", "0"),
                     tally.get("killed, old", "0"), tally.get("killed, new", "0"),
                     tally.get("in between", "0"), tally.get("read through the record", "0")))
    passed = re.search(r"\[  PASSED  \] (\d+) test", text) and "FAILED" not in text
    return {"table_kills": table(["case", "kills", "ended before the kill", "killed, old comment "
                                  "shown next", "killed, new comment shown next",
                                  "states in between", "read through the record"], rows),
            "kills_verdict": "all three cases passed: 0 wrong" if passed and len(rows) == 3
            else "**a case failed** (build/bench/kill.log)"}


def races(log):
    lines = [l.strip() for l in open(log) if re.match(r"^(write|export|writers|vanish|readers):", l)]
    bad = [l for l in lines if not re.search(r"\b0 (wrong|lost|failed)", l)]
    return {"race_lines": "\n".join("- " + l for l in lines),
            "races_verdict": "0 wrong in every case" if len(lines) == 5 and not bad
            else "**wrong rounds** (build/bench/race.log)"}


def fields(a):
    build = a.build
    b = json.load(open(os.path.join(build, "bench.json")))
    args = b["args"]
    f = {"stamp": stamp(a, b, build), "reps": str(args["reps"]), "big_reps": str(args["big_reps"]),
         "ab_rounds": num(args["ab_rounds"], 0), "undo_rounds": num(args["undo_rounds"], 0),
         "wild_reps": str(args["wild_reps"]), "start_ms": num(b["start_ms"], 2),
         "setup_secs": "%.0f" % b["setup_secs"], "libs": ", ".join(b["libs"] or [])}
    for part in (side_by_side(b), interleaved(b), per_run(b), undo(b), growing(b),
                 picture(json.load(open(os.path.join(build, "picture.json")))),
                 replay(json.load(open(os.path.join(build, "replay.json")))),
                 kills(os.path.join(build, "kill.log")), races(os.path.join(build, "race.log"))):
        f.update(part)
    return f


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--root", required=True)
    ap.add_argument("--started", type=int, required=True)
    ap.add_argument("--mode", default="full")
    ap.add_argument("--template", required=True)
    ap.add_argument("--out", required=True)
    a = ap.parse_args()
    text = string.Template(open(a.template).read()).substitute(fields(a))
    with open(a.out, "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()

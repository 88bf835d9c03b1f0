#!/usr/bin/env bash
# The benchmark in one command: builds Margino (with and without libansilove)
# and the minimal C program into build/bench, times every tool in temporary
# directories, replays power cuts, kills and races real runs, and writes
# docs/benchmarks.md (from bench/benchmarks.md.in) with both charts, every
# figure from this run, stamped with the date, the machine and the commit.
#
#   bench/run.sh [--quick] [--kills N] [--race-rounds N] [--replay-samples N]
#                [--picture-runs N] [bench.py options: --reps N --big-reps N
#                --count N --ab-rounds N --undo-rounds N --tmp DIR --scale LIST
#                --scale-reps N --scale-tmp DIR --scale-trace-max N]
#   bench/run.sh --undo-only | --scale-only      (one part, tables only)
#
# The full run takes about ten minutes on 15 cores (under a quarter of an
# hour while other builds run). --quick counts
# fewer rounds (a few minutes) and writes its document and charts into
# build/bench/doc instead, so that a quick figure never reaches docs/.
# --undo-only and --scale-only time one part and print its tables
# (build/bench/results.md) without writing a document.
# Needs: cmake g++ gcc python3 zip unzip strace gnuplot ansilove GoogleTest
# (Debian: cmake g++ gcc python3 zip unzip strace gnuplot-nox ansilove
# libgtest-dev libansilove-dev). The temporary directory lives in build/bench
# unless --tmp names another parent, and needs about 1.5 GiB plus 4 GiB while
# zip copies the sparse archive.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/bench"
started=$(date +%s)

quick=0 part=0 kills=300 race_rounds=300 replay_samples=200 replay_states=40 picture_runs=300
pass=()
while [[ $# -gt 0 ]]; do
  case $1 in
    --quick) quick=1 ;;
    --kills) kills=$2; shift ;;
    --race-rounds) race_rounds=$2; shift ;;
    --replay-samples) replay_samples=$2; shift ;;
    --picture-runs) picture_runs=$2; shift ;;
    --undo-only | --scale-only) part=1; pass+=("$1") ;;
    *) pass+=("$1") ;;
  esac
  shift
done
# The full run's counts; given options come after them and win.
counts=(--scale "1000,10000,100000")
doc="$root/docs"
if [[ $quick -eq 1 ]]; then
  counts=(--reps 5 --big-reps 1 --ab-rounds 40 --undo-rounds 40 --count 2000 --scale "1000,10000"
    --scale-reps 1)
  kills=60 race_rounds=60 replay_samples=40 replay_states=10 picture_runs=30
  doc="$build/doc"
fi

for tool in cmake gcc python3 zip unzip zipnote strace gnuplot ansilove git; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing" >&2; exit 2; }
done

# What was measured: the commit, and whether the tree held other changes
# (this run's own outputs do not count).
mkdir -p "$build" "$doc"
git -C "$root" status --porcelain -- . ':!docs/benchmarks.md' ':!docs/benchmarks.svg' \
  ':!docs/benchmarks-scale.svg' >"$build/dirty.txt" 2>/dev/null || true
cut -d' ' -f1-3 /proc/loadavg >"$build/load-start.txt"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMARGINO_TESTS=OFF >/dev/null
cmake --build "$build" -j6 --target margino >/dev/null
cmake -S "$root" -B "$build/plain" -DCMAKE_BUILD_TYPE=Release -DMARGINO_TESTS=OFF \
  -DMARGINO_ANSILOVE=OFF >/dev/null
cmake --build "$build/plain" -j6 --target margino >/dev/null
gcc -O2 -Wall -Wextra -Werror -o "$build/minimal" "$root/bench/minimal.c"
gcc -O2 -static -Wall -Wextra -Werror -o "$build/peakrss" "$root/bench/peakrss.c" \
  || gcc -O2 -Wall -Wextra -Werror -o "$build/peakrss" "$root/bench/peakrss.c"
[[ -x $build/lib/margino/modules/picture.so || -f $build/lib/margino/modules/picture.so ]] \
  || { echo "bench: built without libansilove (libansilove-dev): /P cannot be timed" >&2; exit 2; }

args=(--margino "$build/margino" --minimal "$build/minimal" --peakrss "$build/peakrss"
  --out "$build")
# Loading the shared C++ runtime at start-up costs a run more than the whole
# comment change; the product links none. Should it come back, every timing
# below carries it: say so before and after the tables.
runtime_warning=""
if ! command -v readelf >/dev/null; then
  runtime_warning="bench: readelf is missing (binutils): cannot check that margino loads no libstdc++"
elif readelf -d "$build/margino" | grep -q 'NEEDED.*libstdc++'; then
  runtime_warning="bench: ************************************************************************
bench: WARNING: margino NEEDs libstdc++ again. Every run pays for loading it,
bench: more than the comment change itself: see readelf -d $build/margino
bench: ************************************************************************"
fi
[[ -z $runtime_warning ]] || echo "$runtime_warning" >&2
if [[ " ${pass[*]-} " != *" --tmp "* ]]; then args+=(--tmp "$build"); fi
rm -f "$build"/{bench,picture,replay}.json "$build"/{kill,race}.log "$build"/chart.dat \
  "$build"/scale.dat

if [[ $part -eq 1 ]]; then
  python3 "$root/bench/bench.py" "${args[@]}" "${pass[@]}"
  echo "bench: tables in $build/results.md (no document from a part)"
  exit 0
fi
python3 "$root/bench/bench.py" "${args[@]}" "${counts[@]}" "${pass[@]}" --json "$build/bench.json"

echo "bench: /P against the ansilove command, $picture_runs runs each"
python3 "$root/bench/picture.py" --margino "$build/margino" --plain "$build/plain/margino" \
  --runs "$picture_runs" --json "$build/picture.json"
# A torn state, a wrong kill or race is reported in the document and fails the run.
failed=()
echo "bench: power cuts replayed, $replay_samples random combinations where there are more"
python3 "$root/bench/crashreplay.py" --margino "$build/margino" --samples "$replay_samples" \
  --exhaustive 10 --recovery-states "$replay_states" --jobs 6 --json "$build/replay.json" \
  || failed+=("power-cut replay")
echo "bench: $kills kills per case"
"$root/bench/killloop.sh" "$kills" 2>&1 | tee "$build/kill.log" || failed+=("kill loop")
echo "bench: $race_rounds rounds of every race"
MARGINO="$build/margino" "$root/bench/racerename.sh" "$race_rounds" 2>&1 \
  | tee "$build/race.log" || failed+=(races)

gnuplot -e "data='$build/chart.dat'; out='$doc/benchmarks.svg'" "$root/bench/chart.gp" \
  2>"$build/gnuplot.log" || { cat "$build/gnuplot.log" >&2; exit 1; }
# gnuplot warns about the empty column of a tool that was not timed; say nothing of it.
grep -v 'no valid points' "$build/gnuplot.log" >&2 || true
runs=$(grep -c '^"' "$build/scale.dat")
gnuplot -e "data='$build/scale.dat'; out='$doc/benchmarks-scale.svg'; runs=$runs" \
  "$root/bench/scalechart.gp" 2>"$build/gnuplot.log" || { cat "$build/gnuplot.log" >&2; exit 1; }

cut -d' ' -f1-3 /proc/loadavg >"$build/load-end.txt"
date +%s >"$build/finished.txt"
python3 "$root/bench/report.py" --build "$build" --root "$root" --started "$started" \
  --mode "$([[ $quick -eq 1 ]] && echo quick || echo full)" \
  --template "$root/bench/benchmarks.md.in" --out "$doc/benchmarks.md"
echo "bench: $doc/benchmarks.md, benchmarks.svg and benchmarks-scale.svg written" \
  "in $(($(date +%s) - started)) s"
[[ -z $runtime_warning ]] || echo "$runtime_warning" >&2
if [[ ${#failed[@]} -gt 0 ]]; then
  echo "bench: WRONG results in: ${failed[*]} (see the document)" >&2
  exit 1
fi

#!/usr/bin/env bash
# The benchmark in one command: builds a release Margino and the minimal C
# program into build/bench, makes its own archives in a temporary directory,
# times every tool on them, prints the tables and draws the chart.
#
#   bench/run.sh [--reps N] [--big-reps N] [--count N] [--ab-rounds N] [--tmp DIR]
#                [--undo-rounds N] [--undo-only]
#                [--scale LIST] [--scale-reps N] [--scale-tmp DIR] [--scale-trace-max N]
#                [--scale-only]
#
# --undo-only times only the small and the 8 KiB comment against the minimal
# program (the undo record's cost), in about a minute, and draws no chart.
# The growing wildcard runs (bench/scale.py) run at 1,000 and 10,000 archives
# by default, on /dev/shm when it is writable; --scale 1000,10000,100000 adds
# 100,000 (about four minutes more; with --scale-trace-max 100000 also their
# system calls, a quarter of an hour more). They draw docs/benchmarks-scale.svg.
# Needs: cmake g++ gcc python3 zip unzip strace gnuplot (Debian packages
# cmake g++ gcc python3 zip unzip strace gnuplot-nox). Takes about four
# minutes; the temporary directory lives in build/bench unless --tmp names
# another parent, and needs about 1.5 GiB plus 4 GiB while zip copies the
# sparse archive.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/bench"

for tool in cmake gcc python3 zip unzip zipnote strace gnuplot; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing" >&2; exit 2; }
done

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMARGINO_TESTS=OFF >/dev/null
cmake --build "$build" -j8 --target margino >/dev/null
gcc -O2 -Wall -Wextra -Werror -o "$build/minimal" "$root/bench/minimal.c"
gcc -O2 -static -Wall -Wextra -Werror -o "$build/peakrss" "$root/bench/peakrss.c" \
  || gcc -O2 -Wall -Wextra -Werror -o "$build/peakrss" "$root/bench/peakrss.c"

args=(--margino "$build/margino" --minimal "$build/minimal" --peakrss "$build/peakrss"
  --out "$build")
# Loading the shared C++ runtime at start-up once cost every run about 0.7 ms,
# more than the whole comment change; the product links none now. Should it
# come back, every timing below carries it: say so before and after the tables.
runtime_warning=""
if ! command -v readelf >/dev/null; then
  runtime_warning="bench: readelf is missing (binutils): cannot check that margino loads no libstdc++"
elif readelf -d "$build/margino" | grep -q 'NEEDED.*libstdc++'; then
  runtime_warning="bench: ************************************************************************
bench: WARNING: margino NEEDs libstdc++ again. Every run pays for loading it
bench: (about 0.7 ms, more than the comment change itself): see readelf -d $build/margino
bench: ************************************************************************"
fi
[[ -z $runtime_warning ]] || echo "$runtime_warning" >&2
if [[ " $* " != *" --tmp "* ]]; then args+=(--tmp "$build"); fi
touch "$build/results.md.start"  # the charts below are drawn only from this run's data
sleep 0.01
python3 "$root/bench/bench.py" "${args[@]}" "$@"

if [[ " $* " == *" --undo-only "* ]]; then
  echo "bench: table in $build/results.md"
  exit 0
fi
# gnuplot warns about the empty column of a tool that was not timed; say nothing of it.
if [[ -s $build/chart.dat && $build/chart.dat -nt $build/results.md.start ]]; then
  gnuplot -e "data='$build/chart.dat'; out='$root/docs/benchmarks.svg'" "$root/bench/chart.gp" \
    2>"$build/gnuplot.log" || { cat "$build/gnuplot.log" >&2; exit 1; }
  grep -v 'no valid points' "$build/gnuplot.log" >&2 || true
  echo "bench: chart in docs/benchmarks.svg"
fi
if [[ -s $build/scale.dat && $build/scale.dat -nt $build/results.md.start ]]; then
  runs=$(grep -c '^"' "$build/scale.dat")
  gnuplot -e "data='$build/scale.dat'; out='$root/docs/benchmarks-scale.svg'; runs=$runs" \
    "$root/bench/scalechart.gp" 2>"$build/gnuplot.log" || { cat "$build/gnuplot.log" >&2; exit 1; }
  echo "bench: chart in docs/benchmarks-scale.svg"
fi
echo "bench: tables in $build/results.md"
[[ -z $runtime_warning ]] || echo "$runtime_warning" >&2

#!/usr/bin/env bash
# The benchmark in one command: builds a release Margino and the minimal C
# program into build/bench, makes its own archives in a temporary directory,
# times every tool on them, prints the tables and draws the chart.
#
#   bench/run.sh [--reps N] [--big-reps N] [--count N] [--tmp DIR]
#
# Needs: cmake g++ gcc python3 zip unzip strace gnuplot (Debian packages
# cmake g++ gcc python3 zip unzip strace gnuplot-nox). Takes about ten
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
# While Margino loads the shared C++ runtime at start-up, also time the same
# sources with it linked in, to show what that loading costs.
if command -v readelf >/dev/null && readelf -d "$build/margino" | grep -q 'NEEDED.*libstdc++'; then
  cmake -S "$root" -B "$build/linked" -DCMAKE_BUILD_TYPE=Release -DMARGINO_TESTS=OFF \
    -DCMAKE_EXE_LINKER_FLAGS="-static-libstdc++ -static-libgcc" >/dev/null
  cmake --build "$build/linked" -j8 --target margino >/dev/null
  args+=(--linked "$build/linked/margino")
fi
if [[ " $* " != *" --tmp "* ]]; then args+=(--tmp "$build"); fi
python3 "$root/bench/bench.py" "${args[@]}" "$@"

# gnuplot warns about the empty column of a tool that was not timed; say nothing of it.
gnuplot -e "data='$build/chart.dat'; out='$root/docs/benchmarks.svg'" "$root/bench/chart.gp" \
  2>"$build/gnuplot.log" || { cat "$build/gnuplot.log" >&2; exit 1; }
grep -v 'no valid points' "$build/gnuplot.log" >&2 || true
echo "bench: tables in $build/results.md, chart in docs/benchmarks.svg"

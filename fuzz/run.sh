#!/usr/bin/env bash
# Builds the three fuzz targets (libFuzzer with ASan and UBSan) with CMake in
# build/fuzz (MARGINO_FUZZ) and runs each for a bounded time on a copy of the
# seed corpus in fuzz/corpus.
# Any finding (crash, sanitizer report, leak, timeout, failed property) makes
# the script fail; its input is kept under build/fuzz/findings.
#
#   fuzz/run.sh [seconds]     seconds per target, default 60, from a new random
#                             seed each time; all run at once
#   fuzz/run.sh --fixed       a fixed number of inputs per target from seed 1:
#                             the same inputs on every run (what CI runs)
#
# CI runs --fixed so that its verdict on a commit never depends on chance: a
# random run that finds a fault fails whatever commit happens to be tested.
# The random runs are for hunting (for an hour: fuzz/run.sh 3600); whatever
# they find is fixed and its input kept in fuzz/corpus, whose replay is a test.
#
# Needs clang++ with its fuzzer runtime (Debian: clang and libclang-rt-14-dev).
set -euo pipefail
fixed=false
if [ "${1:-}" = --fixed ]; then fixed=true; shift; fi
secs=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build/fuzz
cxx=${CXX_FUZZ:-clang++}
jobs=${FUZZ_JOBS:-8}

mkdir -p "$out/findings"

# clang without its runtime package compiles but cannot link a fuzzer.
echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' \
  >"$out/probe.cpp"
if ! "$cxx" -fsanitize=fuzzer,address,undefined "$out/probe.cpp" -o "$out/probe" 2>"$out/probe.log"; then
  cat "$out/probe.log"
  echo "fuzz/run.sh: $cxx cannot link a libFuzzer target; install libclang-rt-14-dev" >&2
  exit 1
fi

# The CMake fuzz build: the product instrumented for coverage, with ASan and
# UBSan, and each target linked with libFuzzer's main (fuzz/CMakeLists.txt).
echo "== building fuzz targets in $out"
cmake -S "$root" -B "$out" -DCMAKE_CXX_COMPILER="$cxx" -DMARGINO_FUZZ=ON -DMARGINO_SANITIZE=ON \
  -DMARGINO_TESTS=OFF -DMARGINO_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" >"$out/configure.log" ||
  { cat "$out/configure.log"; exit 1; }
cmake --build "$out" -j "$jobs" --target archive_fuzz cmdline_fuzz art_fuzz >"$out/build.log" 2>&1 ||
  { tail -n 60 "$out/build.log"; exit 1; }

# Runs target $1 (inputs up to $2 bytes) for $secs seconds, or with --fixed
# for $3 inputs from seed 1 (about a minute each here); its log goes to
# build/fuzz/$1.log.
run_target() {
  local t=$1 corpus=$out/corpus-$1 bound
  rm -rf "$corpus"
  cp -r "$root/fuzz/corpus/$t" "$corpus"
  if $fixed; then bound=(-seed=1 -runs="$3" -max_total_time=300); else bound=(-max_total_time="$secs"); fi
  "$out/fuzz/${t}_fuzz" "$corpus" -dict="$root/fuzz/$t.dict" "${bound[@]}" \
    -max_len="$2" -timeout=10 -print_final_stats=1 -artifact_prefix="$out/findings/$t-" \
    >"$out/$t.log" 2>&1
}

if $fixed; then echo "== fuzzing each target for a fixed number of inputs"; else
  echo "== fuzzing each target for $secs s"; fi
run_target archive 8192 20000 & archive_pid=$!
run_target cmdline 1024 80000 & cmdline_pid=$!
run_target art 8300 12000 & art_pid=$!
status=0
for t in archive cmdline art; do
  pid_var=${t}_pid
  if wait "${!pid_var}"; then rc=0; else rc=$?; fi
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$t.log" | tail -1)
  echo "$t: ${execs:-?} executions, exit $rc (log: $out/$t.log)"
  if [ "$rc" -ne 0 ]; then
    status=1
    tail -n 60 "$out/$t.log"
    grep -h 'Test unit written to' "$out/$t.log" || true
  fi
done
exit $status

#!/usr/bin/env bash
# The long kill test: thousands of SIGKILLs at random instants inside a
# change of a real Margino process, per case (a growing 8 KiB comment, a
# length field across a page boundary, a shrinking one). After every kill
# unzip -t accepts the archive, every state in between passes Python's
# zipfile, and after the next run the comment is exactly the old or the new
# one; the figures of each case are printed at the end.
#
#   bench/killloop.sh [KILLS_PER_CASE]     (default 3000; about a minute per 1000)
#
# Builds the release tests into build/release if needed. Needs cmake, g++,
# GoogleTest, unzip and python3, as the test suite does.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
kills=${1:-3000}
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release --target margino_tests margino >/dev/null
MARGINO_KILL_RUNS=$kills build/release/tests/margino_tests --gtest_filter='Kill/*' \
  | grep -v '^\[ *\(RUN\|OK\) *\]'

#!/usr/bin/env bash
# The long power-cut replay: builds the release binary into build/release if
# needed and replays every case of bench/crashreplay.py with many random
# combinations where there are too many to try them all. Prints the states
# and the failures of each case; exits 1 if one was torn.
#
#   bench/crashreplay.sh [--sector N] [--samples N] [--exhaustive N]
#                        [--recovery-states N] [--jobs N] [--case NAME]
#
# Defaults here: 2,000 random combinations, every combination of up to 12
# open calls, 200 random states of each cut run (the change run cut from
# one state of a 2,000-state case has thousands of its own; 0 checks them
# all, for hours), 512-byte sectors, 12 jobs; about four minutes on 15
# cores. Needs cmake, g++, python3, strace and unzip.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release --target margino >/dev/null
exec python3 bench/crashreplay.py --margino build/release/margino --samples 2000 \
  --exhaustive 12 --recovery-states 200 --jobs 12 "$@"

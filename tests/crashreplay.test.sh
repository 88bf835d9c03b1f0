#!/usr/bin/env bash
# A power cut at every instant of a change, an export and a wildcard run, as
# a disk with 512-byte sectors may keep their calls (bench/crashreplay.py,
# with fewer random combinations than bench/crashreplay.sh, and 40 random
# states of each cut recovery or change run where it has more): the next /V
# shows the old or the new comment, the members stay as they were, and an
# export is the older file or the whole new one. Exits 77 (skipped) where
# strace is missing or may not trace here (a container without ptrace).
set -u
MARGINO=$(realpath "${MARGINO:?MARGINO must name the program}")
SRC=${MARGINO_SOURCE_DIR:?MARGINO_SOURCE_DIR must name the source tree}
for tool in strace unzip python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is missing"
    exit 77
  fi
done
if ! strace -o /dev/null true 2>/dev/null; then
  echo "skipped: strace cannot trace a process here"
  exit 77
fi
exec python3 "$SRC/bench/crashreplay.py" --margino "$MARGINO" --samples 100 --recovery-states 40 \
  --jobs 2

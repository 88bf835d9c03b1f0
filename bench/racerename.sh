#!/usr/bin/env bash
# The long race test: real Margino runs while another process renames or
# removes files under them, or a second run works on the same archive, at
# random instants, thousands of times. Not part of CI (the suite drives the
# same races at chosen instants through its fault layer and hooks).
#
#   [MARGINO=PATH] bench/racerename.sh [ROUNDS [CASE...]]
#                           (default 2000 rounds of every case; about 20 s per
#                           1000 rounds of a case)
#
# Case "write": a comment is written into A.ZIP while A.ZIP is kept as
#   MOVED.ZIP and another archive is renamed over the name. Exactly one of
#   the two files must carry the new comment, whole (byte for byte what one
#   clean run makes of it), and the other must be byte for byte what it was.
# Case "export": /W A exports A.ZIP while A.ZIP is renamed to A.ANS, the
#   export's own name (free in every other round, else an older export). The
#   archive must survive under one of its two names, byte for byte, whatever
#   the run reports.
# Case "writers": two writes into one archive at once, spelled A and a.zip;
#   the archive must end with one of the two comments, whole.
# Case "vanish": /W A exports into A.ANS, an older export, while another
#   process (bench/raceact.py, which spins to the microsecond) takes the name
#   away (renamed aside, so the round sees what it took), in a third of the
#   rounds then puts another file there while it is free, in another third
#   also takes that away again. The export's look at the name and its rename
#   cannot be raced: a name found free is taken only while free, a file found
#   there is exchanged and kept only if it is the one judged, one that
#   vanishes before the rename leaves the name free to take. So a round must
#   end with A.ZIP untouched, no .margino-*.new left, A.ANS holding nothing,
#   the export or the other file (never the older export, never anything
#   torn), and either exit 0 with the export in exactly one place (A.ANS, or
#   aside if the name was taken after the rename) or a clean failure with
#   the export nowhere (aside only if a second removal took it while a
#   refusal had it at the name for a moment): refused (16) when the name
#   held another file at the rename or went at the peek at its first bytes
#   (a name that cannot be judged is not replaced blind), runtime error 002
#   only when the name was taken away twice. The figures count each outcome.
# Case "readers": a change of ORIG.ZIP's comment into an 8000-byte one is
#   SIGKILLed at a random instant; a state longer than both the old and the
#   new archive that ends with a whole undo record is kept (others are
#   killed again). Two /V A then start up to 1.5 ms apart at random: both
#   must exit 0 and show the old comment, and the archive must be byte for
#   byte the state the kill left (a read writes nothing). RACE_READ_DELAY=US
#   runs the first reader under strace with each read of the archive held a
#   random while up to US microseconds, which widens the instant between its
#   look at the archive's size and its read (5000 cut a reader short in a
#   tenth of the rounds when readers still undid the change themselves).
# Prints the figures of each case; exits 1 if any round went wrong.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
rounds=${1:-2000}
cases=(write export writers vanish readers)
[[ $# -gt 1 ]] && cases=("${@:2}")
cd "$root"
# MARGINO=PATH races that binary (bench/run.sh hands it its own build).
margino=${MARGINO:-}
if [[ -z $margino ]]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target margino >/dev/null
  margino="$root/build/release/margino"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

python3 - <<'EOF'
import zipfile
def make(name, members, comment):
    with zipfile.ZipFile(name, "w") as z:
        for n, data in members:
            z.writestr(n, data)
        z.comment = comment
make("ORIG.ZIP", [("GROSS.TXT", b"g" * 30000)], b"alter Kommentar")
make("OTHER.ZIP", [("KLEIN.TXT", b"k")], b"ein ganz anderes Archiv")
EOF
printf 'neuer Kommentar\r\n' >NEU.TXT
printf '%08000d' 0 >LANG.TXT
printf 'kurz' >KURZ.TXT

# Spins for a random while, so that the rename falls anywhere in the run.
spin() { local n=$((RANDOM % 400)); for ((i = 0; i < n; i++)); do :; done; }

# What each archive must look like after one clean change, made once.
expect() {  # expect RESULT ARCHIVE TEXT
  cp "$2" "$1"
  "$margino" "$1" "$3" </dev/null >/dev/null
}
expect ORIG-NEU.ZIP ORIG.ZIP NEU.TXT
expect OTHER-NEU.ZIP OTHER.ZIP NEU.TXT
expect ORIG-LANG.ZIP ORIG.ZIP LANG.TXT
expect ORIG-KURZ.ZIP ORIG.ZIP KURZ.TXT

bad=0
failures=()

case_write() {
  local wrong=0 newfirst=0 newsecond=0
  for ((r = 0; r < rounds; r++)); do
    rm -f A.ZIP MOVED.ZIP B.ZIP
    cp ORIG.ZIP A.ZIP
    cp OTHER.ZIP B.ZIP
    "$margino" A NEU.TXT </dev/null >/dev/null &
    spin
    ln A.ZIP MOVED.ZIP && mv B.ZIP A.ZIP
    wait $! || true
    if cmp -s MOVED.ZIP ORIG-NEU.ZIP && cmp -s A.ZIP OTHER.ZIP; then
      newfirst=$((newfirst + 1))
    elif cmp -s A.ZIP OTHER-NEU.ZIP && cmp -s MOVED.ZIP ORIG.ZIP; then
      newsecond=$((newsecond + 1))
    else
      wrong=$((wrong + 1))
      cp MOVED.ZIP "FAIL-write-$r-MOVED.ZIP"
      cp A.ZIP "FAIL-write-$r-A.ZIP"
    fi
  done
  echo "write:   $rounds rounds, $newfirst changed the file opened before the rename," \
    "$newsecond the file renamed over it, $wrong wrong"
  [[ $wrong -eq 0 ]] || { bad=1; failures+=(write); }
}

case_export() {
  local lost=0 exported=0 refused=0
  for ((r = 0; r < rounds; r++)); do
    rm -f A.ZIP A.ANS
    cp ORIG.ZIP A.ZIP
    ((r % 2)) && printf 'eine aeltere Ausfuhr\r\n' >A.ANS  # the rename then goes over a file
    local rc=0
    "$margino" /W A </dev/null >/dev/null &
    local pid=$!
    spin
    mv A.ZIP A.ANS
    wait $pid || rc=$?
    if cmp -s A.ANS ORIG.ZIP || cmp -s A.ZIP ORIG.ZIP 2>/dev/null; then
      if [[ $rc -eq 0 ]]; then exported=$((exported + 1)); else refused=$((refused + 1)); fi
    else
      lost=$((lost + 1))
    fi
  done
  echo "export:  $rounds rounds, $exported exported, $refused refused or failed," \
    "$lost lost the archive"
  [[ $lost -eq 0 ]] || { bad=1; failures+=(export); }
}

case_writers() {
  local wrong=0
  for ((r = 0; r < rounds; r++)); do
    cp ORIG.ZIP A.ZIP
    "$margino" A LANG.TXT </dev/null >/dev/null &
    local one=$!
    "$margino" a.zip KURZ.TXT </dev/null >/dev/null &
    local two=$!
    local rc=0
    wait $one || rc=1
    wait $two || rc=1
    if [[ $rc -ne 0 ]] || ! { cmp -s A.ZIP ORIG-LANG.ZIP || cmp -s A.ZIP ORIG-KURZ.ZIP; }; then
      wrong=$((wrong + 1))
      cp A.ZIP "FAIL-writers-$r.ZIP"
    fi
  done
  echo "writers: $rounds rounds, $wrong failed or left neither comment whole"
  [[ $wrong -eq 0 ]] || { bad=1; failures+=(writers); }
}

# The cases whose other party acts within microseconds run in Python.
case_vanish() {
  python3 "$root/bench/raceact.py" vanish "$margino" "$rounds" || { bad=1; failures+=(vanish); }
}

case_readers() {
  python3 "$root/bench/raceact.py" readers "$margino" "$rounds" "${RACE_READ_DELAY:-0}" \
    || { bad=1; failures+=(readers); }
}

for c in "${cases[@]}"; do
  "case_$c"
done
if [[ $bad -ne 0 ]]; then
  mkdir -p "$root/build/race-failures"
  cp FAIL-* "$root/build/race-failures/" 2>/dev/null || true
  echo "racerename: wrong rounds in: ${failures[*]} (files in build/race-failures)" >&2
  exit 1
fi

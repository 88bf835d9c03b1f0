#!/usr/bin/env bash
# The long race test: real Margino runs while another process renames files
# under them, at random instants, thousands of times. Not part of CI (the
# suite drives the same races deterministically through its fault layer).
#
#   bench/racerename.sh [ROUNDS]     (default 2000 per case; about 20 s per 1000)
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
# Prints the figures of each case; exits 1 if any round went wrong.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
rounds=${1:-2000}
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release --target margino >/dev/null
margino="$root/build/release/margino"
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

case_write
case_export
case_writers
if [[ $bad -ne 0 ]]; then
  mkdir -p "$root/build/race-failures"
  cp FAIL-* "$root/build/race-failures/" 2>/dev/null || true
  echo "racerename: wrong rounds in: ${failures[*]} (files in build/race-failures)" >&2
  exit 1
fi

#!/usr/bin/env bash
# A full disk for real: on a tmpfs of 64 KiB filled to the last page, a
# comment that needs more room ends with runtime error 101 and leaves the
# archive byte-identical (write from a text file and copy), also where the
# archive ends in an undo record; an export that cannot be written never
# reports success; a comment that fits in the archive's own space is still
# written. Needs root for the mount; exit 77 (skipped) otherwise.
set -u
export LC_ALL=C

MARGINO=$(realpath "${MARGINO:?MARGINO must name the program}")
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: mounting a small tmpfs needs root"
  exit 77
fi

work=$(mktemp -d /tmp/margino-fulldisk-XXXXXX)
disk="$work/disk"
mkdir "$disk"
cleanup() {
  cd /
  umount "$disk" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
if ! mount -t tmpfs -o size=64k tmpfs "$disk" 2>/dev/null; then
  echo "skipped: cannot mount a tmpfs here"
  exit 77
fi

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

comment_of() {
  python3 -c 'import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
sys.stdout.write(z.comment.hex())' "$1"
}

cd "$disk" || exit 1
python3 - <<'EOF' || exit 1
import zipfile
with zipfile.ZipFile('A.ZIP', 'w') as z:
    z.writestr('a.txt', 'member of A\r\n')
    z.comment = b'alter Kommentar'
with zipfile.ZipFile('S.ZIP', 'w') as z:
    z.writestr('s.txt', 'member of S')
    z.comment = b'S' * 8000
open('K.TXT', 'wb').write(b'K' * 8000)
open('F.TXT', 'wb').write(b'passt noch\r\n')
EOF
cp A.ZIP "$work/A.before"
cp S.ZIP "$work/S.before"

# Fills every free page.
fill_disk() {
  dd if=/dev/zero of=FILL bs=4k 2>/dev/null
  dd if=/dev/zero of=FILL2 bs=1 2>/dev/null
  if dd if=/dev/zero of=PROBE bs=4k count=1 2>/dev/null && [ -s PROBE ]; then
    echo "skipped: the tmpfs did not fill up"
    exit 77
  fi
  rm -f PROBE
}
fill_disk

# Write from a text file: 8000 bytes do not fit.
out_text=$("$MARGINO" A.ZIP K.TXT </dev/null)
rc=$?
[ "$rc" -eq 101 ] || fail "write: exit $rc, want 101"
printf '%s' "$out_text" | grep -q $'Runtime error 101 at [0-9A-F]\{4\}:[0-9A-F]\{4\}\.\r$' ||
  fail "write: no runtime-error line in: $out_text"
cmp -s A.ZIP "$work/A.before" || fail "write: archive changed"

# Copy the 8000-byte comment of S into A: same.
out_text=$("$MARGINO" /C S A </dev/null)
rc=$?
[ "$rc" -eq 101 ] || fail "copy: exit $rc, want 101"
printf '%s' "$out_text" | grep -q $'Runtime error 101 at [0-9A-F]\{4\}:[0-9A-F]\{4\}\.\r$' ||
  fail "copy: no runtime-error line in: $out_text"
cmp -s A.ZIP "$work/A.before" || fail "copy: target changed"
cmp -s S.ZIP "$work/S.before" || fail "copy: source changed"

# Export the 8000-byte comment: never a success; the file is absent or holds
# a prefix of the comment.
out_text=$("$MARGINO" /W S </dev/null)
rc=$?
case "$rc" in
  101) printf '%s' "$out_text" | grep -q $'Runtime error 101 at ' || fail "export: no runtime-error line" ;;
  16) printf '%s' "$out_text" | grep -q 'Fehler: Datei konnte nicht korrekt angelegt werden!' ||
        fail "export: 16 without its message" ;;
  *) fail "export: exit $rc, want 101 or 16" ;;
esac
if [ -e S.ANS ]; then
  size=$(stat -c %s S.ANS)
  [ "$size" -lt 8000 ] || fail "export: S.ANS complete on a full disk"
  [ "$(tr -d 'S' < S.ANS | wc -c)" -eq 0 ] || fail "export: S.ANS holds other bytes than the comment's"
fi
cmp -s S.ZIP "$work/S.before" || fail "export: archive changed"
rm -f S.ANS

# A comment that fits in the archive's own page is still written.
dd if=/dev/zero of=FILL3 bs=1 2>/dev/null
"$MARGINO" A.ZIP F.TXT </dev/null >/dev/null
rc=$?
[ "$rc" -eq 0 ] || fail "fitting write: exit $rc, want 0"
[ "$(comment_of A.ZIP)" = "$(printf 'passt noch\r\n' | od -An -tx1 | tr -d ' \n')" ] ||
  fail "fitting write: comment is $(comment_of A.ZIP)"
unzip -tq A.ZIP >/dev/null || fail "fitting write: unzip -t rejects the archive"

# An archive that ends in the undo record of an interrupted change whose
# numbers all agree gets its old end back as the first write of a change:
# a change that then finds no room fails before that write (101, the
# archive byte-identical); one that fits in the archive's pages (GENUINE's
# interrupted change had grown it by a long comment) and a removal still go
# through. Each row gets its own copy of the fixture on a disk filled anew.
undo_row() {
  local fixture=$1 want=$2 comment=$3
  shift 3
  rm -f FILL FILL2 FILL3 U.ZIP
  cp "$SRC/tests/fixtures/$fixture" U.ZIP || exit 1
  fill_disk
  out_text=$("$MARGINO" "$@" </dev/null)
  rc=$?
  [ "$rc" -eq "$want" ] || fail "$fixture $1: exit $rc, want $want"
  if [ "$want" -eq 101 ]; then
    printf '%s' "$out_text" | grep -q $'Runtime error 101 at [0-9A-F]\{4\}:[0-9A-F]\{4\}\.\r$' ||
      fail "$fixture $1: no runtime-error line in: $out_text"
    cmp -s U.ZIP "$SRC/tests/fixtures/$fixture" || fail "$fixture $1: archive changed"
  else
    unzip -tq U.ZIP >/dev/null || fail "$fixture $1: unzip -t rejects the archive"
    [ "$(comment_of U.ZIP)" = "$comment" ] || fail "$fixture $1: not the new comment"
  fi
}
SRC=${MARGINO_SOURCE_DIR:?MARGINO_SOURCE_DIR must name the source tree}
text_hex=$(od -v -An -tx1 K.TXT | tr -d ' \n')
source_hex=$(comment_of S.ZIP)
undo_row GENUINE.ZIP 0 "$text_hex" U.ZIP K.TXT
undo_row GENUINE.ZIP 0 "$source_hex" /C S U
for fixture in HIDDEN4K.ZIP OLDBIG.ZIP; do
  undo_row "$fixture" 101 - U.ZIP K.TXT
  undo_row "$fixture" 101 - /C S U
done
for fixture in GENUINE.ZIP HIDDEN4K.ZIP OLDBIG.ZIP; do
  undo_row "$fixture" 0 "" /R U
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "full disk: all checks passed"
exit 0

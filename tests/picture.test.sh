#!/usr/bin/env bash
# /P on the real program: the picture of the sample decodes (zlib and struct
# only, tests/support/pngcells.py), is 640 pixels wide and 16 a row high, and
# every cell shows the colours /A draws there (tests/golden/art.cells); a
# plain CP437 comment, blink or iCE colours by the SAUCE record (the cells /A
# shows for no record, a record without the flag and one with it), its width
# and font, a comment of 8192 bytes, no comment, a wildcard run over
# three archives, the parameter checks, each refusal of an export (the same
# status as /W, nothing changed) and a write beyond the file-size limit
# (101, the old picture kept). Skipped (77) when the program was built
# without libansilove; tests/nopicture.test.sh covers that build.
set -u
: "${MARGINO:?}" "${MARGINO_SOURCE_DIR:?}"
MARGINO=$(realpath "$MARGINO")
command -v python3 >/dev/null || { echo "python3 missing: skipped"; exit 77; }
cells=$MARGINO_SOURCE_DIR/tests/support/pngcells.py

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
cd "$work" || exit 1

run() {  # args...: runs margino, output (UTF-8, no CR) in $out, status in $rc
  LC_ALL=C.UTF-8 "$MARGINO" "$@" </dev/null >"$work/.output" 2>&1
  rc=$?
  out=$(tr -d '\r' <"$work/.output")
}
run /P "$MARGINO_SOURCE_DIR/samples/ART.ZIP" NONE.PNG
if [ "$rc" = 30 ]; then
  # (A build tree that group or others may write holds a module that is
  # not loaded: that is no build without libansilove.)
  if [ -e "${MARGINO_BUILD_DIR:-/nonexistent}/lib/margino/modules/picture.so" ]; then
    echo "FAIL: the build's drawing module was not loaded (may group or others write the build tree?): $out"
    exit 1
  fi
  echo "built without libansilove: skipped"
  exit 77
fi
rm -f NONE.PNG

says() {  # line: the last run wrote that line
  grep -qxF -- "$1" <<<"$out" || fail "margino did not write \"$1\"; it wrote:
$out"
}
status() {  # code: the last run ended with it
  [ "$rc" = "$1" ] || fail "margino ended with $rc, not $1; it wrote:
$out"
}
size_is() {  # file, "W H"
  local got
  got=$(python3 "$cells" size "$1" 2>&1)
  [ "$got" = "$2" ] || fail "$1 is \"$got\", not $2"
}
cell_is() {  # file, row, col, cell height, colours (sorted rrggbb ...)
  local got
  got=$(python3 "$cells" cell "$1" "$2" "$3" "$4" 2>&1)
  [ "$got" = "$5" ] || fail "$1 cell $2,$3 shows \"$got\", not \"$5\""
}

# The fixtures: archives whose comments the cases need (python's zipfile).
python3 - <<'PY' || exit 1
import zipfile

def archive(name, comment):
    with zipfile.ZipFile(name, "w") as z:
        z.writestr("a.txt", "member\r\n")
        z.comment = comment

def sauce(columns, flags, font, kind=1):
    rec = b"SAUCE00" + b"Titel".ljust(35) + b"kai".ljust(20) + b"Gruppe".ljust(20)
    rec += b"20261225" + bytes(4) + bytes([kind, 1]) + columns.to_bytes(2, "little")
    rec += (1).to_bytes(2, "little") + bytes(4) + bytes([0, flags]) + font.ljust(22, b"\0")
    assert len(rec) == 128
    return b"\x1a" + rec

# CP437 text, no escapes: "Grüße" and a second row.
archive("PLAIN.ZIP", b"Gr\x81\xe1e aus der Mailbox\r\n\xdb\xdb zweite Zeile")
# A blinking red background (bright with iCE colours) behind a white A, then
# a green B.
ice = b"\x1b[0;1;5;37;41mA\x1b[0;32mB"
archive("ICE.ZIP", ice + sauce(80, 1, b"IBM VGA"))
archive("NOICE.ZIP", ice + sauce(80, 0, b"IBM VGA"))
archive("BARE.ZIP", ice)
# The cells of the blink table /A is held to in tmux (tests/artview_test.cpp).
blink = (b"\x1b[5;37;40mA\x1b[25mB\x1b[0;5;30;40mC\x1b[0;1;5;33;44;7mD\x1b[27mE"
         b"\x1b[0;5;7mF\x1b[0mG")
archive("BLINK0.ZIP", blink)
archive("BLINK1.ZIP", blink + sauce(80, 0, b"IBM VGA"))
archive("BLINK2.ZIP", blink + sauce(80, 1, b"IBM VGA"))
archive("NARROW.ZIP", b"\x1b[44m" + b"x" * 40 + sauce(40, 1, b"IBM VGA"))
archive("WIDE.ZIP", b"x" * 60 + sauce(40, 1, b"IBM VGA"))
# A record of another kind than character art says nothing about drawing it.
archive("BINARY.ZIP", ice + sauce(40, 0, b"IBM VGA50", kind=5))
archive("HALF.ZIP", b"\x1b[44mx\x1b[0m\r\ny" + sauce(80, 1, b"IBM VGA50"))
# 8192 bytes: 102 full rows of 80 and 32 more glyphs.
archive("FULL.ZIP", bytes(b"\xdb" * 8192))
archive("TOOBIG.ZIP", b"x" * 8193)
archive("EMPTY.ZIP", b"")
for name in ("W1.ZIP", "W2.ZIP", "W3.ZIP"):
    archive(name, b"\x1b[4%sm%s" % (name[1:2].encode(), name.encode()))
PY

# --- The sample: what /A draws, cell for cell.
cp "$MARGINO_SOURCE_DIR/samples/ART.ZIP" .
run /P ART
status 0
says "Lese Kommentar...√"
says "Schreibe Kommentar in Bilddatei ART.PNG!"
size_is ART.PNG "640 320"
wrong=$(python3 "$cells" golden ART.PNG "$MARGINO_SOURCE_DIR/tests/golden/art.cells") ||
  fail "ART.PNG differs from the cells /A draws:
$wrong"
# (pixel for pixel: another zlib may pack the same picture into other bytes)
python3 "$cells" same ART.PNG "$MARGINO_SOURCE_DIR/docs/art.png" ||
  fail "docs/art.png is not what margino /P samples/ART.ZIP makes"
cmp -s ART.ZIP "$MARGINO_SOURCE_DIR/samples/ART.ZIP" || fail "/P changed the archive"

# --- A plain CP437 comment: grey glyphs on black, two rows.
run /P PLAIN
status 0
size_is PLAIN.PNG "640 32"
cell_is PLAIN.PNG 0 0 16 "000000 aaaaaa"   # G
cell_is PLAIN.PNG 0 5 16 "000000"          # the blank behind "Grüße"
cell_is PLAIN.PNG 1 0 16 "aaaaaa"          # the full block of the second row

# --- iCE colours by the SAUCE flag; without it (no record, or a record
# without the flag) a blink, drawn in the colours set, as /A shows them.
run /P ICE
status 0
size_is ICE.PNG "640 16"
cell_is ICE.PNG 0 0 16 "ff5555 ffffff"     # white on bright red
cell_is ICE.PNG 0 1 16 "000000 00aa00"     # green on black
run /P NOICE
cell_is NOICE.PNG 0 0 16 "aa0000 ffffff"   # the blink drawn dark
run /P BARE
cell_is BARE.PNG 0 0 16 "aa0000 ffffff"
for n in 0 1 2; do
  run /P BLINK$n
  status 0
  size_is BLINK$n.PNG "640 16"
done
# Without the flag: the colours as set, bold reverse and reverse as ever.
for n in 0 1; do
  cell_is BLINK$n.PNG 0 0 16 "000000 aaaaaa"   # grey on black
  cell_is BLINK$n.PNG 0 1 16 "000000 aaaaaa"
  cell_is BLINK$n.PNG 0 2 16 "000000"          # black on black
  cell_is BLINK$n.PNG 0 3 16 "5555ff aa5500"   # bold reverse: bright blue on brown
  cell_is BLINK$n.PNG 0 4 16 "0000aa ffff55"
  cell_is BLINK$n.PNG 0 5 16 "000000 aaaaaa"   # reverse
  cell_is BLINK$n.PNG 0 6 16 "000000 aaaaaa"
done
# With it: the background bright.
cell_is BLINK2.PNG 0 0 16 "555555 aaaaaa"
cell_is BLINK2.PNG 0 1 16 "000000 aaaaaa"
cell_is BLINK2.PNG 0 2 16 "000000 555555"      # black on dark grey
cell_is BLINK2.PNG 0 3 16 "5555ff ffff55"
cell_is BLINK2.PNG 0 4 16 "5555ff ffff55"
cell_is BLINK2.PNG 0 5 16 "000000 ffffff"
cell_is BLINK2.PNG 0 6 16 "000000 aaaaaa"
# The SAUCE width where the art fits in it, the screen's where it does not.
run /P NARROW
size_is NARROW.PNG "320 16"
run /P WIDE
size_is WIDE.PNG "640 16"
run /P BINARY
size_is BINARY.PNG "640 16"
cell_is BINARY.PNG 0 0 16 "aa0000 ffffff"
# The font SAUCE names: IBM VGA50 is the 8x8 font.
run /P HALF
size_is HALF.PNG "640 16"
cell_is HALF.PNG 0 0 8 "0000aa aaaaaa"
cell_is HALF.PNG 1 0 8 "000000 aaaaaa"

# --- 8192 bytes are drawn whole; 8193 are refused as /A refuses them.
run /P FULL
status 0
size_is FULL.PNG "640 1648"
cell_is FULL.PNG 102 31 16 "aaaaaa"
cell_is FULL.PNG 102 32 16 "000000"
run /P TOOBIG
status 15
says "Fehler: Gespeicherter Kommentar zu groß!"
[ ! -e TOOBIG.PNG ] || fail "a picture of a comment too large"

# In a wildcard run a comment too large is reported and drawn as nothing, as
# /W writes an empty export for it: one blank row.
mkdir big && cp TOOBIG.ZIP big/
(cd big && run /P '*' && echo "$rc" >rc && printf '%s\n' "$out" >out)
rc=$(cat big/rc) out=$(cat big/out)
status 0
says "Fehler: Gespeicherter Kommentar zu groß!"
size_is big/TOOBIG.PNG "640 16"
cell_is big/TOOBIG.PNG 0 0 16 "000000"

# --- No comment: as /W reports it, and no file.
run /P EMPTY
status 18
says "Fehler: Kein Kommentar gespeichert!"
[ ! -e EMPTY.PNG ] || fail "a picture of an archive without a comment"

# --- A wildcard run over three archives: one picture each, as /W exports.
mkdir wild && cp W1.ZIP W2.ZIP W3.ZIP EMPTY.ZIP wild/
(cd wild && run /P 'w*' && echo "$rc" >rc && printf '%s\n' "$out" >out)
rc=$(cat wild/rc) out=$(cat wild/out)
status 0
says "Schreibe die Kommentare der Files W*.ZIP in Bilddateien."
for n in 1 2 3; do
  says "Lese Datei W$n.ZIP...√"
  says "Schreibe Kommentar in Bilddatei W$n.PNG!"
  size_is "wild/W$n.PNG" "640 16"
done
cell_is wild/W1.PNG 0 0 16 "aa0000 aaaaaa"
cell_is wild/W3.PNG 0 0 16 "aa5500 aaaaaa"
says "Keine weiteren Dateien gefunden!"
(cd wild && run /P 'E*' && echo "$rc" >rc)
[ "$(cat wild/rc)" = 0 ] || fail "a wildcard run stopped at an archive without a comment"
[ ! -e wild/EMPTY.PNG ] || fail "a picture of an archive without a comment in a wildcard run"

# --- The parameter checks.
run /P
status 23
says "Fehler: ZIP-File nicht angegeben!"
run /P PLAIN OUT.PNG /V
status 22
says "Fehler: Zu viele Parameter angegeben!"
run /P PLAIN /V
status 25
says "Fehler: Nachgestellte Option ungültig!"
run /P 'W*' OUT.PNG
status 19
says "        möglich!"
run /P 'NONE*'
status 16
says "Fehler: Keine entsprechenden Dateien gefunden!"
# The new file takes the spelling typed, and the message names it so.
run /p plain bild.png
status 0
says "Schreibe Kommentar in Bilddatei bild.png!"
size_is bild.png "640 32"
[ ! -e BILD.PNG ] || fail "/P wrote BILD.PNG for the name bild.png"

# --- Refusals: each target /W refuses, /P refuses alike (16) and leaves as it was.
mkfifo FIFO.PNG
mkdir DIR.PNG
printf 'old' >RO.PNG && chmod 444 RO.PNG
cp PLAIN.ZIP OTHER.PNG
printf 'target' >TARGET && ln -s TARGET LINK.PNG
for target in FIFO.PNG DIR.PNG RO.PNG OTHER.PNG PLAIN.ZIP /dev/null LINK.PNG; do
  before=$(ls -ld "$target"; [ -f "$target" ] && sha1sum <"$target")
  run /W PLAIN "$target"
  want=$rc
  run /P PLAIN "$target"
  status "$want"
  [ "$target" = LINK.PNG ] || status 16
  [ "$target" = LINK.PNG ] || says "Fehler: Datei konnte nicht korrekt angelegt werden!"
  if [ "$target" != LINK.PNG ]; then
    after=$(ls -ld "$target"; [ -f "$target" ] && sha1sum <"$target")
    [ "$before" = "$after" ] || fail "/P changed the refused $target"
  fi
done
[ "$(cat TARGET)" = target ] || fail "/P wrote through the symlink LINK.PNG"
ls -A | grep -q '^\.margino' && fail "a new file left behind: $(ls -A | grep '^\.margino')"

# --- A write beyond the file-size limit: 101, the old picture kept.
printf 'old picture' >ART.PNG
(ulimit -f 1 && run /P ART && echo "$rc" >rc && printf '%s\n' "$out" >out)
rc=$(cat rc) out=$(cat out)
status 101
grep -q '^Runtime error 101 at ' <<<"$out" || fail "no runtime-error line for the file-size limit"
[ "$(cat ART.PNG)" = "old picture" ] || fail "the old picture was not kept"
ls -A | grep -q '^\.margino' && fail "a new file left behind after the failed write"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "/P draws what /A shows and writes it as an export"

#!/usr/bin/env bash
# The manual page: lint-clean for groff and mandoc (a missing mandoc fails:
# the lint would not run), and its EXIT STATUS section in step with the
# program. Every failure is provoked for real; the exit status and the
# message line the program writes must both stand in the page as one entry,
# so a changed message, a changed code or a forgotten entry fails here,
# whichever side moved.
set -u
: "${MARGINO:?}" "${MARGINO_SOURCE_DIR:?}"
page=$MARGINO_SOURCE_DIR/docs/margino.1
command -v groff >/dev/null || { echo "groff missing: skipped"; exit 77; }
command -v iconv >/dev/null || { echo "iconv missing: skipped"; exit 77; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# --- Lint. -k runs preconv, as man does, because the page is UTF-8.
for dev in utf8 ascii ps; do
  out=$(groff -ww -z -k -T"$dev" -man "$page" 2>&1)
  [ -z "$out" ] || fail "groff -T$dev warns: $out"
done
# A lint that cannot run is a failure, not a pass: the page would go
# unchecked wherever mandoc is missing.
if command -v mandoc >/dev/null; then
  out=$(mandoc -Tlint -W all "$page" 2>&1)
  [ -z "$out" ] || fail "mandoc -Tlint says: $out"
else
  fail "mandoc missing: the page is not linted (install mandoc)"
fi
if command -v man >/dev/null; then
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$out" ] || fail "man -l warns: $out"
fi

# --- The EXIT STATUS section as "code<TAB>line" pairs: a tag at column 8
# starts an entry, its lines start at column 14 (TP 6). The line length is
# wide enough that no message wraps.
entries=$(groff -man -Tutf8 -k -P-cbou -rLL=400n "$page" 2>/dev/null | awk '
  /^EXIT STATUS$/ { on = 1; next }
  /^[A-Z]/ { if (on) exit }
  !on { next }
  /^       [0-9]+( |$)/ { code = $1; if (length($0) > 13) print code "\t" substr($0, 14); next }
  /^             / { if (code != "") print code "\t" substr($0, 14); next }
  { code = "" }')
[ -n "$entries" ] || fail "no EXIT STATUS entries rendered"

documented() {  # code, line: the page lists this line under this code
  grep -qxF "$1"$'\t'"$2" <<<"$entries" || fail "EXIT STATUS lacks $1: \"$2\""
}

# --- Scratch directory with the archives the failures need.
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
cd "$work" || exit 1
eocd() {  # an empty archive's bytes up to and with the comment length field
  printf 'PK\003\004PK\005\006\000\000\000\000\000\000\000\000\000\000\000\000\004\000\000\000'
  printf "$1"  # the length, little-endian, as two octal escapes
}
eocd '\000\000' >PLAIN.ZIP                       # valid, no comment
{ eocd '\050\043'; head -c 9000 /dev/zero | tr '\0' x; } >HUGE.ZIP  # comment of 9000
printf 'hello, no archive' >TEXT.ZIP             # no local header
{ printf 'PK\003\004'; head -c 40 /dev/zero; } >NOEND.ZIP  # no end record
head -c 8193 /dev/zero | tr '\0' y >BIG.TXT
printf 'x' >RO.ANS && chmod 444 RO.ANS
{ eocd '\001\000'; printf 'c'; } >RO.ZIP               # comment "c"

# A message ends its line; it may continue a progress line left open.
ends_a_line() { awk -v m="$1" 'substr($0, length($0) - length(m) + 1) == m { f = 1 } END { exit !f }'; }
runs() {  # code, line, args...: the program ends with code after that line
  local code=$1 line=$2 out rc
  shift 2
  LC_ALL=C.UTF-8 "$MARGINO" "$@" </dev/null >"$work/output" 2>&1
  rc=$?
  out=$(tr -d '\r' <"$work/output")
  [ "$rc" = "$code" ] || fail "margino $* ended with $rc, not $code"
  ends_a_line "$line" <<<"$out" || fail "margino $* did not write \"$line\""
}
expect() {  # code, line, args...: provoked and documented alike
  runs "$@"
  documented "$1" "$2"
}

expect 10 'Fehler: Die Zip-Datei wurde nicht gefunden!' /V MISSING
expect 11 'Fehler: Datei ist kein ZIP-File bzw. die Datenstruktur wurde zerstört!' /V TEXT
expect 12 'Fehler: Falsche Datenstruktur. Bitte DIZARI benutzen!' /V NOEND
expect 13 'Fehler: Die Textdatei konnte nicht gefunden werden!' PLAIN MISSING.TXT
expect 14 'Fehler: Kommentardatei zu groß zum einbinden! (Maximum: 8192 Bytes)' PLAIN BIG.TXT
expect 15 'Fehler: Gespeicherter Kommentar zu groß!' /V HUGE
expect 16 'Fehler: Datei konnte nicht korrekt angelegt werden!' /W RO RO.ANS
expect 16 'Fehler: Keine entsprechenden Dateien gefunden!' /W 'NONE*'
expect 17 'Fehler: Keine entsprechenden Dateien gefunden!' /V 'NONE*'
expect 17 'Fehler: Keine entsprechenden Dateien gefunden!' 'NONE*' BIG.TXT
expect 17 'Fehler: Keine entsprechenden Files gefunden.' /R 'NONE*'
expect 18 'Fehler: Kein Kommentar gespeichert!' /W PLAIN
expect 18 'Fehler: Kein Kommentar gespeichert!' /C PLAIN RO
expect 19 'Fehler: Das Schreiben von mehreren Kommentaren in eine Datei ist nicht' /W '*' OUT
expect 19 '        möglich!' /W '*' OUT
runs 20 'Fehler: Optionsangabe /Vv zu lang (2 Zeichen!).' /Vv
runs 20 'Fehler: Optionsangabe /xyz zu lang (2 Zeichen!).' /R PLAIN /xyz
documented 20 'Fehler: Optionsangabe option zu lang (2 Zeichen!).'
expect 21 'Fehler: Folgebuchstabe für Option nicht angegeben!' /
expect 22 'Fehler: Zu viele Parameter angegeben!' /V PLAIN PLAIN
expect 23 'Fehler: ZIP-File nicht angegeben!' /V
expect 24 'Fehler: Nachgestellter Parameter ungültig!' /R PLAIN PLAIN
expect 25 'Fehler: Nachgestellte Option ungültig!' /R PLAIN /X
expect 25 'Fehler: Angegebene Option ungültig!' /X
expect 26 'Fehler: Zweites .ZIP-Archiv muß angegeben werden!' /C PLAIN
expect 27 'Fehler: Textfile nicht angegeben!' PLAIN
expect 28 'Fehler: Bei dieser Option sind Wildcards nicht erlaubt!' /C 'P*' PLAIN
expect 28 'Fehler: Wildcards sind bei der Textdatei nicht möglich!' PLAIN 'B*.TXT'
expect 123 'Fehler: Datei kann nicht in sich selbst kopiert werden!' plain PLAIN.ZIP
expect 31 'Fehler: Der Kommentar enthält die Endmarke eines ZIP-Files!' PLAIN RO.ZIP
# /P's own status belongs to a build without libansilove (nopicture.test.sh
# provokes it there); the program holds its text either way.
documented 30 'Fehler: Diese Fassung von Margino kann keine Bilder schreiben (ohne libansilove)!'
LC_ALL=C grep -qaF -- 'Bilder schreiben (ohne libansilove)!' "$MARGINO" ||
  fail "the program does not hold the text of status 30"
# A build with the module ends so where it cannot load it (moduleplace.test.sh).
documented 30 'Fehler: Das Zeichenmodul fehlt oder darf nicht geladen werden!'
runs 0 'Fehler: Kein Kommentar gespeichert!' /V PLAIN
documented 0 'Success.'
runs 1 "$(printf '│%16s%s%36s│' '' 'M ∙ a ∙ r ∙ g ∙ i ∙ n ∙ o' '')"
documented 1 'The help box was shown (no parameter, or /?).'

# The one failure no command line provokes (the second opening of the
# archive fails): its lines must be in the program as the page quotes them.
internal=('*** INTERNER FEHLER: Variable TempFile konnte nicht initialisiert werden!'
          '*** Abbruch durch Runtime-Error.')
for line in "${internal[@]}"; do
  documented 10 "$line"
  bytes=$(printf '%s' "$line" | iconv -f UTF-8 -t CP437)
  LC_ALL=C grep -qaF -- "$bytes" "$MARGINO" || fail "the program does not hold \"$line\""
done

# No code beyond those the program has: the entries of the first table.
codes=$(awk -F'\t' '{print $1}' <<<"$entries" | awk '!seen[$0]++' | tr '\n' ' ')
want='0 1 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 123 30 31 '
[ "${codes#"$want"}" != "$codes" ] || fail "EXIT STATUS codes are \"$codes\", want \"$want\" first"

# The runtime errors listed are those of the program's table: see
# failures_test.cpp, which also holds the page against the failure table.
documented 100 'A read delivered fewer bytes than asked for, for example an archive shorter than its comment length says.'
grep -qF 'Runtime error NNN at SSSS:OOOO.' <<<"$(groff -man -Tutf8 -k -P-cbou -rLL=400n "$page")" ||
  fail "the runtime-error line is not shown"

# The page names the version the program shows in its help box.
version=$(LC_ALL=C.UTF-8 "$MARGINO" </dev/null | grep -o 'Version: [0-9.]*' | awk '{print $2}')
[ -n "$version" ] || fail "no version in the help box"
grep -qF ".TH MARGINO 1 $(awk '/^\.TH/{print $4}' "$page") \"margino $version\"" "$page" ||
  fail "the page's title line does not name version $version"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "manual page lint-clean and in step with the program"

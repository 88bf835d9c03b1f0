#!/usr/bin/env bash
# The build without libansilove (-DMARGINO_ANSILOVE=OFF), made for real
# beside the build directory: it builds, makes no drawing module and links no
# libansilove, shows the same help box, does everything else as before, and
# ends every /P with its message and status 30, writing nothing. (The full
# build's program without its module: tests/moduleplace.test.sh.)
set -u
: "${MARGINO:?}" "${MARGINO_SOURCE_DIR:?}" "${MARGINO_BUILD_DIR:?}"
MARGINO=$(realpath "$MARGINO")
command -v cmake >/dev/null || { echo "cmake missing: skipped"; exit 77; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# Beside the build directory, not in it: a build of its own, whose tree holds
# no drawing module.
build=$MARGINO_BUILD_DIR-nopicture
cmake -S "$MARGINO_SOURCE_DIR" -B "$build" -DMARGINO_ANSILOVE=OFF -DMARGINO_TESTS=OFF \
  -DMARGINO_WERROR=ON -DCMAKE_BUILD_TYPE=Release >"$build.log" 2>&1 &&
  cmake --build "$build" --target margino -j 2 >>"$build.log" 2>&1 ||
  { cat "$build.log"; echo "FAIL: the build without libansilove failed"; exit 1; }
grep -q 'libansilove not used' "$build.log" || fail "the build did not say it leaves libansilove out"
plain=$build/margino

[ ! -e "$build/lib/margino/modules/picture.so" ] || fail "the build without libansilove made the drawing module"
if command -v readelf >/dev/null; then
  ! readelf -d "$plain" | grep -q 'NEEDED.*libansilove' || fail "the build without libansilove links it"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
cp "$MARGINO_SOURCE_DIR/samples/ART.ZIP" .

LC_ALL=C.UTF-8 "$plain" /P ART </dev/null >out 2>&1
rc=$?
[ "$rc" = 30 ] || fail "/P ended with $rc, not 30"
grep -qxF 'Fehler: Diese Fassung von Margino kann keine Bilder schreiben (ohne libansilove)!' \
  <(tr -d '\r' <out) || fail "/P did not say why: $(cat out)"
[ ! -e ART.PNG ] || fail "/P wrote a picture without libansilove"
for args in "/P" "/P 'A*' OUT.PNG"; do
  eval "LC_ALL=C.UTF-8 \"\$plain\" $args" </dev/null >/dev/null 2>&1
  rc=$?
  [ "$rc" = 30 ] || fail "margino $args ended with $rc, not 30"
done
cmp -s ART.ZIP "$MARGINO_SOURCE_DIR/samples/ART.ZIP" || fail "/P changed the archive"

# Everything else is the program as it was.
LC_ALL=C.UTF-8 "$plain" /W ART </dev/null >/dev/null 2>&1 || fail "/W failed without libansilove"
cmp -s ART.ANS <(python3 -c 'import sys, zipfile
sys.stdout.buffer.write(zipfile.ZipFile("ART.ZIP").comment)') || fail "/W exported other bytes"
"$plain" </dev/null >help.plain 2>&1
"$MARGINO" </dev/null >help.full 2>&1
cmp -s help.plain help.full || fail "the help box differs between the builds"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "without libansilove Margino builds and /P ends with status 30"

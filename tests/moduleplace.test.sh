#!/usr/bin/env bash
# Where /P's drawing module comes from, on the real program: only from the
# directory compiled into it, and only when no one but root or the user
# running it can change the module or a directory on its way.
#
# A planted module (its constructor leaves a mark file) beside a copy of the
# program (../lib/margino/modules and lib/margino/modules) and in the current
# directory's lib/margino/modules never runs: the copy draws with the build
# tree's module, or ends with 30 in a build without one. A program built to
# load from a directory of the tests' own ($MARGINO_MODULETEST) loads the
# planted module there as it is (the mark appears), and refuses it, with 30
# and no mark, when the module or a directory on the way is writable by its
# group or by others (a sticky directory further up, as /tmp, excepted),
# owned by another user, or a symlink.
set -u
: "${MARGINO:?}" "${MARGINO_SOURCE_DIR:?}" "${MARGINO_BUILD_DIR:?}" "${MARGINO_MODULETEST:?}"
cc=$(command -v cc || command -v gcc || command -v clang) || { echo "no C compiler: skipped"; exit 77; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
work=$(mktemp -d)
tests=$(dirname "$MARGINO_MODULETEST")
place=$tests/lib/margino/modules
restore() {  # the tests' own module directory as the build leaves it
  chmod -R u+w "$work" 2>/dev/null
  rm -rf "$work" "$tests/lib"
}
trap restore EXIT
cp "$MARGINO_SOURCE_DIR/samples/ART.ZIP" "$work/"

# The planted module: whatever it is asked for, its constructor has run.
cat >"$work/planted.c" <<'C'
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
__attribute__((constructor)) static void Plant(void) {
  const char* mark = getenv("PLANTED_MARK");
  if (mark) close(open(mark, O_CREAT | O_WRONLY, 0644));
}
C
"$cc" -shared -fPIC -o "$work/planted.so" "$work/planted.c" || { echo "cannot build a module"; exit 1; }
mark=$work/MARK
export PLANTED_MARK=$mark

run() {  # program, args...: in $work, status in $rc, output in $out
  local program=$1
  shift
  rc=0
  out=$(cd "$work" && LC_ALL=C.UTF-8 "$program" "$@" </dev/null 2>&1) || rc=$?
}
planted() {  # case, wanted status: the last run's status, and whether the mark is there
  local want=$2
  [ "$rc" = "$want" ] || fail "$1: /P ended with $rc, not $want: $out"
  if [ "$want" = 30 ] && [ -e "$mark" ]; then fail "$1: the planted module ran"; fi
  rm -f "$mark" "$work/ART.PNG"
}

# --- A copy of the program in an unpacked tree, the planted module in each
# place once looked at.
tree=$work/tree
mkdir -p "$tree/bin/lib/margino/modules" "$tree/lib/margino/modules" "$work/lib/margino/modules"
cp "$MARGINO" "$tree/bin/margino"
for dir in "$tree/bin/lib/margino/modules" "$tree/lib/margino/modules" "$work/lib/margino/modules"; do
  cp "$work/planted.so" "$dir/picture.so"
done
run "$tree/bin/margino" /P ART.ZIP
[ ! -e "$mark" ] || fail "the copied program ran the module planted beside it"
case $rc in
  0) [ -s "$work/ART.PNG" ] || fail "the copied program drew no picture" ;;
  30) [ ! -e "$MARGINO_BUILD_DIR/lib/margino/modules/picture.so" ] ||
    fail "the copied program did not load the build tree's module: $out" ;;
  *) fail "the copied program's /P ended with $rc: $out" ;;
esac
rm -f "$mark" "$work/ART.PNG"

# --- The tests' own directory: as built, the planted module there runs (and,
# lacking the drawing's entry points, /P ends with 30 after it did).
mkdir -p "$place"
chmod 755 "$tests/lib" "$tests/lib/margino" "$place"
run "$MARGINO_MODULETEST" /P ART.ZIP
[ "$rc" = 30 ] || fail "/P without a module in its directory ended with $rc, not 30"
grep -qF 'Fehler: Das Zeichenmodul fehlt oder darf nicht geladen werden!' <<<"$out" ||
  fail "/P without its module did not say why: $out"
[ ! -e "$work/ART.PNG" ] || fail "/P without its module wrote a picture"
plant() {  # the planted module in place, 0644, every directory 0755
  rm -rf "$place/picture.so"
  chmod 755 "$tests/lib" "$tests/lib/margino" "$place"
  cp "$work/planted.so" "$place/picture.so" && chmod 644 "$place/picture.so"
}
plant
run "$MARGINO_MODULETEST" /P ART.ZIP
[ "$rc" = 30 ] && [ -e "$mark" ] || fail "the module in the program's own directory was not loaded ($rc): $out"
rm -f "$mark"

# Each row: what is changed after plant, as a shell command.
refused=(
  "chmod 666 '$place/picture.so'"      # the module writable by all
  "chmod 664 '$place/picture.so'"      # by its group
  "chmod 777 '$place'"                 # its directory writable by all
  "chmod 1777 '$place'"                # even with the sticky bit
  "chmod 775 '$place'"                 # by its group
  "chmod 777 '$tests/lib'"             # a directory further up
  "mv '$place/picture.so' '$place/real.so' && ln -s real.so '$place/picture.so'"
  "mv '$place' '$tests/lib/margino/real' && ln -s real '$place'"
)
if [ "$(id -u)" = 0 ] && id nobody >/dev/null 2>&1; then
  refused+=("chown nobody '$place/picture.so'" "chown nobody '$place'")
else
  echo "not root: the rows of modules owned by another user are left out"
fi
for change in "${refused[@]}"; do
  plant
  rm -rf "$tests/lib/margino/real"
  eval "$change" || fail "could not set up: $change"
  run "$MARGINO_MODULETEST" /P ART.ZIP
  planted "$change" 30
  rm -f "$place" 2>/dev/null
  rm -rf "$tests/lib/margino/real" "$place"
  mkdir -p "$place"
done

# A sticky directory further up that others may write, as /tmp is: no one
# else can rename what it holds, so the module below it is loaded.
plant
chmod 1777 "$tests/lib"
run "$MARGINO_MODULETEST" /P ART.ZIP
[ "$rc" = 30 ] && [ -e "$mark" ] || fail "the module below a sticky directory was not loaded ($rc): $out"
rm -f "$mark"
chmod 755 "$tests/lib"

# --- The real module in the tests' own directory draws.
if [ -f "$MARGINO_BUILD_DIR/lib/margino/modules/picture.so" ]; then
  plant
  cp "$MARGINO_BUILD_DIR/lib/margino/modules/picture.so" "$place/picture.so"
  run "$MARGINO_MODULETEST" /P ART.ZIP
  [ "$rc" = 0 ] && [ -s "$work/ART.PNG" ] || fail "the drawing module in place did not draw ($rc): $out"
fi

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "/P loads its module only from its own directory, and only when no one else can change it"

#!/usr/bin/env bash
# The install rule and the Debian package: `cmake --install` lays out
# bin/margino, the manual page and the documentation under any prefix, and
# CPack's .deb carries exactly those files under /usr with the project's
# metadata. The package is unpacked into a scratch root and its binary run
# there; its binary is hardened (hardening-check passes), lintian finds
# nothing in it (when lintian is installed), a packager's own fortify level
# stands, and a second build of the same sources, copied as a clone under
# umask 077 makes them and built there under that umask, gives a package of
# the same bytes, its directories drwxr-xr-x.
set -u
: "${MARGINO:?}" "${MARGINO_SOURCE_DIR:?}" "${MARGINO_BUILD_DIR:?}"

cpack=$(sed -n 's/^CMAKE_CPACK_COMMAND:INTERNAL=//p' "$MARGINO_BUILD_DIR/CMakeCache.txt")
[ -x "${cpack:-}" ] || cpack=$(command -v cpack) || { echo "cpack missing: skipped"; exit 77; }
cmake=$(sed -n 's/^CMAKE_COMMAND:INTERNAL=//p' "$MARGINO_BUILD_DIR/CMakeCache.txt")
[ -x "${cmake:-}" ] || cmake=cmake
for tool in dpkg-deb dpkg dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "$tool missing (dpkg, dpkg-dev): skipped"; exit 77; }
done

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$MARGINO_BUILD_DIR/CMakeCache.txt")
shown=$(LC_ALL=C.UTF-8 "$MARGINO" </dev/null | grep -o 'Version: [0-9.]*' | awk '{print $2}')
[ -n "$version" ] || fail "no project version in the build's cache"
[ "$version" = "$shown" ] || fail "project version $version differs from the program's $shown"
# --version's first line, as scripts read it: name, blank, version, no CR.
answered=$("$MARGINO" --version </dev/null | head -n 1)
[ "$answered" = "margino $version" ] || fail "--version begins with \"$answered\", not \"margino $version\""

help_runs() {  # binary: no parameter shows the help box in UTF-8, status 1
  local out rc
  out=$(LC_ALL=C.UTF-8 "$1" </dev/null 2>&1)
  rc=$?
  [ "$rc" = 1 ] || fail "$1 without parameters ended with $rc, not 1"
  grep -qF 'M ∙ a ∙ r ∙ g ∙ i ∙ n ∙ o' <<<"$out" || fail "$1 shows no help box"
}
same_page() {  # installed page (.1 or .1.gz): the source page's bytes
  case $1 in
    *.gz) gzip -dc "$1" | cmp -s - "$MARGINO_SOURCE_DIR/docs/margino.1" ;;
    *) cmp -s "$1" "$MARGINO_SOURCE_DIR/docs/margino.1" ;;
  esac || fail "$1 is not docs/margino.1"
}

# --- cmake --install into a scratch prefix.
prefix=$work/prefix
"$cmake" --install "$MARGINO_BUILD_DIR" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  fail "cmake --install failed: $(cat "$work/install.log")"
[ -x "$prefix/bin/margino" ] || fail "no executable bin/margino under the prefix"
installed_page=$(ls "$prefix"/share/man/man1/margino.1* 2>/dev/null | head -n 1)
[ -n "$installed_page" ] || fail "no share/man/man1/margino.1 under the prefix"
[ -x "$prefix/bin/margino" ] && help_runs "$prefix/bin/margino"
[ -n "$installed_page" ] && same_page "$installed_page"
cmp -s "$prefix/share/bash-completion/completions/margino" "$MARGINO_SOURCE_DIR/completion/margino.bash" ||
  fail "no bash completion in share/bash-completion/completions under the prefix"
cmp -s "$prefix/share/zsh/site-functions/_margino" "$MARGINO_SOURCE_DIR/completion/_margino" ||
  fail "no zsh completion in share/zsh/site-functions under the prefix"

# --- The package.
"$cpack" --config "$MARGINO_BUILD_DIR/CPackConfig.cmake" -G DEB -B "$work/package" \
  >"$work/cpack.log" 2>&1 || { fail "cpack failed: $(cat "$work/cpack.log")"; exit 1; }
debs=("$work"/package/*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || { fail "cpack made no single .deb: ${debs[*]}"; exit 1; }
deb=${debs[0]}
packed_at=$(date +%s)
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "margino_${version}_${arch}.deb" ] || fail "package file is $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = margino ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Section)" = utils ] || fail "Section is '$(field Section)'"
[ "$(field Priority)" = optional ] || fail "Priority is '$(field Priority)'"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)', not $arch"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer is '$(field Maintainer)'"
description=$(field Description)
[ "$(wc -l <<<"$description")" -ge 3 ] || fail "Description has no long text: '$description'"
# dpkg-shlibdeps computed this from the binary, with a version bound. The
# program needs the C library only: no C++ runtime is loaded at start-up.
depends=$(field Depends)
[[ ", $depends" =~ ,\ libc6\ \(\>=\ [0-9] ]] || fail "Depends '$depends' lacks a versioned libc6"
# (A sanitizer build brings the sanitizers' runtimes, and theirs.)
if [[ "$depends" != *libasan* ]]; then
  [[ "$depends" != *libstdc++* ]] || fail "Depends '$depends' names the C++ runtime"
fi
# /P's drawing module, where the build made one, is linked against
# libansilove: the computed dependency names it.
module=$MARGINO_BUILD_DIR/lib/margino/modules/picture.so
if [ -f "$module" ]; then
  [[ ", $depends" =~ ,\ libansilove1\ \(\>=\ [0-9] ]] || fail "Depends '$depends' lacks libansilove1"
else
  [[ "$depends" != *libansilove* ]] || fail "Depends '$depends' names libansilove, built without it"
fi

# Exactly these files, owned by root, under usr/.
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $1, $2, $NF}' | sort)
expected=$(printf '%s\n' "-rwxr-xr-x root/root ./usr/bin/margino" \
  "-rw-r--r-- root/root ./usr/share/bash-completion/completions/margino" \
  "-rw-r--r-- root/root ./usr/share/zsh/vendor-completions/_margino" \
  "-rw-r--r-- root/root ./usr/share/doc/margino/MARGINO.DOC" \
  "-rw-r--r-- root/root ./usr/share/doc/margino/changelog.gz" \
  "-rw-r--r-- root/root ./usr/share/doc/margino/copyright" \
  "-rw-r--r-- root/root ./usr/share/lintian/overrides/margino" \
  "-rw-r--r-- root/root ./usr/share/man/man1/margino.1.gz" \
  "$([ -f "$module" ] && echo "-rw-r--r-- root/root ./usr/lib/margino/modules/picture.so")" |
  sed '/^$/d' | sort)
[ "$files" = "$expected" ] || fail "package contents:
$files
expected:
$expected"
dirs=$(dpkg-deb -c "$deb" | awk '$1 ~ /^d/ && ($1 != "drwxr-xr-x" || $2 != "root/root") {print $1, $2, $NF}')
[ -z "$dirs" ] || fail "directories without the usual mode: $dirs"

root=$work/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"
[ -x "$root/usr/bin/margino" ] && help_runs "$root/usr/bin/margino"
[ -f "$root/usr/share/man/man1/margino.1.gz" ] && same_page "$root/usr/share/man/man1/margino.1.gz"
if command -v man >/dev/null && [ -f "$root/usr/share/man/man1/margino.1.gz" ]; then
  page=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$root/usr/share/man/man1/margino.1.gz" 2>&1)
  grep -q '^EXIT STATUS' <<<"$page" || fail "man -l does not render the packaged page"
fi

# /P's module directory is compiled into each program: the package's loads
# from /usr/lib/margino/modules, `cmake --install` puts in the program of
# the prefix configured (a staging prefix changes nothing), and neither
# looks into the build tree. With the package's /usr/lib laid over the
# machine's (a mount namespace, where the system allows one), the packaged
# program draws with the packaged module.
configured=$(sed -n 's/^CMAKE_INSTALL_PREFIX:[A-Z]*=//p' "$MARGINO_BUILD_DIR/CMakeCache.txt")
built_in() {  # binary, directory: the binary names the directory
  LC_ALL=C grep -qaF -- "$2/" "$1" || LC_ALL=C grep -qaF -- "$2" "$1"
}
for program in "$root/usr/bin/margino" "$prefix/bin/margino"; do
  [ -x "$program" ] || continue
  for tree in "$MARGINO_BUILD_DIR" "$(realpath "$MARGINO_BUILD_DIR")"; do
    ! built_in "$program" "$tree/lib/margino" || fail "$program loads modules from the build tree"
  done
done
[ -x "$root/usr/bin/margino" ] && { built_in "$root/usr/bin/margino" /usr/lib/margino/modules ||
  fail "the packaged program does not load from /usr/lib/margino/modules"; }
[ -x "$prefix/bin/margino" ] && { built_in "$prefix/bin/margino" "$configured/lib/margino/modules" ||
  fail "the installed program does not load from $configured/lib/margino/modules"; }
if [ -f "$module" ] && [ "$(id -u)" = 0 ] && command -v unshare >/dev/null &&
  unshare -m true 2>/dev/null; then
  mkdir -p "$work/draw"
  cp "$MARGINO_SOURCE_DIR/samples/ART.ZIP" "$work/draw/"
  drew=$(cd "$work/draw" && unshare -m sh -c 'mount -t overlay overlay -o "lowerdir=$1/usr/lib:/usr/lib" /usr/lib &&
    LC_ALL=C.UTF-8 "$1/usr/bin/margino" /P ART.ZIP </dev/null >/dev/null 2>&1; echo $?' sh "$root" 2>&1)
  case $drew in
    0) [ -s "$work/draw/ART.PNG" ] || fail "the packaged /P ended with 0 and drew nothing" ;;
    *[!0-9]*) echo "no overlay over /usr/lib here ($drew): the packaged /P is not run" ;;
    *) fail "the packaged /P under /usr ended with $drew" ;;
  esac
else
  echo "no mount namespace here (or no module): the packaged /P is not run"
fi

doc=$root/usr/share/doc/margino
# The changelog's newest entry is this version; the copyright file is in
# the machine-readable format and carries the text of LICENSE.
if [ -f "$doc/changelog.gz" ]; then
  top=$(gzip -dc "$doc/changelog.gz" | head -n 1)
  [[ $top == "margino ($version) "* ]] || fail "changelog starts with '$top', not version $version"
else
  fail "no changelog.gz in share/doc/margino"
fi
if [ -f "$doc/copyright" ]; then
  head -n 1 "$doc/copyright" | grep -q '^Format: .*copyright-format/1.0/' ||
    fail "copyright file is not machine-readable"
  grep -qx 'Copyright: [0-9]* the Margino developers' "$doc/copyright" ||
    fail "copyright file does not name the Margino developers"
  licence=$(awk '/^License: Expat$/ && ++n == 2 { on = 1; next } on && /^ / {
      line = substr($0, 2); print (line == "." ? "" : line) }' "$doc/copyright")
  [ "$licence" = "$(sed -n '/^Permission/,$p' "$MARGINO_SOURCE_DIR/LICENSE")" ] ||
    fail "the copyright file's licence text differs from LICENSE"
else
  fail "no copyright file in share/doc/margino"
fi

# MARGINO.DOC, which the banner names: the source's bytes, code page 437
# (an umlaut is one byte, never a UTF-8 pair), every line ended by CR LF,
# and this release.
dos=$doc/MARGINO.DOC
if cmp -s "$dos" "$MARGINO_SOURCE_DIR/docs/MARGINO.DOC"; then
  LC_ALL=C grep -q $'\x81' "$dos" || fail "MARGINO.DOC has no CP437 umlaut"
  ! LC_ALL=C grep -q $'\xc3[\x80-\xbf]' "$dos" || fail "MARGINO.DOC holds UTF-8"
  [ "$(tr -cd '\n' <"$dos" | wc -c)" -gt 10 ] &&
    [ "$(tr -cd '\n' <"$dos" | wc -c)" = "$(LC_ALL=C grep -c $'\r$' "$dos")" ] &&
    [ "$(tr -cd '\r' <"$dos" | wc -c)" = "$(tr -cd '\n' <"$dos" | wc -c)" ] &&
    [ "$(tail -c 2 "$dos" | od -An -tx1 | tr -d ' ')" = 0d0a ] ||
    fail "MARGINO.DOC does not end every line with CR LF"
  iconv -f CP437 -t UTF-8 "$dos" | grep -q "Margino Release $version" ||
    fail "MARGINO.DOC is not about release $version"
else
  fail "share/doc/margino/MARGINO.DOC is not docs/MARGINO.DOC"
fi

# --- Hardening of the packaged binary. A debug build (the sanitizer
# preset) has no optimisation, so nothing is fortified there.
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$MARGINO_BUILD_DIR/CMakeCache.txt")
bin=$root/usr/bin/margino
if ! command -v readelf >/dev/null; then
  echo "readelf missing (binutils): hardening not checked"
elif [ -x "$bin" ]; then
  readelf -h "$bin" | grep -q 'Type: *DYN' || fail "the binary is not position-independent"
  readelf -d "$bin" | grep -q 'FLAGS_1.*PIE' || fail "the binary is not marked PIE"
  readelf -lW "$bin" | grep -q GNU_RELRO || fail "the binary has no RELRO segment"
  readelf -d "$bin" | grep -Eq 'BIND_NOW|FLAGS.* NOW' || fail "the binary binds lazily"
  symbols=$(readelf --dyn-syms -W "$bin")
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "the binary has no stack protection"
  if [ "$build_type" != Debug ]; then
    grep -Eq ' __[a-z0-9_]+_chk(@| )' <<<"$(grep -v __stack_chk_fail <<<"$symbols")" ||
      fail "the binary calls no fortified C library function"
  fi
fi
# Debian's amd64 defaults: stack clash and control-flow protection. The
# control-flow marking of the program lands in the binary only where the C
# library's start files carry it too (from Debian 13 on); where they do not,
# hardening-check's test of it is left out, and every object file of the
# program is checked for the marking instead.
flags=$MARGINO_BUILD_DIR/CMakeFiles/margino_core.dir/flags.make
if [ "$arch" = amd64 ]; then
  for flag in -fstack-clash-protection -fcf-protection; do
    grep -q -- "$flag" "$flags" || fail "the build does not use $flag"
  done
fi
cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$MARGINO_BUILD_DIR/CMakeCache.txt")
skip_cf=()
if [ "$arch" = amd64 ] && command -v readelf >/dev/null; then
  echo 'int main() { return 0; }' >"$work/probe.cpp"
  if "${cxx:-c++}" -fcf-protection "$work/probe.cpp" -o "$work/probe" &&
    ! readelf -n "$work/probe" | grep -q 'x86 feature: IBT, SHSTK'; then
    echo "the C library's start files carry no control-flow marking here: hardening-check's test of it left out, the program's objects checked instead"
    skip_cf=(--nocfprotection)
    unmarked=()
    while IFS= read -r -d '' object; do
      readelf -n "$object" | grep -q 'x86 feature: IBT, SHSTK' || unmarked+=("${object##*/}")
    done < <(find "$MARGINO_BUILD_DIR/CMakeFiles/margino_core.dir" \
      "$MARGINO_BUILD_DIR/CMakeFiles/margino.dir" \
      "$MARGINO_BUILD_DIR/CMakeFiles/margino_picture.dir" -name '*.o' -print0 2>/dev/null)
    [ ${#unmarked[@]} = 0 ] || fail "objects without control-flow marking: ${unmarked[*]}"
  fi
fi
if [ "$build_type" != Debug ] && [ -x "$bin" ]; then
  if command -v hardening-check >/dev/null; then
    hardening-check "${skip_cf[@]}" "$bin" >"$work/hardening.log" 2>&1 ||
      fail "hardening-check: $(cat "$work/hardening.log")"
  else
    fail "hardening-check missing (devscripts): the binary's hardening is not checked"
  fi
fi
# The drawing module is hardened alike, and the program itself loads neither
# libansilove nor its image library at start-up: only /P loads the module.
packed=$root/usr/lib/margino/modules/picture.so
if command -v readelf >/dev/null && [ -f "$packed" ]; then
  readelf -lW "$packed" | grep -q GNU_RELRO || fail "the module has no RELRO segment"
  readelf -d "$packed" | grep -Eq 'BIND_NOW|FLAGS.* NOW' || fail "the module binds lazily"
  readelf -d "$packed" | grep -q 'NEEDED.*libansilove' || fail "the module does not link libansilove"
  ! readelf -d "$bin" | grep -Eq 'NEEDED.*(libansilove|libgd)' || fail "the program loads libansilove at start-up"
  if command -v hardening-check >/dev/null && [ "$build_type" != Debug ]; then
    hardening-check "${skip_cf[@]}" "$packed" >"$work/hardening.log" 2>&1 ||
      fail "hardening-check of the module: $(cat "$work/hardening.log")"
  fi
fi

# --- lintian: no tag down to its informational ones; the one override is
# for the German word "Programm".
if command -v lintian >/dev/null; then
  # (lintian warns on stderr when run as root; the tags go to stdout.)
  tags=$(lintian --display-level '>=info' "$deb" 2>/dev/null)
  bad=$(grep -E '^[EWIPX]: ' <<<"$tags")
  if [ "$build_type" = Debug ]; then
    bad=$(grep -v 'hardening-no-fortify-functions' <<<"$bad")
  fi
  [ -z "$bad" ] || fail "lintian says:
$bad"
  [ "$(grep -vc '^#' "$MARGINO_SOURCE_DIR/packaging/lintian-overrides")" = 1 ] ||
    fail "the lintian overrides hold more than the one for \"Programm\""
else
  echo "lintian missing: the package is not linted"
fi

# --- A packager's own fortify level stands: configured with
# -D_FORTIFY_SOURCE=3, the program is built with that level and no other.
if [ "$build_type" != Debug ]; then
  fortify=$work/fortify
  if "$cmake" -S "$MARGINO_SOURCE_DIR" -B "$fortify" -DMARGINO_TESTS=OFF \
    -DCMAKE_BUILD_TYPE="$build_type" -DCMAKE_CXX_FLAGS=-D_FORTIFY_SOURCE=3 >"$work/fortify.log" 2>&1 &&
    "$cmake" --build "$fortify" --target margino -j 4 >>"$work/fortify.log" 2>&1; then
    used=$(grep -ho -- '-[DU]_FORTIFY_SOURCE[=0-9]*' "$fortify/CMakeFiles/margino_core.dir/flags.make" | sort -u)
    [ "$used" = "-D_FORTIFY_SOURCE=3" ] || fail "a packager's -D_FORTIFY_SOURCE=3 came with:" $used
  else
    fail "the build with -D_FORTIFY_SOURCE=3 failed: $(tail -n 20 "$work/fortify.log")"
  fi
fi

# --- Reproducible: a second build of the same sources in another
# directory, packed at another time, gives the same bytes.
second=$work/second
configure=(-DMARGINO_TESTS=OFF)
for var in CMAKE_GENERATOR CMAKE_BUILD_TYPE CMAKE_CXX_COMPILER CMAKE_C_COMPILER CMAKE_CXX_FLAGS \
  MARGINO_SANITIZE; do
  value=$(sed -n "s/^$var:[A-Z]*=//p" "$MARGINO_BUILD_DIR/CMakeCache.txt")
  [ "$var" = CMAKE_GENERATOR ] && configure+=(-G "$value") || configure+=("-D$var=$value")
done
# Packed at another time: the clock has moved past the first packing's second.
while [ "$(date +%s)" -le "$packed_at" ]; do sleep 0.1; done
if "$cmake" -S "$MARGINO_SOURCE_DIR" -B "$second" "${configure[@]}" >"$work/second.log" 2>&1 &&
  "$cmake" --build "$second" -j 4 >>"$work/second.log" 2>&1 &&
  "$cpack" --config "$second/CPackConfig.cmake" -G DEB -B "$second/package" >>"$work/second.log" 2>&1; then
  cmp "$deb" "$second/package/$(basename "$deb")" ||
    fail "a second build gives another package (diffoscope shows where)"
  # Configured without the presets: warnings are no errors there.
  flags=$second/CMakeFiles/margino_core.dir/flags.make
  [ ! -f "$flags" ] || ! grep -q -- -Werror "$flags" || fail "a plain build turns warnings into errors"
else
  fail "the second build failed: $(tail -n 20 "$work/second.log")"
fi

# --- Whatever the umask: the sources copied as a clone under umask 077
# makes them (files 0600, directories 0700), built and packed there under
# that umask with the first package's time stamp (the last commit's), give
# the same files with the same modes: the package's contents and control
# files are the first one's bytes (only the modes in the ar headers, which
# dpkg ignores, follow the umask; a debug build's binary names its source
# directory), and lintian finds nothing.
epoch=$(stat -c %Y "$root/usr/bin/margino")
if [ -d "$MARGINO_SOURCE_DIR/.git" ] && command -v git >/dev/null; then
  [ "$epoch" = "$(git -C "$MARGINO_SOURCE_DIR" log -1 --format=%ct)" ] ||
    fail "the package's time stamps are not the last commit's"
fi
clone=$work/clone
third=$work/umask077
(
  umask 077
  mkdir "$clone"
  cd "$MARGINO_SOURCE_DIR" || exit 1
  if [ -d .git ] && command -v git >/dev/null; then
    git ls-files -z --cached --others --exclude-standard | tar --null -T - --ignore-failed-read -cf -
  else
    tar --exclude=./build -cf - .
  fi | tar --no-same-permissions -xf - -C "$clone"
)
[ "$(stat -c %a "$clone/src")" = 700 ] || fail "the clone's directories are not 0700"
if (
  umask 077
  export SOURCE_DATE_EPOCH=$epoch
  "$cmake" -S "$clone" -B "$third" "${configure[@]}" && "$cmake" --build "$third" -j 4 &&
    "$cpack" --config "$third/CPackConfig.cmake" -G DEB -B "$third/package"
) >"$work/umask077.log" 2>&1; then
  other=$third/package/$(basename "$deb")
  listing() { dpkg-deb -c "$1" | awk '{print $1, $2, $NF}'; }
  [ "$(listing "$deb")" = "$(listing "$other")" ] ||
    fail "built under umask 077, the package holds other files or modes:
$(listing "$other")"
  # (A debug build names its source directory in the binary.)
  if [ "$build_type" != Debug ]; then
    cmp -s <(dpkg-deb --fsys-tarfile "$deb") <(dpkg-deb --fsys-tarfile "$other") ||
      fail "built under umask 077, the package's files differ"
    cmp -s <(dpkg-deb --ctrl-tarfile "$deb") <(dpkg-deb --ctrl-tarfile "$other") ||
      fail "built under umask 077, the package's control files differ"
  fi
  if command -v lintian >/dev/null; then
    bad=$(lintian --display-level '>=info' "$other" 2>/dev/null | grep -E '^[EWIPX]: ')
    [ "$build_type" = Debug ] && bad=$(grep -v 'hardening-no-fortify-functions' <<<"$bad")
    [ -z "$bad" ] || fail "lintian on the package built under umask 077 says:
$bad"
  fi
else
  fail "the build under umask 077 failed: $(tail -n 20 "$work/umask077.log")"
fi

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "installed and packaged: $(basename "$deb"), Depends: $depends"

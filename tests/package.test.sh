#!/usr/bin/env bash
# The install rule and the Debian package: `cmake --install` lays out
# bin/margino and the manual page under any prefix, and CPack's .deb carries
# exactly those two files under /usr with the project's metadata. The
# package is unpacked into a scratch root and its binary run there.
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

# --- The package.
"$cpack" --config "$MARGINO_BUILD_DIR/CPackConfig.cmake" -G DEB -B "$work/package" \
  >"$work/cpack.log" 2>&1 || { fail "cpack failed: $(cat "$work/cpack.log")"; exit 1; }
debs=("$work"/package/*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || { fail "cpack made no single .deb: ${debs[*]}"; exit 1; }
deb=${debs[0]}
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

# Exactly the binary and the manual page, owned by root, under usr/.
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $1, $2, $NF}' | sort)
expected=$(printf '%s\n' "-rwxr-xr-x root/root ./usr/bin/margino" \
  "-rw-r--r-- root/root ./usr/share/man/man1/margino.1.gz" | sort)
[ "$files" = "$expected" ] || fail "package contents:
$files
expected:
$expected"

root=$work/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"
[ -x "$root/usr/bin/margino" ] && help_runs "$root/usr/bin/margino"
[ -f "$root/usr/share/man/man1/margino.1.gz" ] && same_page "$root/usr/share/man/man1/margino.1.gz"
if command -v man >/dev/null && [ -f "$root/usr/share/man/man1/margino.1.gz" ]; then
  page=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$root/usr/share/man/man1/margino.1.gz" 2>&1)
  grep -q '^EXIT STATUS' <<<"$page" || fail "man -l does not render the packaged page"
fi

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "installed and packaged: $(basename "$deb"), Depends: $depends"

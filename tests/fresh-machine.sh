#!/usr/bin/env bash
# The README's two commands on a fresh minimal Debian, exactly as written:
# a minbase root made with debootstrap from this machine's own package
# source, a copy of the repository in it, and the commands run there first
# as root (no sudo installed), then as an ordinary user with sudo, each in
# a fresh copy. The root is removed afterwards.
#
#   tests/fresh-machine.sh        needs root, debootstrap and the package source
#
# Exit status 77: skipped (not root, no debootstrap, or the package source
# cannot be reached). The root lives in TMPDIR (default /var/tmp) and needs
# about 1.5 GB; its logs are shown when a step fails.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
started=$SECONDS

skip() { echo "fresh-machine: $*: skipped"; exit 77; }
[ "$(id -u)" = 0 ] || skip "needs root"
command -v debootstrap >/dev/null || skip "debootstrap missing"
command -v unshare >/dev/null || skip "unshare missing"

# The package source apt here is configured with: the entry for this
# release's own suite (not its updates or security suites).
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$codename" ] || skip "no VERSION_CODENAME in /etc/os-release"
read -r mirror suite < <(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' \
  'Identifier: Packages' | awk -v s="$codename" '$2 == s { print; exit }') || true
[ -n "${mirror:-}" ] || skip "apt has no source for $codename"
probe=$(mktemp)
if ! timeout 30 /usr/lib/apt/apt-helper download-file "${mirror}dists/$suite/InRelease" \
  "$probe" >/dev/null 2>&1; then
  rm -f "$probe"
  skip "the package source cannot be reached"
fi
rm -f "$probe"

# The README's two commands: the single lines of its first two sh blocks.
mapfile -t commands < <(awk '/^```sh$/ { getline; print; if (++n == 2) exit }' "$repo/README.md")
[ ${#commands[@]} = 2 ] || { echo "FAIL: README.md has no two sh commands"; exit 1; }

root=$(mktemp -d "${TMPDIR:-/var/tmp}/margino-fresh.XXXXXX")
chmod 755 "$root"  # it becomes the user's /
logs=$root.logs
mkdir "$logs"
# Every mount lives in a private mount namespace that ends with its run, so
# nothing is mounted below the root when it is removed; refuse if something is.
cleanup() {
  if grep -qF " $root/" /proc/self/mountinfo; then
    echo "fresh-machine: something is still mounted below $root; left in place"
  else
    rm -rf "$root"
  fi
  rm -rf "$logs"
}
trap cleanup EXIT

step() {  # name, command...: runs the command, its output in the step's log
  local name=$1 t0=$SECONDS
  shift
  if "$@" >"$logs/$name.log" 2>&1 </dev/null; then
    echo "fresh-machine: $name ($((SECONDS - t0)) s)"
  else
    echo "FAIL: $name ($((SECONDS - t0)) s), last lines of its log:"
    tail -n 60 "$logs/$name.log"
    exit 1
  fi
}

tests_summary() {  # step: ctest's verdict and what it skipped
  grep -E 'tests passed|^\s+[0-9]+ - .*\((Skipped|Not Run)\)' "$logs/$1.log" | sed 's/^/    /' || true
}

# Runs a command line in the root as `user` (root or tester), with the
# environment of a fresh login and no terminal: its own proc, a new
# pseudo-terminal instance (for the terminal tests), a tmpfs for /dev/shm.
in_root() {
  local user=$1 line=$2 home=/root
  [ "$user" = root ] || home=/home/$user
  unshare --mount --pid --fork --propagation private bash -euc '
    root=$1 user=$2 home=$3 line=$4
    mount -t proc proc "$root/proc"
    mount -t devpts -o newinstance,ptmxmode=0666,mode=620 devpts "$root/dev/pts"
    mount --bind "$root/dev/pts/ptmx" "$root/dev/ptmx"
    mount -t tmpfs tmpfs "$root/dev/shm"
    exec chroot --userspec="$user:$user" "$root" env -i HOME="$home" USER="$user" \
      LOGNAME="$user" SHELL=/bin/bash PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      bash -c "cd \"\$HOME/margino\" && $line"' _ "$root" "$user" "$home" "$line"
}

copy_repo() {  # destination inside the root: the working tree without builds
  mkdir -p "$root$1"
  if git -C "$repo" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$repo" && git ls-files -z -co --exclude-standard | tar --null -T - -cf -) |
      tar -C "$root$1" -xf -
  else
    tar -C "$repo" --exclude=./build -cf - . | tar -C "$root$1" -xf -
  fi
}

step debootstrap debootstrap --variant=minbase "$suite" "$root" "$mirror"
echo "127.0.0.1 localhost $(hostname)" >"$root/etc/hosts"

# As root, where sudo does not exist.
copy_repo /root/margino
step "root: first command" in_root root "${commands[0]}"
step "root: second command" in_root root "${commands[1]}"
tests_summary "root: second command"

# As a user allowed to use sudo.
step "user: sudo and the user" in_root root \
  'apt-get install -y --no-install-recommends sudo && useradd -m tester &&
   echo "tester ALL=(ALL) NOPASSWD: ALL" >/etc/sudoers.d/tester'
copy_repo /home/tester/margino
chroot "$root" chown -R tester:tester /home/tester/margino
step "user: first command" in_root tester "${commands[0]}"
step "user: second command" in_root tester "${commands[1]}"
tests_summary "user: second command"

echo "fresh-machine: the README's commands work as root and with sudo ($((SECONDS - started)) s)"

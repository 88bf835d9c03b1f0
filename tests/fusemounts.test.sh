#!/usr/bin/env bash
# Exports onto the file systems of a USB stick, for real, through FUSE: FAT
# (fusefat), which keeps no modes and fails every fchmod with ENOSYS, takes
# /W and /P whole; exFAT (exfat-fuse, on a loop device), which folds case,
# keeps the spelling of a file it holds when an export names it otherwise.
# Needs root, /dev/fuse and the tools (fusefat and mkfs.vfat from dosfstools;
# mount.exfat-fuse and mkfs.exfat from exfatprogs); a file system without
# them is skipped, and exit 77 (skipped) when neither can be mounted.
set -u
export LC_ALL=C

MARGINO=$(realpath "${MARGINO:?MARGINO must name the program}")
if [ "$(id -u)" -ne 0 ] || [ ! -c /dev/fuse ]; then
  echo "skipped: mounting through FUSE needs root and /dev/fuse"
  exit 77
fi

work=$(mktemp -d /tmp/margino-fuse-XXXXXX)
loop=""
cleanup() {
  cd /
  for m in "$work/fat" "$work/exfat"; do mountpoint -q "$m" && umount "$m"; done
  [ -n "$loop" ] && losetup -d "$loop"
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
mounted=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The archive and what a plain directory's exports of it are.
mkdir "$work/ref" "$work/fat" "$work/exfat"
cd "$work/ref" || exit 1
python3 - <<'EOF' || exit 1
import zipfile
with zipfile.ZipFile('A08.ZIP', 'w') as z:
    z.writestr('a.txt', 'member\r\n')
    z.comment = b'\x1b[1;33mKommentar\r\nzweite Zeile\r\n'
EOF
"$MARGINO" /W A08 </dev/null >/dev/null || fail "/W on a plain directory"
pictures=1
"$MARGINO" /P A08 </dev/null >/dev/null || pictures=0

# FAT: every export goes on without the mode it cannot keep, at a free name
# and over an older export.
if command -v fusefat >/dev/null && command -v mkfs.vfat >/dev/null; then
  truncate -s 16M "$work/fat.img" && mkfs.vfat "$work/fat.img" >/dev/null &&
    fusefat -o rw+ "$work/fat.img" "$work/fat" >/dev/null 2>&1
  if mountpoint -q "$work/fat"; then
    mounted=$((mounted + 1))
    cd "$work/fat" && cp "$work/ref/A08.ZIP" .
    for round in new older; do
      out=$("$MARGINO" /W A08 </dev/null) || fail "FAT, /W ($round): $(tail -n 1 <<<"$out")"
      cmp -s A08.ANS "$work/ref/A08.ANS" || fail "FAT, /W ($round): A08.ANS is not the comment"
      if [ "$pictures" = 1 ]; then
        out=$("$MARGINO" /P A08 </dev/null) || fail "FAT, /P ($round): $(tail -n 1 <<<"$out")"
        cmp -s A08.PNG "$work/ref/A08.PNG" || fail "FAT, /P ($round): A08.PNG is not the picture"
      fi
    done
    left=$(ls -A | grep -v -x -e A08.ZIP -e A08.ANS -e A08.PNG)
    [ -z "$left" ] || fail "FAT: left beside the exports: $left"
    cd "$work" && umount "$work/fat"
  else
    echo "FAT not mounted (fusefat failed): its checks skipped"
  fi
else
  echo "fusefat or mkfs.vfat missing: the FAT checks skipped"
fi

# exFAT: OUT5.ANS stays OUT5.ANS when the export names out5.ans, and the
# message names it so; a new file takes the spelling typed.
if command -v mount.exfat-fuse >/dev/null && command -v mkfs.exfat >/dev/null; then
  truncate -s 16M "$work/exfat.img" && mkfs.exfat "$work/exfat.img" >/dev/null 2>&1 &&
    loop=$(losetup -f --show "$work/exfat.img" 2>/dev/null) &&
    mount.exfat-fuse "$loop" "$work/exfat" >/dev/null 2>&1
  if mountpoint -q "$work/exfat"; then
    mounted=$((mounted + 1))
    cd "$work/exfat" && cp "$work/ref/A08.ZIP" . && echo alt >OUT5.ANS
    out=$("$MARGINO" /W A08 out5.ans </dev/null) ||
      fail "exFAT, /W A08 out5.ans: $(tail -n 1 <<<"$out")"
    grep -q "Schreibe Kommentar in Textfile OUT5.ANS!" <<<"$out" ||
      fail "exFAT: the message does not name OUT5.ANS: $(tail -n 1 <<<"$out")"
    out=$("$MARGINO" /W A08 new.ans </dev/null) ||
      fail "exFAT, /W A08 new.ans: $(tail -n 1 <<<"$out")"
    listed=$(ls -A | sort | tr '\n' ' ')
    [ "$listed" = "A08.ZIP OUT5.ANS new.ans " ] || fail "exFAT: the directory lists $listed"
    cmp -s OUT5.ANS "$work/ref/A08.ANS" || fail "exFAT: OUT5.ANS is not the comment"
    cd "$work" && umount "$work/exfat"
  else
    echo "exFAT not mounted (exfat-fuse or the loop device failed): its checks skipped"
  fi
else
  echo "mount.exfat-fuse or mkfs.exfat missing: the exFAT checks skipped"
fi

if [ "$mounted" = 0 ]; then
  echo "skipped: neither FAT nor exFAT could be mounted through FUSE"
  exit 77
fi
[ "$failures" = 0 ] || exit 1
echo "FUSE file systems: $mounted mounted, every check held"

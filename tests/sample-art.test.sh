#!/usr/bin/env bash
# The art sample and its golden cells are what samples/make-art.py makes:
# a change to the script that was not run, or a hand-edited sample, fails here.
set -u
: "${MARGINO_SOURCE_DIR:?}"
command -v python3 >/dev/null || { echo "python3 missing: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$MARGINO_SOURCE_DIR/samples/make-art.py" "$work" || exit 1
status=0
for f in samples/ART.ZIP tests/golden/art.cells; do
  cmp "$work/$f" "$MARGINO_SOURCE_DIR/$f" || { echo "FAIL: $f is not what samples/make-art.py makes"; status=1; }
done
exit $status

#!/bin/sh
# The cost of the image-input check (suite::CheckImageFile) against the image
# library's own read of a 256^3 .nii.gz, and of the suite's whole read (check
# and read) against the library's read; prints both ratios.
#
# Two files: the gzip file as the library writes it (the check confirms its
# length from the gzip trailer), and the same image with bytes after it inside
# the gzip stream (the trailer no longer matches and the check decompresses the
# whole stream: the worst case, given for information).
#
#   bench/imageinput.sh [build-dir]      (default: build)
set -e
build=${1:-build}
cmake --build "$build" --target ImageInputCost MakeFixture -j3 >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bin/MakeFixture" gyrified 256 "$work/wm.nii.gz" --seed 1 --oblique
{ gzip -dc "$work/wm.nii.gz"; printf 'trailing bytes'; } | gzip -6 >"$work/longer.nii.gz"

report() {
  "$build/bin/ImageInputCost" "$2" 7 | awk -v name="$1" -v target="$3" '{
    printf "%s\n", name
    printf "  check alone:       %.4f s\n", $2
    printf "  library read:      %.4f s\n", $4
    printf "  suite read:        %.4f s (check and read)\n", $6
    printf "  check / read:      %.3f%s\n", $2 / $4, target
    printf "  suite / library:   %.3f\n", $6 / $4 }'
}
report "256^3 .nii.gz as written" "$work/wm.nii.gz" " (target: at most 0.10)"
report "256^3 .nii.gz with bytes after the image (whole stream measured)" "$work/longer.nii.gz" ""

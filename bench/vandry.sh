#!/bin/sh
# Times Vandry (all four steps) against VandryBaseline, ITK's own filters doing
# comparable work (largest component, one 26-neighbour voting pass, compressed
# write), on the same 256^3 gyrified white-matter map, and prints the ratio.
#
#   bench/vandry.sh [build-dir]      (default: build)
set -e
build=${1:-build}
cmake --build "$build" --target Vandry VandryBaseline MakeFixture -j3 >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bin/MakeFixture" gyrified 256 "$work/wm.nii.gz" --seed 1

. "$(dirname "$0")/timing.sh"

# The two programs take turns, so that a change in the machine's load falls
# on both; the best of five runs of each counts.
vandry=""
baseline=""
for run in 1 2 3 4 5; do
  v=$(seconds "$build/bin/Vandry" "$work/wm.nii.gz" "$work/vandry.nii.gz")
  b=$(seconds "$build/bin/VandryBaseline" "$work/wm.nii.gz" "$work/baseline.nii.gz")
  vandry=$(least "$v" "$vandry")
  baseline=$(least "$b" "$baseline")
done
echo "$vandry $baseline" | awk '{
  printf "Vandry:         %.3f s\n", $1
  printf "VandryBaseline: %.3f s\n", $2
  printf "ratio:          %.2f (target: at most 1.5)\n", $1 / $2 }'

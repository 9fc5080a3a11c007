#!/bin/sh
# Times Tiskel against TiskelBaseline, one pipeline of the ITK filters Tiskel
# chains computing the same label map, on the same 256^3 tissue label map and
# its three masks (read from compressed NIfTI, final map written compressed),
# checks that both wrote the same file, and prints the ratio.
#
#   bench/tiskel.sh [build-dir]      (default: build)
set -e
build=${1:-build}
cmake --build "$build" --target Tiskel TiskelBaseline MakeFixture -j3 >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for shape in tissue tissue-absolutewm tissue-removegm tissue-exclusion; do
  "$build/bin/MakeFixture" $shape 256 "$work/$shape.nii.gz" --seed 1
done

. "$(dirname "$0")/timing.sh"

# The two programs take turns, so that a change in the machine's load falls
# on both; the best of five runs of each counts.
tiskel=""
baseline=""
for run in 1 2 3 4 5; do
  t=$(seconds "$build/bin/Tiskel" --AbsoluteWMMaskImage "$work/tissue-absolutewm.nii.gz" \
    --RemoveGMMaskImage "$work/tissue-removegm.nii.gz" --ExclusionMaskImage "$work/tissue-exclusion.nii.gz" \
    "$work/tissue.nii.gz" "$work/tiskel.nii.gz")
  b=$(seconds "$build/bin/TiskelBaseline" "$work/tissue.nii.gz" "$work/tissue-absolutewm.nii.gz" \
    "$work/tissue-removegm.nii.gz" "$work/tissue-exclusion.nii.gz" "$work/baseline.nii.gz")
  tiskel=$(least "$t" "$tiskel")
  baseline=$(least "$b" "$baseline")
done
if ! cmp -s "$work/tiskel.nii.gz" "$work/baseline.nii.gz"; then
  echo "tiskel.sh: Tiskel and TiskelBaseline wrote different label maps" >&2
  exit 1
fi
echo "$tiskel $baseline" | awk '{
  printf "Tiskel:         %.3f s\n", $1
  printf "TiskelBaseline: %.3f s\n", $2
  printf "ratio:          %.2f (target: at most 1.5)\n", $1 / $2 }'

#!/bin/sh
# Times Lurrel repairing a 256^3 white-matter map under a few thousand bad
# vertices of a 200k-vertex, 400k-triangle mesh (default options: voting,
# connectivity enforcement, compressed write) against LurrelBaseline, which
# only reads the map and writes it again with ITK, and prints the ratio.
#
#   bench/lurrel.sh [build-dir] [bad vertices]      (defaults: build, 3000)
set -e
build=${1:-build}
bad=${2:-3000}
cmake --build "$build" --target Lurrel LurrelBaseline LurrelBenchInputs MakeFixture -j3 >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bin/MakeFixture" gyrified 256 "$work/wm.nii.gz" --seed 1
"$build/bin/LurrelBenchInputs" "$work/wm.nii.gz" "$work/mesh.vtk" "$work/bad.txt" 200000 "$bad"

. "$(dirname "$0")/timing.sh"

# The two programs take turns, so that a change in the machine's load falls
# on both; the best of seven runs of each counts.
lurrel=""
baseline=""
for run in 1 2 3 4 5 6 7; do
  l=$(seconds "$build/bin/Lurrel" "$work/wm.nii.gz" "$work/mesh.vtk" "$work/bad.txt" "$work/lurrel.nii.gz")
  b=$(seconds "$build/bin/LurrelBaseline" "$work/wm.nii.gz" "$work/baseline.nii.gz")
  lurrel=$(least "$l" "$lurrel")
  baseline=$(least "$b" "$baseline")
done
test -f "$work/lurrel.nii.gz" || { echo "Lurrel wrote no output: nothing was repaired" >&2; exit 1; }
echo "$lurrel $baseline" | awk '{
  printf "Lurrel:         %.3f s\n", $1
  printf "LurrelBaseline: %.3f s\n", $2
  printf "ratio:          %.2f (target: at most 1.2)\n", $1 / $2 }'

#!/bin/sh
# The cost of writing outputs whole or not at all (a temporary name, the check
# of the closed file, the rename) on one large write: a 256^3 label map as
# compressed NIfTI and Ombrel's surface of it as legacy VTK, each written
# straight by the library's writer and through the suite's output routine,
# taking turns, best of 15, each into a new file; prints both times and the ratios.
#
#   bench/output.sh [build-dir]      (default: build)
set -e
build=${1:-build}
cmake --build "$build" --target OutputWriteCost MakeFixture Ombrel -j3 >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/timing.sh"
seconds "$build/bin/MakeFixture" gyrified 256 "$work/wm.nii.gz" --seed 1 >/dev/null
seconds "$build/bin/Ombrel" --computeSurface --connectivity 18 "$work/wm.nii.gz" "$work/genus0.nii.gz" \
  "$work/surface.vtk" >/dev/null
bytes=$(wc -c <"$work/surface.vtk")

"$build/bin/OutputWriteCost" "$work/genus0.nii.gz" "$work/surface.vtk" "$work" 15 | awk -v bytes="$bytes" '{
  printf "256^3 label map, compressed NIfTI\n"
  printf "  library writer:   %.4f s\n", $1
  printf "  suite routine:    %.4f s\n", $2
  printf "  suite / library:  %.3f (target: at most 1.02)\n", $2 / $1
  printf "surface, legacy VTK (%.1f MB)\n", bytes / 1e6
  printf "  library writer:   %.4f s\n", $3
  printf "  suite routine:    %.4f s\n", $4
  printf "  suite / library:  %.3f (target: at most 1.02)\n", $4 / $3 }'

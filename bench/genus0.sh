#!/bin/sh
# Times the genus-zero core against the libraries on the same 256^3 gyrified
# white-matter map, in one run of Genus0Baseline, and prints the ratios:
#  - the core's distance transform against ITK's single-threaded signed
#    Maurer distance map (target: at most 3);
#  - one whole genus0 run in each of the four modes (connectivity 6/18, cut
#    loops off/on) against vtkMarchingCubes at 0.5 plus the single-threaded
#    Maurer map (target: at most 5).
# Every time is the best of three runs.
#
#   bench/genus0.sh [build-dir]      (default: build)
set -e
build=${1:-build}
cmake --build "$build" --target Genus0Baseline MakeFixture -j3 >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bin/MakeFixture" gyrified 256 "$work/wm.nrrd" --seed 1
"$build/bin/Genus0Baseline" "$work/wm.nrrd" 3

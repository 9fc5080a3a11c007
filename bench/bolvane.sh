#!/bin/sh
# Times one Bolvane inflation pass against one iteration of
# vtkSmoothPolyDataFilter on the same 300k-vertex mesh and prints the ratio.
#
#   bench/bolvane.sh [build-dir]      (default: build)
set -e
build=${1:-build}
cmake --build "$build" --target BolvaneBaseline -j3 >/dev/null
"$build/bin/BolvaneBaseline" 600 500 3

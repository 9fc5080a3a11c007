#!/bin/sh
# Times the landmark solve of Zelvan's thin-plate spline against
# vtkThinPlateSplineTransform's own at 1024 particles, prints the ratio and
# the largest deviation between the two warps of a 40k-vertex mesh.
# The base class takes about half a minute per solve here.
#
#   bench/zelvan.sh [build-dir] [particles]      (default: build 1024)
set -e
build=${1:-build}
particles=${2:-1024}
cmake --build "$build" --target ZelvanBaseline -j3 >/dev/null
"$build/bin/ZelvanBaseline" "$particles" 2 5

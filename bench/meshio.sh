#!/bin/sh
# Times the FreeSurfer surface reader on a 300k-vertex surface and the scalar
# reader on a 150k-value file against reading the same bytes into memory and
# byte-swapping them, and prints the ratios.
#
#   bench/meshio.sh [build-dir]      (default: build)
set -e
build=${1:-build}
cmake --build "$build" --target FreeSurferReadBaseline -j3 >/dev/null
"$build/bin/FreeSurferReadBaseline" 300000 150000 7

#!/bin/sh
# Times Rindavo -m (mesh read, thickness map read and extended, sampled at
# every vertex, attribute file written) against RindavoBaseline, the same
# chain of ITK and VTK filters without Rindavo's own code, on a 256^3
# synthetic thickness map and a 300,002-vertex sphere lying in it, and prints
# the ratio. Both outputs are compared value by value first.
#
#   bench/rindavo.sh [build-dir]      (default: build)
set -e
build=${1:-build}
cmake --build "$build" --target Rindavo RindavoBaseline MakeFixture -j3 >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bin/MakeFixture" thickness 256 "$work/thickness.nrrd" --seed 1

# A latitude-longitude sphere of radius 84 around the map's centre: 500 rings
# of 600 vertices and the two poles, 600,000 triangles, legacy VTK 4.2 text.
awk 'BEGIN {
  rings = 500; columns = 600; r = 84; c = 127.5; pi = 3.14159265358979
  n = rings * columns + 2
  print "# vtk DataFile Version 4.2"; print "sphere"; print "ASCII"; print "DATASET POLYDATA"
  printf "POINTS %d float\n", n
  printf "%g %g %g\n", c, c, c + r
  for (i = 1; i <= rings; i++) {
    phi = pi * i / (rings + 1)
    for (j = 0; j < columns; j++) {
      theta = 2 * pi * j / columns
      printf "%g %g %g\n", c + r * sin(phi) * cos(theta), c + r * sin(phi) * sin(theta), c + r * cos(phi)
    }
  }
  printf "%g %g %g\n", c, c, c - r
  triangles = 2 * columns * rings
  printf "POLYGONS %d %d\n", triangles, 4 * triangles
  for (j = 0; j < columns; j++) printf "3 0 %d %d\n", 1 + j, 1 + (j + 1) % columns
  for (i = 0; i < rings - 1; i++)
    for (j = 0; j < columns; j++) {
      a = 1 + i * columns + j; b = 1 + i * columns + (j + 1) % columns
      printf "3 %d %d %d\n3 %d %d %d\n", a, a + columns, b, b, a + columns, b + columns
    }
  last = n - 1; base = 1 + (rings - 1) * columns
  for (j = 0; j < columns; j++) printf "3 %d %d %d\n", last, base + (j + 1) % columns, base + j
}' >"$work/sphere.vtk"

"$build/bin/Rindavo" -m "$work/sphere.vtk" "$work/thickness.nrrd" >/dev/null
"$build/bin/RindavoBaseline" "$work/sphere.vtk" "$work/thickness.nrrd" "$work/baseline.txt"
tail -n +4 "$work/thickness_attr.txt" | awk 'NR == FNR { v[FNR] = $1; next }
  { d = $1 - v[FNR]; if (d < 0) d = -d; if (d > worst) worst = d; n++ }
  END { printf "%d values, largest difference from the baseline: %g\n", n, worst }' - "$work/baseline.txt"

. "$(dirname "$0")/timing.sh"

# The two programs take turns, so that a change in the machine's load falls
# on both; the best of five runs of each counts.
rindavo=""
baseline=""
for run in 1 2 3 4 5; do
  r=$(seconds "$build/bin/Rindavo" -m "$work/sphere.vtk" "$work/thickness.nrrd")
  b=$(seconds "$build/bin/RindavoBaseline" "$work/sphere.vtk" "$work/thickness.nrrd" "$work/baseline.txt")
  rindavo=$(least "$r" "$rindavo")
  baseline=$(least "$b" "$baseline")
done
echo "$rindavo $baseline" | awk '{
  printf "Rindavo:         %.3f s\n", $1
  printf "RindavoBaseline: %.3f s\n", $2
  printf "ratio:           %.2f (target: at most 1.5)\n", $1 / $2 }'

#!/bin/sh
# Times the marginal cost of one Bolvane inflation pass against that of one
# vtkSmoothPolyDataFilter iteration on the same closed surface of about 300k
# vertices (Ombrel's surface of the largest component of the 216^3 gyrified
# white-matter map), and prints the ratio (target: at most 10).
#  - Bolvane runs with 2 and with 66 passes (--meanCurvature 0, so the target
#    is never met); a pass costs the difference of the two times over 64.
#  - BolvaneBaseline runs the filter with 1 and with 201 iterations
#    (convergence 0); an iteration costs the difference over 200.
# Reading, writing and set-up cancel out in the differences. The four runs
# take turns, so that a change in the machine's load falls on all of them;
# the best of five runs of each counts. Bolvane uses every core the process
# may run on: `taskset -c 0,1 bench/bolvane.sh` measures it on two.
#
#   bench/bolvane.sh [build-dir] [rounds]      (default: build 5)
set -e
build=${1:-build}
rounds=${2:-5}
cmake --build "$build" --target Bolvane BolvaneBaseline Ombrel MakeFixture -j3 >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bin/MakeFixture" gyrified 216 "$work/wm.nrrd" --seed 1
"$build/bin/Ombrel" --computeSurface --biggestComponent "$work/wm.nrrd" "$work/unused.nrrd" "$work/surface.vtk" \
  >/dev/null 2>&1
vertices=$(awk '/^POINTS/ { print $2; exit }' "$work/surface.vtk")

. "$(dirname "$0")/timing.sh"

few=2
many=66
b_few=""
b_many=""
v_few=""
v_many=""
round=0
while [ $round -lt "$rounds" ]; do
  round=$((round + 1))
  t=$(seconds "$build/bin/Bolvane" --meanCurvature 0 --maxIteration $few "$work/surface.vtk" "$work/out.vtk")
  b_few=$(least "$t" "$b_few")
  t=$(seconds "$build/bin/BolvaneBaseline" "$work/surface.vtk" 1)
  v_few=$(least "$t" "$v_few")
  t=$(seconds "$build/bin/Bolvane" --meanCurvature 0 --maxIteration $many "$work/surface.vtk" "$work/out.vtk")
  b_many=$(least "$t" "$b_many")
  t=$(seconds "$build/bin/BolvaneBaseline" "$work/surface.vtk" 201)
  v_many=$(least "$t" "$v_many")
done

echo "$vertices $b_few $b_many $v_few $v_many $few $many" | awk -v rounds="$rounds" '{
  pass = ($3 - $2) / ($7 - $6)
  iteration = ($5 - $4) / 200
  printf "surface: %d vertices; best of %d alternating runs\n", $1, rounds
  printf "Bolvane %d passes: %.3f s, %d passes: %.3f s\n", $6, $2, $7, $3
  printf "vtkSmoothPolyDataFilter 1 iteration: %.3f s, 201 iterations: %.3f s\n", $4, $5
  printf "Bolvane one pass:                      %.2f ms\n", pass * 1000
  printf "vtkSmoothPolyDataFilter one iteration: %.2f ms\n", iteration * 1000
  printf "ratio (pass / iteration):              %.2f (target: at most 10)\n", pass / iteration }'

#!/usr/bin/env bash
# The demo pipeline: a synthetic white-matter map put through the built tools.
#   bash scripts/demo.sh <build directory>
set -euo pipefail
build=${1:?usage: demo.sh <build directory>}
bin=$build/bin
here=$(cd "$(dirname "$0")/.." && pwd)
out=$here/demo-output
rm -rf "$out"
mkdir -p "$out"

step() { printf '\n== %s\n' "$*"; }
run() { printf '$ %s\n' "$*"; "$@"; }

step "1. A synthetic 128^3 white-matter map (folded ball with two handles, a cavity, an island and noise), oblique geometry"
run "$bin/MakeFixture" gyrified 128 "$out/wm.nii.gz" --oblique

step "2. Vandry: largest component, smoothing, connectivity enforcement, inside filling"
run "$bin/Vandry" "$out/wm.nii.gz" "$out/wm_clean.nii.gz"

if [ -x "$bin/Ombrel" ]; then
  step "3. Ombrel: make the cleaned map genus zero (patch holes, 18-connectivity) and extract its surface"
  run "$bin/Ombrel" --computeSurface --biggestComponent --connectivity 18 \
    "$out/wm_clean.nii.gz" "$out/wm_genus0.nii.gz" "$out/wm_surface.vtk"
fi

if [ -x "$bin/Bolvane" ] && [ -f "$out/wm_surface.vtk" ]; then
  step "4. Bolvane: inflate the surface; the check at pass 10 lists the vertices of curvature above 5 and ends the inflation"
  run "$bin/Bolvane" --curvature "$out/wm_curvature.txt" --maxIteration 60 --maxIterationsBeforeFixing 10 \
    "$out/wm_surface.vtk" "$out/wm_inflated.vtk"
fi

if [ -x "$bin/Lurrel" ] && [ -f "$out/wm_inflated_badVertices.txt" ]; then
  step "5. Lurrel: repair the genus-zero map under the bad vertices (their positions on Ombrel's surface) by voting"
  run "$bin/Lurrel" "$out/wm_genus0.nii.gz" "$out/wm_surface.vtk" "$out/wm_inflated_badVertices.txt" \
    "$out/wm_repaired.nii.gz" --saveCorrIm "$out/wm_correction.nii.gz"
fi

step "Outputs in $out"
ls -l "$out"

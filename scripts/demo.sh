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
  step "4. Bolvane: inflate the surface"
  run "$bin/Bolvane" --curvature "$out/wm_curvature.txt" --maxIteration 60 \
    "$out/wm_surface.vtk" "$out/wm_inflated.vtk"
fi

if [ -x "$bin/Rindavo" ] && [ -f "$out/wm_surface.vtk" ]; then
  step "5. Rindavo: cortical thickness at the vertices of Ombrel's surface"
  # A synthetic thickness map on the same grid: the three voxels around the
  # white matter hold 1.5 mm at the first slice growing to 3.5 mm at the last.
  run "$bin/MakeFixture" thickness 128 "$out/thickness.nrrd" --oblique
  # Ombrel writes its surface in RAS coordinates; the image library places
  # the thickness map in LPS. The sign vector -1 -1 1 turns a vertex's RAS
  # position into the LPS position the map is sampled at.
  run "$bin/Rindavo" -m "$out/wm_surface.vtk" "$out/thickness.nrrd" -signVector -1 -1 1 -saveSmooth
fi

step "Outputs in $out"
ls -l "$out"

#!/usr/bin/env bash
# The demo pipeline: a synthetic tissue segmentation put through the built tools.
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

step "1. A synthetic 128^3 tissue label map (folded white matter with two handles, a cavity, an island and noise, inside grey matter inside CSF, with enclosed pockets) and its three masks, oblique geometry"
run "$bin/MakeFixture" tissue 128 "$out/tissue.nii.gz" --oblique
run "$bin/MakeFixture" tissue-absolutewm 128 "$out/absoluteWM.nii.gz" --oblique
run "$bin/MakeFixture" tissue-removegm 128 "$out/removeGM.nii.gz" --oblique
run "$bin/MakeFixture" tissue-exclusion 128 "$out/exclusion.nii.gz" --oblique

step "2. Tiskel: white matter 1, grey matter 2, CSF 3 with the masks; the white-matter map on its own"
run "$bin/Tiskel" --AbsoluteWMMaskImage "$out/absoluteWM.nii.gz" --RemoveGMMaskImage "$out/removeGM.nii.gz" \
  --ExclusionMaskImage "$out/exclusion.nii.gz" --outputWM "$out/wm.nii.gz" \
  "$out/tissue.nii.gz" "$out/tissue_clean.nii.gz"

step "3. Vandry: Tiskel's white-matter map: largest component, smoothing, connectivity enforcement, inside filling"
run "$bin/Vandry" "$out/wm.nii.gz" "$out/wm_clean.nii.gz"

if [ -x "$bin/Ombrel" ]; then
  step "4. Ombrel: make the cleaned map genus zero (patch holes, 18-connectivity) and extract its surface"
  run "$bin/Ombrel" --computeSurface --biggestComponent --connectivity 18 \
    "$out/wm_clean.nii.gz" "$out/wm_genus0.nii.gz" "$out/wm_surface.vtk"
fi

if [ -x "$bin/Bolvane" ] && [ -f "$out/wm_surface.vtk" ]; then
  step "5. Bolvane: inflate the surface"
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

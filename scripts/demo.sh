#!/usr/bin/env bash
# The demo pipeline: a synthetic tissue segmentation put through the built tools.
#   bash scripts/demo.sh <build directory>
set -euo pipefail
build=${1:?usage: demo.sh <build directory>}
bin=$build/bin
here=$(cd "$(dirname "$0")/.." && pwd)

# Every program the demo runs is listed in scripts/demo-programs.txt, the list
# the build's demo-programs target builds; all of them must be there.
mapfile -t programs < <(grep -v -e '^#' -e '^$' "$here/scripts/demo-programs.txt")
missing=()
for program in "${programs[@]}"; do
  [ -x "$bin/$program" ] || missing+=("$program")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "demo.sh: not built in $bin: ${missing[*]} (cmake --build $build --target demo-programs)" >&2
  exit 1
fi

out=$here/demo-output
rm -rf "$out"
mkdir -p "$out"

step() { printf '\n== %s\n' "$*"; }
run() {
  case "$1" in
    "$bin"/*)
      local program=${1#"$bin"/}
      printf '%s\n' "${programs[@]}" | grep -qx -- "$program" ||
        { echo "demo.sh: $program is not listed in scripts/demo-programs.txt" >&2; exit 1; }
      ;;
  esac
  printf '$ %s\n' "$*"
  "$@"
}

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

step "4. Ombrel: make the cleaned map genus zero (patch holes, 18-connectivity) and extract its surface"
run "$bin/Ombrel" --computeSurface --biggestComponent --connectivity 18 \
  "$out/wm_clean.nii.gz" "$out/wm_genus0.nii.gz" "$out/wm_surface.vtk"

step "5. Bolvane: inflate the surface; the check after 10 passes (the last is Iteration 9) lists the vertices of curvature above 5 and ends the inflation"
run "$bin/Bolvane" --curvature "$out/wm_curvature.txt" --maxIteration 60 --maxIterationsBeforeFixing 10 \
  "$out/wm_surface.vtk" "$out/wm_inflated.vtk"

step "6. Lurrel: repair the genus-zero map under the bad vertices (their positions on Ombrel's surface) by voting"
# Bolvane writes the list only when its check finds a vertex above the limit.
if [ -f "$out/wm_inflated_badVertices.txt" ]; then
  run "$bin/Lurrel" "$out/wm_genus0.nii.gz" "$out/wm_surface.vtk" "$out/wm_inflated_badVertices.txt" \
    "$out/wm_repaired.nii.gz" --saveCorrIm "$out/wm_correction.nii.gz"
else
  echo "(skipped: Bolvane wrote no bad-vertex list, so there is nothing to repair)"
fi

step "7. Rindavo: cortical thickness at the vertices of Ombrel's surface"
# A synthetic thickness map on the same grid: the three voxels around the
# white matter the surface was made of hold 1.5 mm at the first slice
# growing to 3.5 mm at the last.
run "$bin/MakeFixture" thickness 128 "$out/thickness.nrrd" --whiteMatter "$out/wm_genus0.nii.gz"
# Ombrel writes its surface in RAS coordinates; the image library places
# the thickness map in LPS. The sign vector -1 -1 1 turns a vertex's RAS
# position into the LPS position the map is sampled at.
run "$bin/Rindavo" -m "$out/wm_surface.vtk" "$out/thickness.nrrd" -signVector -1 -1 1 -saveSmooth

study=$out/study
mkdir -p "$study"
step "8. A small shape study: a template surface, three smoothly deformed subjects, 48 labelled patches"
run "$bin/MakeShapeStudy" "$study" 3 48

step "9. Quoddin: the four shapes, with their patch labels, as distance maps and attribute volumes on one grid, and the particle optimiser's parameter file"
{
  printf 'NUMBER_OF_SHAPES = 4\nNUMBER_OF_ATTRIBUTES = 1\nTEMPLATE_INDEX = 0\nWEIGHTS = 1\n'
  for shape in template subject1 subject2 subject3; do
    printf '%s %s\n' "$study/$shape.vtk" "$study/labels.txt"
  done
} >"$study/shapes.txt"
mkdir -p "$study/volumes"
run "$bin/Quoddin" --parameterFileName "$study/shapes.txt" --outputDirectory "$study/volumes" \
  --voxelSize 0.5 --outputBinaryBool >"$study/quoddin.log"
grep -v -e '^Image written: ' -e '^Spacing: ' -e '^Origin: ' -e '^Extent: ' "$study/quoddin.log"
printf '(%s volumes written to %s; every line in %s)\n' \
  "$(grep -c '^Image written: ' "$study/quoddin.log")" "$study/volumes" "$study/quoddin.log"

step "10. Dotwell: one particle per patch on every shape (the vertex nearest to the patch's mean), then the particle files"
for shape in template subject1 subject2 subject3; do
  run "$bin/Dotwell" "$study/$shape.vtk" "$study/${shape}_particles.txt" -meanVertex "$study/labels.txt"
  run "$bin/Dotwell" "$study/$shape.vtk" "$study/$shape.lpts" -savePoints "$study/${shape}_particles.txt"
done

step "11. Zelvan: warp the template onto every subject through the particles, project it onto the subject's surface"
run "$bin/Zelvan" --parameterFileName results.txt --workingDirectory "$study" \
  --projectToSurface --saveTPSFiles >"$study/zelvan.log"
# One line per nearer triangle found (a vertex may find several): counted, not shown.
grep -v ' vertex found closer projection onto a polygon ' "$study/zelvan.log"
printf '(%s lines, one per nearer triangle found for a vertex, not shown; every line in %s)\n' \
  "$(grep -c ' vertex found closer projection onto a polygon ' "$study/zelvan.log")" "$study/zelvan.log"

step "Outputs in $out"
ls -l "$out"

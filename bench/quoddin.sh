#!/bin/sh
# Quoddin against the library filters it replaces or chains, on the
# marching-cubes surfaces of two gyrified 256^3 white-matter maps (about 330k
# vertices each) at voxel size 1, and prints the ratios (target: at most 2):
#  - scan conversion: vtkAttributedPolyDataToImage's scan against VTK's
#    vtkPolyDataToImageStencil on the same mesh and grid, and each followed
#    by its binary volume (vtkImageStencil for VTK), in one process, taking
#    turns, best of five; both must mark the same voxels;
#  - the whole run on a two-shape study with one attribute per shape
#    (Quoddin --outputBinaryBool) against QuoddinBaseline study, which reads
#    the same files and runs the library filters a run chains (polydata
#    stencil and image stencil, Danielsson Voronoi map, signed Danielsson
#    map, uncompressed MetaImage writes); taking turns, best of three.
#
#   bench/quoddin.sh [build-dir]      (default: build)
set -e
build=${1:-build}
cmake --build "$build" --target Quoddin QuoddinBaseline -j3 >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bin/QuoddinBaseline" surface 256 1 0 "$work/a.vtk" "$work/a.txt" >/dev/null
"$build/bin/QuoddinBaseline" surface 256 2 3.5 "$work/b.vtk" "$work/b.txt" >/dev/null
cat >"$work/study.txt" <<END
NUMBER_OF_SHAPES = 2
NUMBER_OF_ATTRIBUTES = 1
TEMPLATE_INDEX = 0
WEIGHTS = 1
$work/a.vtk $work/a.txt
$work/b.vtk $work/b.txt
END
mkdir "$work/quoddin" "$work/baseline"

"$build/bin/QuoddinBaseline" scan "$work/a.vtk" 5 | grep -v -e '^Spacing' -e '^Origin' -e '^Extent' >"$work/scan.txt"

. "$(dirname "$0")/timing.sh"

quoddin=""
baseline=""
for run in 1 2 3; do
  q=$(seconds "$build/bin/Quoddin" --parameterFileName "$work/study.txt" --outputBinaryBool --outputDirectory "$work/quoddin")
  b=$(seconds "$build/bin/QuoddinBaseline" study "$work/baseline" "$work/a.vtk" "$work/a.txt" "$work/b.vtk" "$work/b.txt")
  quoddin=$(least "$q" "$quoddin")
  baseline=$(least "$b" "$baseline")
done

awk -v quoddin="$quoddin" -v baseline="$baseline" '
  /^inside/ { differences = $4 }
  /^vertices/ { printf "mesh: %d vertices, grid %d x %d x %d at voxel size 1\n\n", $2, $4, $5, $6 }
  /^scan/ { scan = $2; stencil = $3 }
  /^binary/ { binary = $2; library = $3 }
  END {
    printf "scan conversion (best of 5)\n"
    printf "  vtkAttributedPolyDataToImage scan:           %8.3f s\n", scan
    printf "  vtkPolyDataToImageStencil:                   %8.3f s\n", stencil
    printf "  ratio:                                       %8.2f (target: at most 2)\n", scan / stencil
    printf "  with the binary volume:                      %8.3f s\n", binary
    printf "  with vtkImageStencil:                        %8.3f s\n", library
    printf "  ratio:                                       %8.2f\n", binary / library
    printf "  voxels marked differently:                   %8d\n\n", differences
    printf "two-shape study, one attribute each (best of 3)\n"
    printf "  Quoddin --outputBinaryBool:                  %8.3f s\n", quoddin
    printf "  QuoddinBaseline study (library filters):     %8.3f s\n", baseline
    printf "  ratio:                                       %8.2f (target: at most 2)\n", quoddin / baseline
  }' "$work/scan.txt"

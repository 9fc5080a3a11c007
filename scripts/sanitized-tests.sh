#!/usr/bin/env bash
# Builds the genus-zero core, the hand-written file readers (the input-image
# check among them), the output-file routine, Zelvan's spline solve, Quoddin's
# scan conversion and study files, and their tests, and Rindavo with its
# end-to-end tests, with
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs them on the small
# fixtures.
#   bash scripts/sanitized-tests.sh <build directory> [jobs]
set -euo pipefail
build=${1:?usage: sanitized-tests.sh <build directory> [jobs]}
jobs=${2:-2}
here=$(cd "$(dirname "$0")/.." && pwd)

targets=(Genus0SetupTests Genus0SurfaceTests Genus0TopologyTests
         MeshTextTests IOCommonAttributeTextTests IOCommonFreeSurferTests IOCommonMeshIOTests
         IOCommonLegacyPolyDataTests IOCommonOutputFileTests IOCommonFileIdentityTests ImageFileInputTests
         ZelvanSplineTests QuoddinUnitTests
         RindavoProgramTests)

echo "== Sanitized build of ${targets[*]} in $build"
# -O1 with line tables only: the instrumented library templates compile in
# about a third of the time of -O2 -g, and reports still name file and line.
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUITE_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  >"$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

echo "== Running the sanitized tests"
cd "$build"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$here/scripts/lsan-itk.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$here/scripts/ubsan-itk.supp
ctest -j "$jobs" --output-on-failure --timeout 900 \
  -R '^(Genus0|MeshText|IOCommon|ImageFileInput|ImageDataCompleteness|FastThinPlateSpline|Quoddin|Rindavo)' \
  -E '_NOT_BUILT$|QuoddinProgram'

#!/usr/bin/env bash
# Sets everything up on a Debian 12 machine (as root) and then runs either
# the demo pipeline or the whole test suite.
#
#   bash scripts/quickstart.sh demo   # install, build the demo's programs, run the demo
#   bash scripts/quickstart.sh test   # install, build, run every test
set -euo pipefail

mode=${1:-}
case "$mode" in
  demo|test) ;;
  *) echo "usage: $0 demo|test" >&2; exit 2 ;;
esac

here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
jobs=$(nproc 2>/dev/null || echo 2)

packages=(build-essential cmake ccache libinsighttoolkit5-dev libvtk9-dev
          libtclap-dev libtinyxml2-dev libgtest-dev)
bash "$here/scripts/install-packages.sh" "${packages[@]}"

echo "== Configuring (Release) in $build"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release >"$build.configure.log" 2>&1 ||
  { cat "$build.configure.log"; exit 1; }
if [ "$mode" = demo ]; then
  # Only the programs and fixture makers the demo runs (scripts/demo-programs.txt).
  echo "== Building the demo's programs with $jobs jobs"
  cmake --build "$build" -j "$jobs" --target demo-programs
  exec bash "$here/scripts/demo.sh" "$build"
fi

echo "== Building with $jobs jobs"
cmake --build "$build" -j "$jobs"

echo "== Running the test suite"
cd "$build"
ctest -j "$jobs" --output-on-failure --timeout 900

echo "== Fuzzing the hand-written file readers (their committed inputs, then a fixed number from a fixed seed)"
bash "$here/scripts/fuzz.sh" ci "$build-fuzz"

bash "$here/scripts/sanitized-tests.sh" "$build-asan" "$jobs"

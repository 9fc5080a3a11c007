#!/usr/bin/env bash
# Builds the libFuzzer targets of the file readers with clang (fuzzer,
# AddressSanitizer, UndefinedBehaviorSanitizer) and runs each for a while,
# starting from the seeds in Testing/Fuzz/corpus/<target>/. Exits non-zero
# when a target crashes, trips a sanitizer, hangs, runs out of memory or
# breaks its reader's result contract. Installs clang and the fuzzer runtime
# (as root, with apt-get) when they are missing.
#
#   bash scripts/fuzz.sh                  # 5 seconds a target (CI)
#   bash scripts/fuzz.sh 600              # ten minutes a target
#   bash scripts/fuzz.sh 600 /tmp/fuzz    # and a build directory of your own
#
# What a run finds stays in the build directory: <build>/fuzz-corpus/<target>/
# (grows from run to run) and, on a failure, the input that broke the reader
# in <build>/fuzz-artifacts/; replay it with <build>/fuzz/<target> <input>.
set -euo pipefail

seconds=${1:-5}
here=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-$here/build-fuzz}
jobs=$(nproc 2>/dev/null || echo 2)
jobs=$((jobs > 3 ? 3 : jobs))

# libFuzzer takes a total time of 0 as "no limit".
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || ((10#$seconds == 0)); then
  echo "usage: $0 [seconds-per-target (a positive integer, default 5)] [build dir]" >&2
  exit 2
fi
seconds=$((10#$seconds))

targets=(FuzzAttributeText FuzzMeshTextVTK FuzzMeshTextMetaIO FuzzImageHeader FuzzFSSurface FuzzFSScalars
         FuzzLegacyVTK FuzzMetaIOMesh)

# clang 14 is Debian 12's clang; libclang-rt-14-dev holds its fuzzer runtime.
# The rest is what configuring the suite needs.
packages=(cmake clang libclang-rt-14-dev libinsighttoolkit5-dev libvtk9-dev libtclap-dev libtinyxml2-dev)
bash "$here/scripts/install-packages.sh" "${packages[@]}"

echo "== Configuring the fuzzing build (clang) in $build"
mkdir -p "$build"
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSUITE_FUZZ=ON -DSUITE_BUILD_TESTING=OFF >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log"; exit 1; }
echo "== Building ${targets[*]}"
cmake --build "$build" -j "$jobs" --target "${targets[@]}" >"$build/build.log" 2>&1 ||
  { cat "$build/build.log"; exit 1; }

failed=()
for target in "${targets[@]}"; do
  corpus=$build/fuzz-corpus/$target
  artifacts=$build/fuzz-artifacts
  log=$build/fuzz-$target.log
  mkdir -p "$corpus" "$artifacts"
  echo "== $target: ${seconds}s"
  # New inputs go to the first corpus directory only, so the committed seeds
  # stay as they are.
  if "$build/fuzz/$target" "$corpus" "$here/Testing/Fuzz/corpus/$target" \
      -dict="$here/Testing/Fuzz/$target.dict" \
      -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
      -artifact_prefix="$artifacts/$target-" -print_final_stats=1 </dev/null >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "   ${runs:-?} inputs, no fault"
  else
    failed+=("$target")
    echo "!! $target failed; the end of $log:"
    tail -n 40 "$log"
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "== Fuzzing found faults in: ${failed[*]} (inputs in $build/fuzz-artifacts/)" >&2
  exit 1
fi
echo "== Fuzzing: no fault in ${#targets[@]} targets (${seconds}s each)"

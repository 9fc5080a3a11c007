#!/usr/bin/env bash
# Builds the libFuzzer targets of the file readers with clang (fuzzer,
# AddressSanitizer, UndefinedBehaviorSanitizer) and runs them, two at a time.
# Exits non-zero when a target crashes, trips a sanitizer, leaks, hangs, runs
# out of memory or breaks its reader's result contract. Installs clang and the
# fuzzer runtime (as root, with apt-get) when they are missing.
#
#   bash scripts/fuzz.sh ci [build dir]
#       What the test command runs, the same for the same code: each target
#       replays its committed inputs (Testing/Fuzz/corpus/<target>/, seeds
#       and regression inputs), then runs a fixed number of inputs made from
#       them with a fixed random seed. Nothing of an earlier run is reused;
#       the logs, and an input that failed, are left in <build>/fuzz-ci/.
#       About a minute on two cores. (`bash scripts/fuzz.sh` is the same.)
#   bash scripts/fuzz.sh explore <seconds> [build dir]
#       Looking for new faults: <seconds> a target, random seeds. The corpus
#       grows in <build>/fuzz-corpus/<target>/ and is reused next time. The
#       targets' logs and every input that broke a reader are kept in a new
#       folder <build>/fuzz-finds/<date>-<time>/, named at the end.
#       (`bash scripts/fuzz.sh <seconds> [build dir]` is the same.)
#
# The build directory defaults to build-fuzz/ in the source tree. On a fault
# the script prints the input's path and the head of the report; replay the
# input with <build>/fuzz/<target> <input>. Add it to the target's committed
# corpus, under a name that says what it is, once the reader is mended.
set -euo pipefail

usage() {
  echo "usage: $0 ci [build dir]" >&2
  echo "       $0 explore <seconds-per-target (a positive integer)> [build dir]" >&2
  exit 2
}

here=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-ci}
case "$mode" in
  ci)
    (($# <= 2)) || usage
    build=${2:-$here/build-fuzz} ;;
  explore)
    (($# >= 2 && $# <= 3)) || usage
    seconds=$2
    build=${3:-$here/build-fuzz} ;;
  *)
    (($# <= 2)) || usage
    mode=explore
    seconds=$1
    build=${2:-$here/build-fuzz} ;;
esac
if [ "$mode" = explore ]; then
  # libFuzzer takes a total time of 0 as "no limit".
  if ! [[ "$seconds" =~ ^[0-9]+$ ]] || ((10#$seconds == 0)); then
    usage
  fi
  seconds=$((10#$seconds))
fi
mkdir -p "$build"
build=$(cd "$build" && pwd)

jobs=$(nproc 2>/dev/null || echo 2)
jobs=$((jobs > 3 ? 3 : jobs))
# Targets fuzzed at once.
parallel=2

targets=(FuzzAttributeText FuzzMeshTextVTK FuzzMeshTextMetaIO FuzzImageHeader FuzzFSSurface FuzzFSScalars
         FuzzLegacyVTK FuzzMetaIOMesh)
# Inputs each target runs in the CI mode after its committed ones: about 15 s
# each (the targets differ in speed twentyfold), so that the eight take
# about a minute two at a time.
declare -A ciRuns=(
  [FuzzAttributeText]=700000 [FuzzMeshTextVTK]=100000 [FuzzMeshTextMetaIO]=85000 [FuzzImageHeader]=30000
  [FuzzFSSurface]=30000 [FuzzFSScalars]=75000 [FuzzLegacyVTK]=420000 [FuzzMetaIOMesh]=550000)
# The limits of every run: an input that takes more than 10 s, or a process
# above 2 GiB (or one allocation of that size), is a fault.
limits=(-rss_limit_mb=2048 -timeout=10)

# clang 14 is Debian 12's clang; libclang-rt-14-dev holds its fuzzer runtime.
# The rest is what configuring the suite needs.
packages=(cmake clang libclang-rt-14-dev libinsighttoolkit5-dev libvtk9-dev libtclap-dev libtinyxml2-dev)
bash "$here/scripts/install-packages.sh" "${packages[@]}"

echo "== Configuring the fuzzing build (clang) in $build"
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSUITE_FUZZ=ON -DSUITE_BUILD_TESTING=OFF >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log"; exit 1; }
echo "== Building ${targets[*]}"
cmake --build "$build" -j "$jobs" --target "${targets[@]}" >"$build/build.log" 2>&1 ||
  { cat "$build/build.log"; exit 1; }

if [ "$mode" = ci ]; then
  out=$build/fuzz-ci
  rm -rf "$out"
else
  out=$build/fuzz-finds/$(date +%Y%m%d-%H%M%S)
fi
mkdir -p "$out"

# The lines of a failed run's log around the first report (sanitizer,
# libFuzzer, or the target's own message just before it), not libFuzzer's
# progress lines before them.
report_head() {
  awk '!first && /^#[0-9]+\t|^INFO:|^\tNEW_FUNC/ { progress = NR }
       !first && (/^==[0-9]+== ?ERROR/ || /runtime error:/ || /^ALARM:/ || /^INFO: a leak has been found/) { first = NR }
       { line[NR] = $0 }
       END {
         if (first) { start = first - 10; if (start <= progress) start = progress + 1; stop = first + 30 }
         else { start = NR - 40; stop = NR }
         for (i = (start < 1 ? 1 : start); i <= stop && i <= NR; i++) print "   | " line[i]
       }' "$1"
}

# Writes <out>/<target>.result (what to print) and <out>/<target>.failed
# (when it failed).
fail() {
  local target=$1 log=$2 what=$3 status=$4 input
  {
    echo "!! $target: $what (exit status $status); the log is $log"
    input=$(sed -n 's/.*Test unit written to //p' "$log" | tail -n 1)
    if [ -z "$input" ] && ((status > 128)); then
      echo "   The fuzzer was killed by signal $((status - 128)) from outside (the system short of memory?)" \
        "before it reported anything: no input is known to be at fault."
    fi
    if [ -n "$input" ] && [ -f "$input" ]; then
      echo "   the input: $input (replay: $build/fuzz/$target $input)"
      if [ "$mode" = ci ]; then
        # The same bytes among the committed inputs (the artifact is named by
        # their SHA-1).
        local sha=${input##*-} f
        for f in "$here/Testing/Fuzz/corpus/$target"/*; do
          if [ "$(sha1sum <"$f" | cut -d' ' -f1)" = "$sha" ]; then
            echo "   the committed input $f"
          fi
        done
        # A clone that CI removes takes the file with it: the bytes stay in
        # the CI log.
        if (($(stat -c %s "$input") == 0)); then
          echo "   (the input is empty)"
        elif (($(stat -c %s "$input") <= 4096)); then
          echo "   the input's bytes, base64 (base64 -d >input):"
          base64 -w 76 "$input" | sed 's/^/   /'
        fi
      fi
    else
      echo "   (no input was written)"
    fi
    echo "   the head of the report:"
    report_head "$log"
  } >>"$out/$target.result"
  touch "$out/$target.failed"
}

summary() {
  local log=$1 runs done
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  done=$(sed -n 's/^#[0-9]*[[:space:]]*DONE *\(cov: [0-9]* ft: [0-9]*\).*/\1/p' "$log" | tail -n 1)
  echo "${runs:-?} inputs${done:+ ($done)}"
}

run_ci() {
  local target=$1 fuzzer=$build/fuzz/$1 committed=$here/Testing/Fuzz/corpus/$1 seeds start
  local status=0
  start=$SECONDS
  # 1. Every committed input once.
  "$fuzzer" "$committed" -runs=0 "${limits[@]}" -artifact_prefix="$out/$target-" \
    -print_final_stats=1 </dev/null >"$out/$target-replay.log" 2>&1 || status=$?
  if ((status != 0)); then
    fail "$target" "$out/$target-replay.log" "a committed input fails" "$status"
    return 0
  fi
  # 2. A fixed number of inputs from a fixed seed, starting from the committed
  # inputs named in a fixed order (a folder lists its files in an order of
  # the file system's), and keeping no corpus.
  # Addresses would steer it too: the values the targets compare (pointers
  # among them) feed libFuzzer's mutations, and the libraries' behaviour may
  # follow where things lie. So no comparison-guided mutations here, and no
  # address randomisation where the system allows turning it off.
  seeds=$(find "$committed" -maxdepth 1 -type f | LC_ALL=C sort | paste -sd, -)
  "${fixedAddresses[@]}" "$fuzzer" -seed_inputs="$seeds" -seed=1 -runs="${ciRuns[$target]}" -use_cmp=0 \
    -dict="$here/Testing/Fuzz/$target.dict" "${limits[@]}" -artifact_prefix="$out/$target-" -print_final_stats=1 \
    </dev/null >"$out/$target.log" 2>&1 || status=$?
  if ((status != 0)); then
    fail "$target" "$out/$target.log" "fuzzing from seed 1 found a fault" "$status"
    return 0
  fi
  echo "   $target: $(find "$committed" -maxdepth 1 -type f | wc -l) committed inputs, then" \
    "$(summary "$out/$target.log"), no fault ($((SECONDS - start)) s)" >"$out/$target.result"
}

run_explore() {
  local target=$1 corpus=$build/fuzz-corpus/$1 status=0
  mkdir -p "$corpus"
  # New inputs go to the first corpus folder only, so the committed ones
  # stay as they are.
  "$build/fuzz/$target" "$corpus" "$here/Testing/Fuzz/corpus/$target" \
    -dict="$here/Testing/Fuzz/$target.dict" -max_total_time="$seconds" "${limits[@]}" \
    -artifact_prefix="$out/$target-" -print_final_stats=1 </dev/null >"$out/$target.log" 2>&1 || status=$?
  if ((status != 0)); then
    fail "$target" "$out/$target.log" "a fault" "$status"
    return 0
  fi
  echo "   $target: $(summary "$out/$target.log") in ${seconds} s, no fault" >"$out/$target.result"
}

if [ "$mode" = ci ]; then
  echo "== Fuzzing ${#targets[@]} targets, $parallel at a time: the committed inputs, then a fixed number from seed 1"
  fixedAddresses=(setarch "$(uname -m)" -R)
  if ! "${fixedAddresses[@]}" true 2>/dev/null; then
    echo "   (address randomisation cannot be turned off here: runs may differ slightly)"
    fixedAddresses=()
  fi
else
  total=$(((${#targets[@]} + parallel - 1) / parallel * seconds))
  if ((total >= 120)); then total="$((total / 60)) min"; else total="$total s"; fi
  echo "== Fuzzing ${#targets[@]} targets for ${seconds} s each, $parallel at a time (about $total)"
fi
running=0
for target in "${targets[@]}"; do
  if ((running >= parallel)); then
    wait -n || true
    running=$((running - 1))
  fi
  "run_$mode" "$target" &
  running=$((running + 1))
done
wait || true

failed=()
for target in "${targets[@]}"; do
  if [ ! -e "$out/$target.result" ]; then
    echo "!! $target: the run stopped without a result (see $out)" >"$out/$target.result"
    touch "$out/$target.failed"
  fi
  cat "$out/$target.result"
  if [ -e "$out/$target.failed" ]; then
    failed+=("$target")
  fi
done

if [ "$mode" = explore ]; then
  echo "== Kept in $out: each target's log and every input that broke a reader"
fi
if [ ${#failed[@]} -gt 0 ]; then
  echo "== Fuzzing found faults in: ${failed[*]} (inputs and logs in $out)" >&2
  exit 1
fi
if [ "$mode" = ci ]; then
  echo "== Fuzzing: no fault in ${#targets[@]} targets (committed inputs, then a fixed number from seed 1)"
else
  echo "== Fuzzing: no fault in ${#targets[@]} targets (${seconds} s each)"
fi

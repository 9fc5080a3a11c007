#!/bin/sh
# Times Ombrel from file to files against OmbrelBaseline (ITK read,
# vtkMarchingCubes at 0.5, compressed volume write) on the same 256^3
# gyrified white-matter map, and prints the ratios (target: at most 3):
#  - Ombrel --computeSurface in.nrrd out.nrrd surf.vtk against the baseline
#    that also writes its surface;
#  - Ombrel --connectivity 6 in.nrrd out.nrrd surf.vtk (no surface written;
#    without --computeSurface only 6-connectivity runs) against the baseline
#    without surface.
# Each program runs three times; the best time counts. The peak resident
# memory of every run is recorded with /usr/bin/time -v and printed in bytes
# per input voxel (target for Ombrel: under 60).
#
#   bench/ombrel.sh [build-dir]      (default: build)
set -e
build=${1:-build}
cmake --build "$build" --target Ombrel OmbrelBaseline MakeFixture -j3 >/dev/null

if [ ! -x /usr/bin/time ]; then
  if [ "$(id -u)" = 0 ]; then
    (apt-get install -y time >/dev/null 2>&1 || { apt-get update >/dev/null 2>&1 && apt-get install -y time >/dev/null 2>&1; }) || true
  fi
  if [ ! -x /usr/bin/time ]; then
    echo "ombrel.sh: /usr/bin/time is missing (Debian package 'time'); install it and run again" >&2
    exit 1
  fi
fi

n=256
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bin/MakeFixture" gyrified $n "$work/wm.nrrd" --seed 1
voxels=$((n * n * n))

. "$(dirname "$0")/timing.sh"

# best <label> <command...>: runs the command three times under /usr/bin/time
# and prints "<label> <best seconds> <largest peak resident kilobytes>".
best() {
  label=$1
  shift
  b=""
  peak=0
  for run in 1 2 3; do
    t0=$(now)
    if ! /usr/bin/time -v -o "$work/time.txt" "$@" >"$work/stdout.txt" 2>"$work/stderr.txt"; then
      echo "ombrel.sh: failed: $*" >&2
      cat "$work/stderr.txt" >&2
      exit 1
    fi
    t1=$(now)
    kb=$(awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$work/time.txt")
    b=$(echo "$t0 $t1 $b" | awk '{ t = $2 - $1; if ($3 == "" || t < $3) print t; else print $3 }')
    peak=$(echo "$kb $peak" | awk '{ print ($1 > $2) ? $1 : $2 }')
  done
  echo "$label $b $peak"
}

{
  best ombrel_surface "$build/bin/Ombrel" --computeSurface "$work/wm.nrrd" "$work/ombrel.nrrd" "$work/ombrel.vtk"
  best baseline_surface "$build/bin/OmbrelBaseline" "$work/wm.nrrd" "$work/baseline.nrrd" "$work/baseline.vtk"
  best ombrel_volume "$build/bin/Ombrel" --connectivity 6 "$work/wm.nrrd" "$work/ombrel.nrrd" "$work/unused.vtk"
  best baseline_volume "$build/bin/OmbrelBaseline" "$work/wm.nrrd" "$work/baseline.nrrd"
} >"$work/results.txt"

awk -v voxels=$voxels '
  { t[$1] = $2; kb[$1] = $3 }
  END {
    printf "input: %d voxels; best of 3 runs; peak = largest maximum resident set size\n\n", voxels
    printf "%-48s %8s %10s %10s\n", "", "time", "peak MB", "B/voxel"
    row("Ombrel --computeSurface (connectivity 18)", "ombrel_surface")
    row("OmbrelBaseline with surface file", "baseline_surface")
    row("Ombrel --connectivity 6, no surface", "ombrel_volume")
    row("OmbrelBaseline without surface file", "baseline_volume")
    printf "\nratio with surface:    %.2f (target: at most 3)\n", t["ombrel_surface"] / t["baseline_surface"]
    printf "ratio without surface: %.2f (target: at most 3)\n", t["ombrel_volume"] / t["baseline_volume"]
    worst = kb["ombrel_surface"] > kb["ombrel_volume"] ? kb["ombrel_surface"] : kb["ombrel_volume"]
    printf "Ombrel peak memory:    %.1f bytes per input voxel (target: under 60)\n", worst * 1024 / voxels
  }
  function row(name, key) {
    printf "%-48s %7.3fs %10.1f %10.1f\n", name, t[key], kb[key] / 1024, kb[key] * 1024 / voxels
  }' "$work/results.txt"

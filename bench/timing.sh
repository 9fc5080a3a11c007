# Timing helpers of the benchmark scripts, sourced by them after they have made
# their scratch folder $work.

now() { date +%s.%N; }

# seconds <command...>: runs the command once and prints the time it took;
# when the command fails, prints what it wrote and ends the script.
seconds() {
  t0=$(now)
  if ! "$@" >"$work/stdout.txt" 2>"$work/stderr.txt"; then
    echo "$(basename "$0"): failed: $*" >&2
    cat "$work/stderr.txt" >&2
    exit 1
  fi
  t1=$(now)
  echo "$t0 $t1" | awk '{ print $2 - $1 }'
}

# least <time> [<best so far>]: the smaller of the two; the second may be empty.
least() { echo "$1 $2" | awk '{ print ($2 == "" || $1 < $2) ? $1 : $2 }'; }

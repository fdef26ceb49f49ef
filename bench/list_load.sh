#!/bin/sh
# The list benchmark: loading and building every section of a list that fills
# the largest tables (SMAX 585, IMAX 819: forums with both board lists and
# logs of all three families, directories, titled collections whose
# directories hold some 11,000 more files) against
# find ARCHIVE -printf '%T@ %p\n' over the same tree, both as whole
# processes, run in turns; then lists of 50, 200 and 585 file sections, and
# fifty sections over trees of 100, 1,000 and 10,000 files. Target: every
# load within 1.2 x find (the median of the paired ratios).
#
#   bench/list_load.sh [BUILD_DIR] [RUNS]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
runs=${2:-30}
driver=$build/bench/list_load_bench
cmake --build "$build" --target list_load_bench >/dev/null
root=$(mktemp -d /tmp/tova-list-bench-XXXXXX)
trap 'rm -rf "$root"' EXIT

# Microseconds of one run of a command, output discarded.
run_us() {
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# One archive: NAME [GENERATOR ARGS]. The ratio is the median of the paired
# ratios of runs taken in turns.
status=0
measure() {
  name=$1
  shift
  archive=$root/$name
  mkdir "$archive"
  "$driver" --generate "$archive" "$@"
  summary=$("$driver" "$archive")
  # Warm the page cache and the directory caches for both.
  find "$archive" -printf '%T@ %p\n' >/dev/null
  : >"$archive.pairs"
  i=0
  while [ "$i" -lt "$runs" ]; do
    l=$(run_us "$driver" "$archive")
    f=$(run_us find "$archive" -printf '%T@ %p\n')
    echo "$l $f" >>"$archive.pairs"
    i=$((i + 1))
  done
  awk '{ print $1 }' "$archive.pairs" >"$archive.load"
  awk '{ print $1 / $2 }' "$archive.pairs" >"$archive.ratio"
  load=$(median "$archive.load")
  ratio=$(median "$archive.ratio")
  files=$(find "$archive" -type f | wc -l)
  awk -v n="$name" -v s="$summary" -v c="$files" -v l="$load" -v r="$ratio" 'BEGIN {
    printf "%-14s %6d files  load %6.2f ms  load/find %.2f  (%s)\n", n, c, l / 1000, r, s
  }'
  awk -v r="$ratio" 'BEGIN { exit (r <= 1.2) ? 0 : 1 }' || status=1
}

measure full
measure sections-50 --sections 50
measure sections-200 --sections 200
measure sections-585 --sections 585
measure files-100 --files 100
measure files-1000 --files 1000
measure files-10000 --files 10000
[ "$status" -eq 0 ] && echo "every load within 1.2 x find" || echo "target missed: a load above 1.2 x find"
exit "$status"

#!/bin/sh
# The list benchmark: loading and building every section of a list that fills
# the largest tables (SMAX 585, IMAX 819: forums with both board lists and
# logs of all three families, directories, titled collections whose
# directories hold some 11,000 more files) against
# find ARCHIVE -printf '%T@ %p\n' over the same tree, both as whole
# processes, run in turns. Target: the load within 1.2 x find.
#
#   bench/list_load.sh [BUILD_DIR] [RUNS]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
runs=${2:-30}
driver=$build/bench/list_load_bench
cmake --build "$build" --target list_load_bench >/dev/null
archive=$(mktemp -d /tmp/tova-list-bench-XXXXXX)
trap 'rm -rf "$archive"' EXIT
"$driver" --generate "$archive"
echo "archive: $(find "$archive" -type f | wc -l) files"
"$driver" "$archive"

# Microseconds of one run of a command, output discarded.
run_us() {
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}

# Warm the page cache and the directory caches for both.
"$driver" "$archive" >/dev/null
find "$archive" -printf '%T@ %p\n' >/dev/null

: >"$archive.load"
: >"$archive.find"
i=0
while [ "$i" -lt "$runs" ]; do
  run_us "$driver" "$archive" >>"$archive.load"
  run_us find "$archive" -printf '%T@ %p\n' >>"$archive.find"
  i=$((i + 1))
done

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
load=$(median "$archive.load")
found=$(median "$archive.find")
rm -f "$archive.load" "$archive.find"
awk -v l="$load" -v f="$found" 'BEGIN {
  printf "list load: %.1f ms   find: %.1f ms   ratio %.2f (target <= 1.20)\n", l / 1000, f / 1000, l / f
  exit (l <= 1.2 * f) ? 0 : 1
}'

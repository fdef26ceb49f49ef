#!/bin/sh
# The file statements as whole processes against cp -r and rm -rf, run in
# turns over the same trees: .C of 1,000 files of 1 MiB, of one 1 GiB file
# and of 12,000 small files in 200 directories, and .D of the 12,000 files.
# The two take turns at going first, since each run comes after the removal
# of a tree that the run before made, and that costs the next one.
# Prints the median of each and the median of the paired ratios.
# Targets: copies at least 0.9 x
# cp's throughput (time within 1/0.9 of cp's), the delete within 1.2 x rm -rf.
#
#   bench/file_ops.sh [BUILD_DIR] [RUNS] [WORK_DIR] [ROWS]
# WORK_DIR needs some 5 GiB free (default: a new directory under /tmp);
# a tmpfs there leaves the disk out and shows what the processes cost.
# ROWS picks rows by name, separated by commas: many, one, small, delete
# (default: all four).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
runs=${2:-5}
rows=,${4:-many,one,small,delete},
wanted() { case $rows in *,$1,*) return 0 ;; esac; return 1; }
cmake --build "$build" --target file_statement_bench >/dev/null
driver=$build/bench/file_statement_bench
work=$(mktemp -d "${3:-/tmp}/tova-fileops-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/many" "$work/one" "$work/small" "$work/out"
i=0
while [ $i -lt 1000 ] && wanted many; do
  head -c 1048576 /dev/urandom >"$work/many/f$i.dat"
  i=$((i + 1))
done
if wanted one; then head -c 1073741824 /dev/urandom >"$work/one/big.dat"; fi
d=0
while [ $d -lt 200 ]; do
  mkdir -p "$work/small/d$d"
  f=0
  while [ $f -lt 60 ]; do
    head -c 700 /dev/urandom >"$work/small/d$d/s$f.txt"
    f=$((f + 1))
  done
  d=$((d + 1))
done
drives="C=$work"

# Microseconds of one run of a command.
run_us() {
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

copy_ours() {
  rm -rf "$work/out/$1"
  sync
  run_us "$driver" "$drives" ".C C:\\$1,C:\\OUT" >>"$work/ours.us"
  [ -d "$work/out/$1" ] || { echo "$1: nothing copied" >&2; exit 1; }
}
copy_peer() {
  rm -rf "$work/out/$1"
  sync
  run_us cp -r "$work/$1" "$work/out/$1" >>"$work/peer.us"
}

# One comparison in turns; each run starts from nothing.
compare() {
  name=$1 tree=$2
  : >"$work/ours.us"
  : >"$work/peer.us"
  r=0
  while [ $r -lt "$runs" ]; do
    if [ $((r % 2)) -eq 0 ]; then
      copy_ours "$tree"
      copy_peer "$tree"
    else
      copy_peer "$tree"
      copy_ours "$tree"
    fi
    r=$((r + 1))
  done
  report "$name" cp
}

report() {
  ours=$(median <"$work/ours.us")
  peer=$(median <"$work/peer.us")
  ratio=$(paste -d ' ' "$work/ours.us" "$work/peer.us" | awk '{ print $1 / $2 }' | median)
  awk -v n="$1" -v p="$2" -v o="$ours" -v q="$peer" -v r="$ratio" 'BEGIN {
    printf "%-28s tova %9.1f ms   %-6s %9.1f ms   tova/%s %.2f\n", n, o / 1000, p, q / 1000, p, r }'
}

# Warm the caches for both.
if wanted one; then cat "$work/one/big.dat" >/dev/null; fi
if wanted many; then compare ".C 1,000 x 1 MiB" many; fi
if wanted one; then compare ".C one 1 GiB file" one; fi
if wanted small; then compare ".C 12,000 small files" small; fi
wanted delete || exit 0

delete_ours() {
  run_us "$driver" "$drives" ".D C:\\OUT\\$1" >>"$work/ours.us"
  [ ! -e "$work/out/$1" ] || { echo ".D left the tree" >&2; exit 1; }
}
: >"$work/ours.us"
: >"$work/peer.us"
r=0
while [ $r -lt "$runs" ]; do
  rm -rf "$work/out/a" "$work/out/b"
  cp -r "$work/small" "$work/out/a"
  cp -r "$work/small" "$work/out/b"
  sync
  # The two trees take turns too: the one made first lies elsewhere on the disk.
  if [ $((r % 2)) -eq 0 ]; then
    delete_ours a
    run_us rm -rf "$work/out/b" >>"$work/peer.us"
  else
    run_us rm -rf "$work/out/a" >>"$work/peer.us"
    delete_ours b
  fi
  r=$((r + 1))
done
report ".D 12,000 small files" "rm -rf"

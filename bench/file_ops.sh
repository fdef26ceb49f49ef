#!/bin/bash
# The file statements as whole processes against cp -r, rm -rf and mv, in
# paired rounds over the same trees:
#   .C of 1,000 files of 1 MiB, of one 1 GiB file and of 12,000 small files
#      in 200 directories, on the disk;
#   .D of the 12,000 files, on a tmpfs and on the disk;
#   .M of the 1 GiB file and of the 12,000 files from a tmpfs to the disk.
# Each round times both, the order turned round every round (the run after
# another's removal pays for it), each from a disk with nothing left to
# write; each run is timed from just before its start to just after its end
# by the shell's own clock, nothing else inside. Prints the medians and the median of the per-round ratios, with
# their smallest and largest: the machine is shared, quote the median.
# Targets: every ratio at or under 1.0 (the copies within 1/0.9 of cp).
#
#   bench/file_ops.sh BUILD_DIR [RUNS] [DISK_DIR] [ROWS] [TMPFS_DIR]
# BUILD_DIR: a build made with -DTOVA_BENCHMARKS=ON; it is only read, never
#   built (cmake --build BUILD_DIR --target file_statement_bench first).
# RUNS: rounds per row (default 12: each order of the runs and of the
#   copies made for them three times).
# DISK_DIR: where the disk's trees go, some 5 GiB (default: a new directory
#   under /var/tmp); it must not be a tmpfs.
# ROWS: row names separated by commas (default all): many, one, small,
#   delete-tmpfs, delete-disk, move-one, move-small; "delete" and "move"
#   name both of theirs.
# TMPFS_DIR: a directory on a tmpfs with some 3.5 GiB free; by default root
#   mounts a tmpfs of its own in the work directory, anyone else uses
#   /dev/shm when it is one, and without either the tmpfs rows are left out.
set -eu
export LC_ALL=C
[ $# -ge 1 ] || {
  echo "usage: $0 BUILD_DIR [RUNS] [DISK_DIR] [ROWS] [TMPFS_DIR]" >&2
  exit 2
}
build=$(cd "$1" && pwd)
runs=${2:-12}
rows=,${4:-many,one,small,delete,move},
rows=${rows//,delete,/,delete-tmpfs,delete-disk,}
rows=${rows//,move,/,move-one,move-small,}
wanted() { case $rows in *,$1,*) return 0 ;; esac; return 1; }
driver=$build/bench/file_statement_bench
[ -x "$driver" ] || {
  echo "$driver is missing: cmake --build $build --target file_statement_bench" >&2
  exit 2
}
for peer in cp rm mv; do command -v $peer >/dev/null || {
  echo "$peer is missing (coreutils)" >&2
  exit 2
}; done

fs_type() { stat -f -c %T "$1"; }
disk_parent=${3:-/var/tmp}
work=$(mktemp -d "$disk_parent/tova-fileops-bench-XXXXXX")
mounted=""
cleanup() {
  [ -z "$mounted" ] || umount "$mounted" || true
  rm -rf "$work"
  [ -z "${shm:-}" ] || rm -rf "$shm"
}
trap cleanup EXIT
if [ "$(fs_type "$work")" = tmpfs ]; then
  echo "$disk_parent is a tmpfs: give DISK_DIR on a disk" >&2
  exit 2
fi
disk=$work/disk
mkdir -p "$disk/out"

tmpfs=""
if [ -n "${5:-}" ]; then
  [ "$(fs_type "$5")" = tmpfs ] || {
    echo "$5 is not a tmpfs" >&2
    exit 2
  }
  shm=$(mktemp -d "$5/tova-fileops-bench-XXXXXX")
  tmpfs=$shm
elif [ "$(id -u)" = 0 ] && mkdir "$work/tmpfs" &&
  mount -t tmpfs -o size=3584m tova-bench "$work/tmpfs" 2>/dev/null; then
  mounted=$work/tmpfs
  tmpfs=$mounted
elif [ -d /dev/shm ] && [ "$(fs_type /dev/shm)" = tmpfs ]; then
  shm=$(mktemp -d /dev/shm/tova-fileops-bench-XXXXXX)
  tmpfs=$shm
fi
if [ -z "$tmpfs" ]; then
  for row in delete-tmpfs move-one move-small; do
    if wanted $row; then echo "$row: left out, no tmpfs here" >&2; fi
  done
  rows=${rows//,delete-tmpfs,/,}
  rows=${rows//,move-one,/,}
  rows=${rows//,move-small,/,}
fi

# The trees.
small_tree() {
  local d=0 f
  mkdir -p "$1"
  while [ $d -lt 200 ]; do
    mkdir "$1/d$d"
    f=0
    while [ $f -lt 60 ]; do
      head -c 700 /dev/urandom >"$1/d$d/s$f.txt"
      f=$((f + 1))
    done
    d=$((d + 1))
  done
}
if wanted many; then
  mkdir -p "$disk/many"
  for i in $(seq 0 999); do head -c 1048576 /dev/urandom >"$disk/many/f$i.dat"; done
fi
if wanted one || wanted move-one; then
  mkdir -p "$disk/one"
  head -c 1073741824 /dev/urandom >"$disk/one/big.dat"
fi
if wanted small || wanted delete-disk || wanted move-small || wanted delete-tmpfs; then
  small_tree "$disk/small"
fi
if [ -n "$tmpfs" ]; then
  mkdir -p "$tmpfs/src"
  if wanted move-one; then cp "$disk/one/big.dat" "$tmpfs/src/big.dat"; fi
  if wanted move-small; then cp -r "$disk/small" "$tmpfs/src/small"; fi
fi
sync

# Microseconds of one run of a command, by the shell's clock: no process
# of the timing's own starts inside it.
run_us() {
  local start=$EPOCHREALTIME end
  "$@" >/dev/null 2>&1 || {
    echo "failed: $*" >&2
    exit 1
  }
  end=$EPOCHREALTIME
  echo $((${end/./} - ${start/./}))
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

report() {
  local ours peer ratios
  ours=$(median <"$work/ours.us")
  peer=$(median <"$work/peer.us")
  ratios=$(paste -d ' ' "$work/ours.us" "$work/peer.us" | awk '{ print $1 / $2 }')
  awk -v n="$1" -v p="$2" -v o="$ours" -v q="$peer" -v r="$(median <<<"$ratios")" \
    -v lo="$(sort -g <<<"$ratios" | head -1)" -v hi="$(sort -g <<<"$ratios" | tail -1)" \
    -v k="$runs" 'BEGIN {
    printf "%-30s tova %9.1f ms   %-6s %9.1f ms   tova/%s %.2f (%.2f-%.2f, %d rounds)\n",
      n, o / 1000, p, q / 1000, p, r, lo, hi, k }'
}

# One row: prepare before each round, then ours and the peer's in turns.
# prepare, ours and peer are functions of the row; each run starts with
# the disk written out, so that none pays for the writes of the one before.
compare() {
  local name=$1 peer_name=$2 r=0
  : >"$work/ours.us"
  : >"$work/peer.us"
  while [ $r -lt "$runs" ]; do
    prepare
    if [ $((r % 2)) -eq 0 ]; then
      sync && ours >>"$work/ours.us"
      sync && peer >>"$work/peer.us"
    else
      sync && peer >>"$work/peer.us"
      sync && ours >>"$work/ours.us"
    fi
    r=$((r + 1))
  done
  report "$name" "$peer_name"
}

gone() { [ ! -e "$1" ] || {
  echo "$2 left $1" >&2
  exit 1
}; }
there() { [ -e "$1" ] || {
  echo "$2: nothing at $1" >&2
  exit 1
}; }

# .C into the disk's OUT, each run from nothing.
copy_row() {
  tree=$1
  prepare() { :; }
  ours() {
    rm -rf "$disk/out/$tree"
    sync
    run_us "$driver" "C=$disk" ".C C:\\$tree,C:\\OUT"
    there "$disk/out/$tree" ".C"
  }
  peer() {
    rm -rf "$disk/out/$tree"
    sync
    run_us cp -r "$disk/$tree" "$disk/out/$tree"
  }
  compare "$2" "cp"
}

# The two copies a round works on, made in turn too, and not in step with
# who goes first: the one made first lies elsewhere (on the disk, and in
# memory), and is slower or quicker to read and to remove.
make_pair() {
  if [ $((r / 2 % 2)) -eq 0 ]; then
    cp -r "$1" "$2/a"
    cp -r "$1" "$2/b"
  else
    cp -r "$1" "$2/b"
    cp -r "$1" "$2/a"
  fi
}

# .D of a copy of the small tree.
delete_row() {
  root=$1
  prepare() {
    rm -rf "$root/a" "$root/b"
    make_pair "$disk/small" "$root"
  }
  ours() {
    run_us "$driver" "C=$root" ".D C:\\A"
    gone "$root/a" ".D"
  }
  peer() { run_us rm -rf "$root/b"; }
  compare "$2" "rm -rf"
}

# .M of a copy of a tmpfs tree or file onto the disk.
move_row() {
  what=$1
  prepare() {
    rm -rf "$tmpfs/a" "$tmpfs/b" "$disk/out/a" "$disk/out/b"
    make_pair "$tmpfs/src/$what" "$tmpfs"
  }
  ours() {
    run_us "$driver" "C=$tmpfs;D=$disk/out" ".M C:\\A,D:\\"
    gone "$tmpfs/a" ".M"
    there "$disk/out/a" ".M"
  }
  peer() { run_us mv "$tmpfs/b" "$disk/out/b"; }
  compare "$2" "mv"
}

echo "disk: $(fs_type "$disk") at $disk; tmpfs: ${tmpfs:-none}; $runs rounds; $(nproc) cores, load $(cut -d ' ' -f 1-3 /proc/loadavg)"
# Warm the caches for both.
if wanted one; then cat "$disk/one/big.dat" >/dev/null; fi
if wanted many; then copy_row many ".C 1,000 x 1 MiB"; fi
if wanted one; then copy_row one ".C one 1 GiB file"; fi
if wanted small; then copy_row small ".C 12,000 small files"; fi
if wanted delete-tmpfs; then delete_row "$tmpfs" ".D 12,000 small files, tmpfs"; fi
if wanted delete-disk; then delete_row "$disk" ".D 12,000 small files, disk"; fi
if wanted move-one; then move_row big.dat ".M 1 GiB file, tmpfs -> disk"; fi
if wanted move-small; then move_row small ".M 12,000 files, tmpfs -> disk"; fi

#!/bin/sh
# The filer's speed, as whole processes in an 80x25 tmux pane, each run on a
# fresh tmux server polled through one control-mode client
# (bench/startup_frame.py), in turns within the same run:
#   - the time from starting tovad to its first complete frame on a
#     directory of 510 entries, against the first frame of a plain ncurses
#     lister (bench/plain_lister.c) on the same directory;
#   - the time from Enter on a directory of 510 entries (509 files and "..")
#     to the frame that shows it, against a shell that lists it with `ls -f`
#     and shows one screen of the listing;
#   - the bytes written for one cursor move down in the entry list, against
#     a plain ncurses program (bench/plain_rows.c) that moves the same bar
#     over the same two cells of the same screen.
# Quoted: medians, and the medians of the paired ratios of each turn.
# Targets: the first frame no slower than the lister's, entering no slower than
# `ls -f` plus a frame, the cursor move within 1.2 x the plain repaint.
#
#   bench/filer_frame.sh [BUILD_DIR] [RUNS] [BEFORE_BUILD_DIR]
#
# With a third build directory holding an earlier tovad, that one takes its
# turn too, and its first frame is quoted beside this one's against the
# lister's.
#
# Needs tmux, python3, a C compiler and ncursesw.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
runs=${2:-20}
before=${3:-}

for tool in tmux python3 cc; do
  command -v "$tool" >/dev/null || { echo "filer_frame: needs $tool" >&2; exit 2; }
done
cmake -S "$top" -B "$build" >/dev/null
cmake --build "$build" -j 8 --target tovad >/dev/null
[ -z "$before" ] || [ -x "$before/tovad" ] || { echo "filer_frame: no $before/tovad" >&2; exit 2; }

. "$top/bench/frame_archives.sh"
bench_workspace filer-frame
mkdir -p "$work/c/TOP" "$work/c/SUB"

# The demo's configuration (its keys, colours and three columns) on drive D;
# C holds a directory of 510 files and, beside it, one of 509. The first is
# also the root of drive T, where it has no "..": 510 entries each.
cp -a "$top/demo" "$work/demo"
i=1
while [ "$i" -le 510 ]; do
  name=$(printf 'file%03d.txt' "$i")
  : >"$work/c/TOP/$name"
  [ "$i" -le 509 ] && : >"$work/c/SUB/$name"
  i=$((i + 1))
done

cc -O2 "$top/bench/plain_rows.c" -lncursesw -o "$work/plain_rows"
cc -O2 "$top/bench/plain_lister.c" -lncursesw -o "$work/plain_lister"

# tovad in the host directory CWD: MODE CWD [HARNESS ARGS...]. Three columns
# of 17 rows: the first page ends with the 51st entry.
tovad_in() {
  mode=$1
  cwd=$2
  shift 2
  frame_driver "$mode" --cwd "$cwd" --env "TOVA_DRIVES=C=$work/c;D=$work/demo;T=$work/c/TOP" \
    --marker 'TOVA  Ver1.01' --marker '╰' "$@" -- "${program:-$build/tovad}" '/CD:\TOVA.CFG'
}
lister_files() {
  mode=$1
  shift
  frame_driver "$mode" --cwd "$work/c/TOP" --marker 'file001.txt' --marker 'file020.txt' "$@" \
    -- "$work/plain_lister" "$work/c/TOP"
}
# The directory read and one screen of it shown.
ls_sub() {
  frame_driver frame --cwd "$work/c" --marker 'LISTED' \
    -- /bin/sh -c 'ls -f SUB | tail -n 23; echo LISTED'
}

# Warm the caches, then take turns. C:\ lists SUB first: Enter goes in.
tovad_in frame "$work/c/TOP" --marker 'FILE051' >/dev/null
lister_files frame >/dev/null
[ -z "$before" ] || (program=$before/tovad tovad_in frame "$work/c/TOP" --marker 'FILE051' >/dev/null)
tovad_in again "$work/c" --pipe "$work/again.out" --count 'FILE050' --key Enter >/dev/null
ls_sub >/dev/null
: >"$work/turns"
n=0
while [ "$n" -lt "$runs" ]; do
  printf 'tovad %s\n' "$(tovad_in frame "$work/c/TOP" --marker 'FILE051')" >>"$work/turns"
  printf 'lister %s\n' "$(lister_files frame)" >>"$work/turns"
  if [ -n "$before" ]; then
    printf 'before %s\n' "$(program=$before/tovad tovad_in frame "$work/c/TOP" --marker 'FILE051')" \
      >>"$work/turns"
  fi
  printf 'enter %s\n' "$(tovad_in again "$work/c" --pipe "$work/again.out" --count 'FILE050' \
    --key Enter)" >>"$work/turns"
  printf 'ls %s\n' "$(ls_sub)" >>"$work/turns"
  n=$((n + 1))
done

# The bytes of a move down from FILE001 (row 5) to FILE002, eight times,
# and of the plain program over the same cells: columns 1-21, the first
# column's cell in three columns.
tovad_in bytes "$work/c/TOP" --marker 'FILE051' --pipe "$work/tovad.out" \
  --key Down --screen-out "$work/screen.txt" >"$work/tovad.bytes"
frame_driver bytes --cwd "$work" --pipe "$work/plain.out" --marker 'FILE051' --key j \
  -- "$work/plain_rows" "$work/screen.txt" 5 1 21 >"$work/plain.bytes"
if [ -n "$before" ]; then
  program=$before/tovad tovad_in bytes "$work/c/TOP" --marker 'FILE051' \
    --pipe "$work/before.out" --key Down >"$work/before.bytes"
fi

python3 - "$work" <<'EOF'
import json, os, statistics, sys
work = sys.argv[1]
turns = {}
for line in open(work + '/turns'):
    label, data = line.split(' ', 1)
    turns.setdefault(label, []).append(json.loads(data))
def values(label, key):
    return [r[key] for r in turns[label]]
def med(label, key):
    return statistics.median(values(label, key))
def paired(a, ka, b, kb):
    return statistics.median(x / y for x, y in zip(values(a, ka), values(b, kb)))
tovad = json.load(open(work + '/tovad.bytes'))
plain = json.load(open(work + '/plain.bytes'))
runs = len(turns['tovad'])
print('medians of %d turns (ms)' % runs)
print('  first complete frame, 510 entries: tovad %.2f, the lister %.2f; paired ratio '
      'tovad/lister %.3f' % (med('tovad', 'first_frame_ms'), med('lister', 'first_frame_ms'),
                             paired('tovad', 'first_frame_ms', 'lister', 'first_frame_ms')))
if 'before' in turns:
    print('  the earlier tovad: %.2f; paired ratio before/lister %.3f, after/before %.3f'
          % (med('before', 'first_frame_ms'),
             paired('before', 'first_frame_ms', 'lister', 'first_frame_ms'),
             paired('tovad', 'first_frame_ms', 'before', 'first_frame_ms')))
print('  entering a directory of 510 entries: tovad %.2f, ls -f and one screen %.2f; '
      'paired ratio %.3f' % (med('enter', 'again_ms'), med('ls', 'first_frame_ms'),
                             paired('enter', 'again_ms', 'ls', 'first_frame_ms')))
print('one cursor move down (bytes, median / min of %d): tovad %s / %s, plain ncurses %s / %s'
      % (len(tovad['key_bytes']), tovad['key_bytes_median'], tovad['key_bytes_min'],
         plain['key_bytes_median'], plain['key_bytes_min']))
if os.path.exists(work + '/before.bytes'):
    earlier = json.load(open(work + '/before.bytes'))
    print('one cursor move down, the earlier tovad (bytes, median / min): %s / %s'
          % (earlier['key_bytes_median'], earlier['key_bytes_min']))
ok = True
if paired('tovad', 'first_frame_ms', 'lister', 'first_frame_ms') > 1.0:
    print('target missed: the first frame is slower than the lister\'s')
    ok = False
if paired('enter', 'again_ms', 'ls', 'first_frame_ms') > 1.0:
    print('target missed: entering is slower than ls -f and a frame')
    ok = False
ratio = tovad['key_bytes_median'] / plain['key_bytes_median']
print('cursor move: %.2f x the plain repaint (target <= 1.20)' % ratio)
if ratio > 1.2:
    print('target missed: cursor move bytes')
    ok = False
sys.exit(0 if ok else 1)
EOF

#!/bin/sh
# The start-up benchmark of the list shell, as whole processes in an 80x25
# tmux pane, each run on a fresh tmux server polled through one control-mode
# client (bench/startup_frame.py):
#   - the time from starting tova to its first complete frame, on the demo
#     archive and on a generated archive that fills the tables (SMAX 585,
#     IMAX 819) with CHECK=10 and without CHECK (every section
#     built before the first frame), side by side with the first frame of a
#     plain ncurses lister (bench/plain_lister.c) on a 510-file directory,
#     in turns within the same run; every program is started through env
#     (bench/startup_frame.py says why);
#   - that start-up draws the screen once: the bytes written until the pane
#     settles, and how often the title and a screen clear were written;
#   - the bytes written for one cursor move down in the item pane, against a
#     plain ncurses program (bench/plain_rows.c) that repaints the same two
#     rows of the same screen.
# Targets: the first frames, with CHECK and without, no slower than the
# lister's (the median of the paired ratios), the title written once, the
# cursor move within 1.2 x the plain repaint.
#
#   bench/startup_frame.sh [BUILD_DIR] [RUNS] [BEFORE_DIR]
#
# With a third build directory holding an earlier tova, that one takes its
# turn after each run of this one, on each archive, and the medians of the
# paired ratios (this / earlier) are quoted, with the bytes of its cursor
# move beside this one's.
#
# Needs tmux, python3, a C compiler and ncursesw.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
runs=${2:-20}
before=${3:-}

for tool in tmux python3 cc; do
  command -v "$tool" >/dev/null || { echo "startup_frame: needs $tool" >&2; exit 2; }
done

. "$top/bench/frame_archives.sh"
cmake -S "$top" -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target tova list_load_bench >/dev/null
[ -z "$before" ] || [ -x "$before/tova" ] || { echo "startup_frame: no $before/tova" >&2; exit 2; }

bench_workspace frame

# The demo archive, dated as the morning after a session.
cp -a "$top/demo" "$work/demo"
(cd "$work/demo" && ./stamp_dates.sh)

make_full_archive "$work/full"
# The same archive with CHECK=10: the loader builds the first
# section and leaves the others to the idle re-scan.
mkdir "$work/checked"
cp "$work/full/TOVA.CFG" "$work/full/BENCH.LST" "$work/checked/"
printf '%s\r\n' '[MODE]' 'CHECK=10' >>"$work/checked/TOVA.CFG"

# The lister's directory.
make_files "$work/files" 510

cc -O2 "$top/bench/plain_rows.c" -lncursesw -o "$work/plain_rows"
cc -O2 "$top/bench/plain_lister.c" -lncursesw -o "$work/plain_lister"

tova_demo() {
  mode=$1
  shift
  frame_driver "$mode" --cwd "$work/demo" --env "TOVA_DRIVES=D=$work/demo;C=$work/home;Z=/" \
    --env TOVA_DEMO=D: --marker 'TOVA  Ver1.01' --marker '古いログの置き場' \
    --marker 'カーソルを右に' --marker '╰' "$@" -- "${program:-$build/tova}"
}
# The full-tables archive: MODE CWD DRIVES [ARGS...].
tova_tables() {
  mode=$1
  cwd=$2
  drives=$3
  shift 3
  frame_driver "$mode" --cwd "$cwd" --env "TOVA_DRIVES=$drives" \
    --marker 'TOVA  Ver1.01' --marker 'Collection' --marker 'Board 20' --marker '╰' \
    "$@" -- "${program:-$build/tova}"
}
tova_full() {
  mode=$1
  shift
  tova_tables "$mode" "$work/full" "C=$work/full" "$@"
}
tova_checked() {
  mode=$1
  shift
  tova_tables "$mode" "$work/checked" "C=$work/full;D=$work/checked" "$@"
}
lister_files() {
  mode=$1
  shift
  frame_driver "$mode" --cwd "$work/files" --marker 'file001.txt' --marker 'file020.txt' "$@" \
    -- "$work/plain_lister" "$work/files"
}

# Warm the caches, then take turns.
tova_demo frame >/dev/null
tova_full frame >/dev/null
tova_checked frame >/dev/null
lister_files frame >/dev/null
[ -z "$before" ] || (program=$before/tova tova_demo frame >/dev/null)
: >"$work/frames"
n=0
while [ "$n" -lt "$runs" ]; do
  for archive in demo full checked; do
    printf '%s %s\n' "$archive" "$("tova_$archive" frame)" >>"$work/frames"
    if [ -n "$before" ]; then
      printf 'before-%s %s\n' "$archive" "$(program=$before/tova "tova_$archive" frame)" \
        >>"$work/frames"
    fi
  done
  printf 'lister %s\n' "$(lister_files frame)" >>"$work/frames"
  n=$((n + 1))
done

# The bytes: start-up, then one move down in the item pane, eight times.
tova_full bytes --pipe "$work/full.out" --count 'TOVA  Ver1.01' \
  --before Right --key Down --screen-out "$work/screen.txt" >"$work/full.bytes"
tova_demo bytes --pipe "$work/demo.out" --count 'TOVA  Ver1.01' >"$work/demo.bytes"
frame_driver bytes --cwd "$work" --pipe "$work/plain.out" --marker 'Board 20' --key j \
  -- "$work/plain_rows" "$work/screen.txt" 2 >"$work/plain.bytes"
if [ -n "$before" ]; then
  program=$before/tova tova_full bytes --pipe "$work/before.out" --count 'TOVA  Ver1.01' \
    --before Right --key Down >"$work/before.bytes"
fi

python3 - "$work" <<'EOF'
import json, statistics, sys
work = sys.argv[1]
frames = {}
for line in open(work + '/frames'):
    label, data = line.split(' ', 1)
    frames.setdefault(label, []).append(json.loads(data))
def med(label, key):
    return statistics.median(r[key] for r in frames[label])
def load(name):
    return json.load(open('%s/%s.bytes' % (work, name)))
full, demo, plain = load('full'), load('demo'), load('plain')
print('first complete frame, median of %d runs (ms)   first frame   settled' % len(frames['lister']))
for label, what in (('demo', 'tova, demo archive'), ('checked', 'tova, full tables, CHECK=10'),
                    ('full', 'tova, full tables, no CHECK'), ('lister', 'plain lister, 510 files')):
    print('  %-28s %10.2f %10.2f' % (what, med(label, 'first_frame_ms'), med(label, 'settled_ms')))
print('start-up output: demo %d bytes, full tables %d bytes; the title written %d and %d '
      'times' % (demo['startup_bytes'], full['startup_bytes'], demo['counts']['TOVA  Ver1.01'],
                 full['counts']['TOVA  Ver1.01']))
print('one cursor move down (bytes, median / min of %d): tova %s / %s, plain ncurses %s / %s'
      % (len(full['key_bytes']), full['key_bytes_median'], full['key_bytes_min'],
         plain['key_bytes_median'], plain['key_bytes_min']))
ok = True
# Each run of tova was taken in turn with a run of the lister: the median
# of the pairs' ratios.
for label in ('demo', 'checked', 'full'):
    ratio = statistics.median(r['first_frame_ms'] / n['first_frame_ms']
                              for r, n in zip(frames[label], frames['lister']))
    print('first frame, %s: %.2f x the lister (target <= 1.00)' % (label, ratio))
    if ratio > 1.0:
        print('target missed: %s first frame slower than the lister' % label)
        ok = False
for r in (demo, full):
    if r['counts']['TOVA  Ver1.01'] != 1:
        print('target missed: the title was written %d times' % r['counts']['TOVA  Ver1.01'])
        ok = False
if 'before-demo' in frames:
    earlier = load('before')
    for label in ('demo', 'checked', 'full'):
        ratio = statistics.median(r['first_frame_ms'] / b['first_frame_ms']
                                  for r, b in zip(frames[label], frames['before-' + label]))
        print('first frame, %s: %.3f x the earlier build (median of %d paired runs; %.2f ms '
              'against %.2f ms)' % (label, ratio, len(frames[label]), med(label, 'first_frame_ms'),
                                    med('before-' + label, 'first_frame_ms')))
    print('one cursor move down (bytes, median / min): this %s / %s, the earlier build %s / %s'
          % (full['key_bytes_median'], full['key_bytes_min'], earlier['key_bytes_median'],
             earlier['key_bytes_min']))
ratio = full['key_bytes_median'] / plain['key_bytes_median']
print('cursor move: %.2f x the plain repaint (target <= 1.20)' % ratio)
if ratio > 1.2:
    print('target missed: cursor move bytes')
    ok = False
sys.exit(0 if ok else 1)
EOF

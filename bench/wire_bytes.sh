#!/bin/sh
# Bytes on the wire for the title clock and the key guide, as whole
# processes in an 80x25 tmux pane (bench/wire_bytes.py), beside a plain
# ncurses program going through the same screens:
#   - the bytes of each clock change while tova sits idle on the demo
#     archive (target: at most 12 for a one-digit change);
#   - opening the key guide (End, the demo's HELP key) and turning its pages
#     (PgDn, PgDn, PgUp), on the demo archive and on the full-tables archive
#     (bench/frame_archives.sh), against a plain ncurses program
#     (bench/plain_pages.c) that goes through the same screens with their
#     colours, in turns within the same run, as medians of paired ratios
#     (target: within 1.2 x for each key).
#
#   bench/wire_bytes.sh [BUILD_DIR] [RUNS]
#
# Needs tmux, python3, a C compiler and ncursesw; BUILD_DIR holds tova and
# bench/list_load_bench.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
runs=${2:-5}

for tool in tmux python3 cc; do
  command -v "$tool" >/dev/null || { echo "wire_bytes: needs $tool" >&2; exit 2; }
done
[ -x "$build/tova" ] && [ -x "$build/bench/list_load_bench" ] ||
  { echo "wire_bytes: build tova and list_load_bench in $build first" >&2; exit 2; }

. "$top/bench/frame_archives.sh"
bench_workspace wire

cp -a "$top/demo" "$work/demo"
(cd "$work/demo" && ./stamp_dates.sh)
make_full_archive "$work/full"

driver() {
  python3 "$top/bench/wire_bytes.py" --sock "$work/tmux.sock" --pipe "$work/pipe.out" "$@"
}
guide_keys='--key End --key NPage --key NPage --key PPage'
tova_demo() {
  # shellcheck disable=SC2086
  driver --cwd "$work/demo" --env "TOVA_DRIVES=D=$work/demo;C=$work/home;Z=/" \
    --env TOVA_DEMO=D: --marker 'TOVA  Ver1.01' --marker '╰' --ticking --ticks 6 $guide_keys "$@" \
    -- "$build/tova"
}
tova_full() {
  # shellcheck disable=SC2086
  driver --cwd "$work/full" --env "TOVA_DRIVES=C=$work/full" --marker 'TOVA  Ver1.01' \
    --marker 'Board 20' --marker '╰' --ticking $guide_keys "$@" -- "$build/tova"
}
# The screens each guide key left, with their colours, for the yardstick:
# plain ncurses (bench/plain_pages.c) going through the same screens sends
# what it finds changed between them.
tova_demo --screens "$work/demo-screen" >/dev/null
tova_full --screens "$work/full-screen" >/dev/null
cc -O2 "$top/bench/plain_pages.c" -lncursesw -o "$work/plain_pages"
plain_pages() {
  prefix=$1
  driver --cwd "$work" --marker 'TOVA  Ver1.01' --marker '╰' \
    --key j --key j --key j --key j -- "$work/plain_pages" \
    "${prefix}0.txt" "${prefix}1.txt" "${prefix}2.txt" "${prefix}3.txt" "${prefix}4.txt"
}

: >"$work/runs"
n=0
while [ "$n" -lt "$runs" ]; do
  # Who goes first takes turns.
  if [ $((n % 2)) -eq 0 ]; then
    printf 'plain-demo %s\n' "$(plain_pages "$work/demo-screen")" >>"$work/runs"
    printf 'demo %s\n' "$(tova_demo)" >>"$work/runs"
    printf 'plain-full %s\n' "$(plain_pages "$work/full-screen")" >>"$work/runs"
    printf 'full %s\n' "$(tova_full)" >>"$work/runs"
  else
    printf 'full %s\n' "$(tova_full)" >>"$work/runs"
    printf 'plain-full %s\n' "$(plain_pages "$work/full-screen")" >>"$work/runs"
    printf 'demo %s\n' "$(tova_demo)" >>"$work/runs"
    printf 'plain-demo %s\n' "$(plain_pages "$work/demo-screen")" >>"$work/runs"
  fi
  n=$((n + 1))
done

python3 - "$work/runs" <<'PY'
import json, statistics, sys
runs = {}
for line in open(sys.argv[1]):
    label, data = line.split(' ', 1)
    runs.setdefault(label, []).append(json.loads(data))
demo = runs['demo']
med = statistics.median
# The first change after the whole first frame places the cursor afresh.
ticks = [b for r in demo for b in r['tick_bytes'][1:]]
print('clock, one change a second on the demo (bytes): median %s, max %s, first after the '
      'start %s' % (med(ticks), max(ticks), med(r['tick_bytes'][0] for r in demo)))
# Nine changes in ten are of the last digit alone.
ok = med(ticks) <= 12
for label, what in (('demo', 'demo'), ('full', 'full tables')):
    rs, plain = runs[label], runs['plain-' + label]
    names = ('open', 'page down', 'page down', 'page up')
    shown = []
    for i, key in enumerate(names):
        ours = med(r['key_bytes'][i] for r in rs)
        theirs = med(p['key_bytes'][i] for p in plain)
        ratio = med(r['key_bytes'][i] / p['key_bytes'][i] for r, p in zip(rs, plain))
        shown.append('%s %s / %s = %.2f' % (key, ours, theirs, ratio))
        ok = ok and ratio <= 1.2
    print('tova guide, %s (bytes, tova / plain ncurses): %s' % (what, '; '.join(shown)))
print('targets: clock change (median) <= 12 bytes, each guide key <= 1.2 x plain ncurses: %s' %
      ('met' if ok else 'missed'))
sys.exit(0 if ok else 1)
PY

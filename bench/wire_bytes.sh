#!/bin/sh
# Bytes on the wire for the title clock and the key guide, as whole
# processes in an 80x25 tmux pane (bench/wire_bytes.py), beside nnn's help:
#   - the bytes of each clock change while tova sits idle on the demo
#     archive (target: at most 12 for a one-digit change);
#   - opening the key guide (End, the demo's HELP key) and turning its pages
#     (PgDn, PgDn, PgUp), on the demo archive and on the full-tables archive
#     (bench/frame_archives.sh), against opening nnn's help (?) and turning
#     its page (PgDn), in turns within the same run, as medians of paired
#     ratios (target: within 1.2 x).
#
#   bench/wire_bytes.sh [BUILD_DIR] [RUNS]
#
# Needs tmux, python3 and nnn; BUILD_DIR holds tova and bench/list_load_bench.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
runs=${2:-5}

for tool in tmux python3 nnn; do
  command -v "$tool" >/dev/null || { echo "wire_bytes: needs $tool" >&2; exit 2; }
done
[ -x "$build/tova" ] && [ -x "$build/bench/list_load_bench" ] ||
  { echo "wire_bytes: build tova and list_load_bench in $build first" >&2; exit 2; }

. "$top/bench/frame_archives.sh"
bench_workspace wire

cp -a "$top/demo" "$work/demo"
(cd "$work/demo" && ./stamp_dates.sh)
make_full_archive "$work/full"
make_files "$work/files" 510

driver() {
  python3 "$top/bench/wire_bytes.py" --sock "$work/tmux.sock" --pipe "$work/pipe.out" "$@"
}
guide_keys='--key End --key NPage --key NPage --key PPage'
tova_demo() {
  # shellcheck disable=SC2086
  driver --cwd "$work/demo" --env "TOVA_DRIVES=D=$work/demo;C=$work/home;Z=/" \
    --env TOVA_DEMO=D: --marker 'TOVA  Ver1.01' --marker '╰' --ticking --ticks 6 $guide_keys \
    -- "$build/tova"
}
tova_full() {
  # shellcheck disable=SC2086
  driver --cwd "$work/full" --env "TOVA_DRIVES=C=$work/full" --marker 'TOVA  Ver1.01' \
    --marker 'Board 20' --marker '╰' --ticking $guide_keys -- "$build/tova"
}
nnn_help() {
  driver --cwd "$work/files" --marker 'file001.txt' --marker 'file020.txt' \
    --key '?' --key NPage -- "$(command -v nnn)" "$work/files"
}

: >"$work/runs"
n=0
while [ "$n" -lt "$runs" ]; do
  # Who goes first takes turns.
  if [ $((n % 2)) -eq 0 ]; then
    printf 'nnn %s\n' "$(nnn_help)" >>"$work/runs"
    printf 'demo %s\n' "$(tova_demo)" >>"$work/runs"
    printf 'full %s\n' "$(tova_full)" >>"$work/runs"
  else
    printf 'full %s\n' "$(tova_full)" >>"$work/runs"
    printf 'demo %s\n' "$(tova_demo)" >>"$work/runs"
    printf 'nnn %s\n' "$(nnn_help)" >>"$work/runs"
  fi
  n=$((n + 1))
done

python3 - "$work/runs" <<'PY'
import json, statistics, sys
runs = {}
for line in open(sys.argv[1]):
    label, data = line.split(' ', 1)
    runs.setdefault(label, []).append(json.loads(data))
nnn, demo, full = runs['nnn'], runs['demo'], runs['full']
med = statistics.median
# The first change after the whole first frame places the cursor afresh.
ticks = [b for r in demo for b in r['tick_bytes'][1:]]
print('clock, one change a second on the demo (bytes): median %s, max %s, first after the '
      'start %s' % (med(ticks), max(ticks), med(r['tick_bytes'][0] for r in demo)))
print('nnn help: open %s, page %s (medians of %d runs)' %
      (med(r['key_bytes'][0] for r in nnn), med(r['key_bytes'][1] for r in nnn), len(nnn)))
# Nine changes in ten are of the last digit alone.
ok = med(ticks) <= 12
for label, rs in (('demo', demo), ('full tables', full)):
    opened = [r['key_bytes'][0] for r in rs]
    pages = [b for r in rs for b in r['key_bytes'][1:]]
    open_ratio = med(t['key_bytes'][0] / n['key_bytes'][0] for t, n in zip(rs, nnn))
    page_ratio = med(max(t['key_bytes'][1:]) / n['key_bytes'][1] for t, n in zip(rs, nnn))
    print('tova guide, %s: open %s, pages %s (largest %s); x nnn: open %.2f, largest page %.2f' %
          (label, med(opened), med(pages), max(pages), open_ratio, page_ratio))
    ok = ok and open_ratio <= 1.2 and page_ratio <= 1.2
print('targets: clock change (median) <= 12 bytes, guide open and page <= 1.2 x nnn: %s' %
      ('met' if ok else 'missed'))
sys.exit(0 if ok else 1)
PY

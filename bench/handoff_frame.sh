#!/bin/sh
# The hand-off benchmark, as whole processes in an 80x25 tmux pane, each run
# on a fresh tmux server polled through one control-mode client
# (bench/startup_frame.py), in turns within the same run:
#   - a round trip of one hand-off with full tables (SMAX 585, IMAX 819):
#     tovarun tova is up, F1 runs `true`; from the key to tova's screen
#     complete again (saved, ended, `true` run, started, restored, drawn),
#     through EMS and through the temporary file;
#   - a bare start of tova on the same tables (to its first complete frame,
#     every section built) and a bare `tovarun true` (to its end);
#   - F2, a macro whose one statement is the command line `true`, through
#     EMS: what reading the macro back and resuming it adds to F1.
# Targets: each round trip under 10 ms and under 2 x the bare start; the
# macro's at most 1 ms more than F1's.
#
#   bench/handoff_frame.sh [BUILD_DIR] [RUNS]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
case $build in /*) ;; *) build="$PWD/$build" ;; esac
runs=${2:-20}

for tool in tmux python3; do
  command -v "$tool" >/dev/null || { echo "handoff_frame: needs $tool" >&2; exit 2; }
done
. "$top/bench/frame_archives.sh"
cmake -S "$top" -B "$build" >/dev/null
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8
cmake --build "$build" -j "$jobs" --target tova tovarun list_load_bench >/dev/null

bench_workspace handoff

make_full_archive "$work/full"
printf '%s\r\n' '[FUNC]' '01 true	true' '02 macro	(ONE' >>"$work/full/TOVA.CFG"
printf '%s\r\n' '[MCR]' '(ONE' 'true' ')' >>"$work/full/TOVA.CFG"
# `true` is found along PATH, so the host's directories are drive Z.
drives="TOVA_DRIVES=C=$work/full;Z=/"

driver() {
  mode=$1
  shift
  frame_driver "$mode" --cwd "$work/full" --env "$drives" --env "TMP=$work/tmp" "$@"
}
full_markers() {
  mode=$1
  key=$2
  shift 2
  driver "$mode" --marker 'TOVA  Ver1.01' --marker 'Collection' --marker 'Board 20' --marker '╰' \
    --count 'TOVA  Ver1.01' --pipe "$work/out" --key "$key" -- "$@"
}

full_markers frame F1 "$build/tova" >/dev/null
: >"$work/runs"
n=0
while [ "$n" -lt "$runs" ]; do
  printf 'bare %s\n' "$(full_markers frame F1 "$build/tova")" >>"$work/runs"
  printf 'true %s\n' "$(driver exit -- "$build/tovarun" /bin/true)" >>"$work/runs"
  printf 'ems %s\n' "$(full_markers again F1 "$build/tovarun" "$build/tova")" >>"$work/runs"
  printf 'file %s\n' "$(full_markers again F1 "$build/tovarun" -e 0 "$build/tova")" >>"$work/runs"
  printf 'macro %s\n' "$(full_markers again F2 "$build/tovarun" "$build/tova")" >>"$work/runs"
  n=$((n + 1))
done

python3 - "$work/runs" <<'PY'
import json, statistics, sys
runs = {}
for line in open(sys.argv[1]):
    label, data = line.split(' ', 1)
    runs.setdefault(label, []).append(json.loads(data))
def med(label, key):
    return statistics.median(r[key] for r in runs[label])
bare = med('bare', 'first_frame_ms')
print('median of %d runs (ms)' % len(runs['bare']))
print('  bare start of tova, full tables, first frame   %8.2f' % bare)
print('  bare tovarun true, to its end                  %8.2f' % med('true', 'exit_ms'))
ok = True
for label, what in (('ems', 'EMS'), ('file', 'temporary file')):
    t = med(label, 'again_ms')
    print('  round trip through %-26s %8.2f  (%.2f x the bare start)' % (what, t, t / bare))
    if t >= 10 or t >= 2 * bare:
        print('target missed: round trip through %s' % what)
        ok = False
# Turn by turn, against the bare `tovarun true` of the same turn.
paired = statistics.median(e['again_ms'] / t['exit_ms'] for e, t in zip(runs['ems'], runs['true']))
print('  round trip through EMS per bare tovarun true   %8.2f  (median of paired ratios)' % paired)
macro = med('macro', 'again_ms')
added = macro - med('ems', 'again_ms')
print('  round trip of a macro with one command line    %8.2f  (%+.2f against F1)' % (macro, added))
if added > 1.0:
    print('target missed: the macro adds more than 1 ms')
    ok = False
sys.exit(0 if ok else 1)
PY

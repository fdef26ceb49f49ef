#!/bin/sh
# What resuming a macro adds to a hand-off, as whole processes in an 80x25
# tmux pane (bench/startup_frame.py, a fresh tmux server each run), in turns
# within the same run on the full tables of bench/handoff_frame.sh:
#   - F1 runs `true` directly;
#   - F2 calls a macro whose one statement is the command line `true`, so the
#     restart also reads the macro back and resumes it.
# Both from the key to tova's screen complete again, through EMS.
# Target: the macro's round trip at most 1 ms more than the direct one.
#
#   bench/macro_handoff_frame.sh [BUILD_DIR] [RUNS]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
runs=${2:-20}
case $build in /*) ;; *) build="$PWD/$build" ;; esac

for tool in tmux python3; do
  command -v "$tool" >/dev/null || { echo "macro_handoff_frame: needs $tool" >&2; exit 2; }
done
. "$top/bench/frame_archives.sh"
cmake -S "$top" -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target tova tovarun list_load_bench \
  >/dev/null

work=$(mktemp -d /tmp/tova-macro-handoff-XXXXXX)
trap 'rm -rf "$work"' EXIT INT TERM
mkdir -p "$work/home" "$work/tmp"
export LANG=C.UTF-8 LC_ALL=C.UTF-8 HOME="$work/home" TMPDIR="$work/tmp"
unset TMUX

make_full_archive "$work/full"
printf '%s\r\n' '[FUNC]' '01 true	true' '02 macro	(ONE' >>"$work/full/TOVA.CFG"
printf '%s\r\n' '[MCR]' '(ONE' 'true' ')' >>"$work/full/TOVA.CFG"
drives="TOVA_DRIVES=C=$work/full;Z=/"

round_trip() {
  key=$1
  python3 "$top/bench/startup_frame.py" again --sock "$work/tmux.sock" --cwd "$work/full" \
    --env "$drives" --env "TMP=$work/tmp" \
    --marker 'TOVA  Ver1.01' --marker 'Collection' --marker 'Board 20' --marker '╰' \
    --count 'TOVA  Ver1.01' --pipe "$work/out" --key "$key" -- "$build/tovarun" "$build/tova"
}

round_trip F2 >/dev/null
: >"$work/runs"
n=0
while [ "$n" -lt "$runs" ]; do
  printf 'direct %s\n' "$(round_trip F1)" >>"$work/runs"
  printf 'macro %s\n' "$(round_trip F2)" >>"$work/runs"
  n=$((n + 1))
done

python3 - "$work/runs" <<'PY'
import json, statistics, sys
runs = {}
for line in open(sys.argv[1]):
    label, data = line.split(' ', 1)
    runs.setdefault(label, []).append(json.loads(data))
direct = statistics.median(r['again_ms'] for r in runs['direct'])
macro = statistics.median(r['again_ms'] for r in runs['macro'])
print('median of %d runs (ms), round trip through EMS' % len(runs['direct']))
print('  F1: `true` directly                            %8.2f' % direct)
print('  F2: a macro whose command line is `true`        %8.2f  (+%.2f)' % (macro, macro - direct))
if macro - direct > 1.0:
    print('target missed: the macro adds more than 1 ms')
    sys.exit(1)
PY

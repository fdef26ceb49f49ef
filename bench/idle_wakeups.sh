#!/bin/sh
# How often an idle program wakes up, as whole processes in an 80x25 tmux
# pane (C.UTF-8), each on a fresh private tmux server: once the program has
# drawn and settled, its voluntary context switches (/proc/PID/status) are
# read, nothing is typed for SECONDS, and they are read again. In turns
# within the same run:
#   - tova on the demo archive through tovarun, as scripts/demo.sh starts it,
#     with the clock on (the launcher, which only waits for its child, is
#     counted on its own line);
#   - less on a text file.
# Prints the median wake-ups per second of the rounds for each, and checks
# that tova's clock went on ticking meanwhile.
# Target: tova at most 2 wake-ups a second.
#
#   bench/idle_wakeups.sh [BUILD_DIR] [SECONDS] [ROUNDS]
#
# Needs tmux and less.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
seconds=${2:-20}
rounds=${3:-3}
settle=3

for tool in tmux less; do
  command -v "$tool" >/dev/null || { echo "idle_wakeups: needs $tool" >&2; exit 2; }
done

cmake -S "$top" -B "$build" >/dev/null
build=$(cd "$build" && pwd)
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target tova tovarun >/dev/null

work=$(mktemp -d /tmp/tova-idle-XXXXXX)
# A server of its own for each run: a server killed is not gone at once.
runs=0
sock="$work/tmux0.sock"
tm() { tmux -S "$sock" -f /dev/null "$@"; }
trap 'tm kill-server 2>/dev/null || true; rm -rf "$work"' EXIT INT TERM
mkdir -p "$work/home" "$work/tmp"
export LANG=C.UTF-8 LC_ALL=C.UTF-8 HOME="$work/home" TMPDIR="$work/tmp"
unset TMUX

# The demo archive, dated as the morning after a session.
cp -a "$top/demo" "$work/demo"
(cd "$work/demo" && ./stamp_dates.sh)
cp "$top/README.md" "$work/text.txt"

switches() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$1/status"; }
clock_text() { tm capture-pane -p -t b | head -n 1 | grep -o '[0-9][0-9]:[0-9][0-9]:[0-9][0-9]' || true; }

# measure LABEL MARKER COMMAND: prints "LABEL RATE" lines, one per process
# measured (tova: its own and the launcher's).
measure() {
  label=$1
  marker=$2
  shift 2
  runs=$((runs + 1))
  sock="$work/tmux$runs.sock"
  tm new-session -d -s b -x 80 -y 25 -c "$work/demo" "$@" \; set -g extended-keys on
  i=0
  until tm capture-pane -p -t b 2>/dev/null | grep -qF "$marker"; do
    i=$((i + 1))
    if [ "$i" -gt 200 ]; then
      echo "idle_wakeups: $label did not show '$marker'" >&2
      tm capture-pane -p -t b >&2 || true
      exit 1
    fi
    sleep 0.05
  done
  # Past the start: the idle re-scan, the idle tasks.
  sleep "$settle"
  pid=$(tm display -p -t b '#{pane_pid}')
  child=
  if [ "$label" = tova ]; then
    child=$(cat "/proc/$pid/task/$pid/children" | awk '{ print $1 }')
    clock_before=$(clock_text)
  fi
  a=$(switches "$pid")
  [ -n "$child" ] && ca=$(switches "$child")
  sleep "$seconds"
  b=$(switches "$pid")
  [ -n "$child" ] && cb=$(switches "$child")
  if [ -n "$child" ]; then
    clock_after=$(clock_text)
    if [ -z "$clock_before" ] || [ "$clock_before" = "$clock_after" ]; then
      echo "idle_wakeups: tova's clock did not tick ('$clock_before', '$clock_after')" >&2
      exit 1
    fi
    echo "tova $(( (cb - ca) * 1000 / seconds ))"
    echo "tovarun $(( (b - a) * 1000 / seconds ))"
  else
    echo "$label $(( (b - a) * 1000 / seconds ))"
  fi
  tm kill-server
}

demo_env="TOVA_DRIVES=D=$work/demo;C=$work/home;Z=/"
: >"$work/rates"
n=0
while [ "$n" -lt "$rounds" ]; do
  measure tova 'TOVA  Ver1.01' env "$demo_env" TOVA_DEMO=D: PATH="$build:$PATH" \
    "$build/tovarun" "$build/tova" >>"$work/rates"
  measure less '# TOVA for Linux terminals' less "$work/text.txt" >>"$work/rates"
  n=$((n + 1))
done

# The rates are in thousandths of a wake-up per second.
echo "wake-ups per second while idle, median of $rounds rounds of $seconds s"
status=0
for label in tova tovarun less; do
  median=$(awk -v l="$label" '$1 == l { print $2 }' "$work/rates" | sort -n |
    awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
                              printf "%.2f", m / 1000 }')
  all=$(awk -v l="$label" '$1 == l { printf " %.2f", $2 / 1000 }' "$work/rates")
  printf '  %-8s %8s   (rounds:%s)\n' "$label" "$median" "$all"
  if [ "$label" = tova ] && awk -v m="$median" 'BEGIN { exit !(m > 2) }'; then
    echo "target missed: tova wakes more than 2 times a second"
    status=1
  fi
done
exit "$status"

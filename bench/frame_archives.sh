# Sourced by the frame benchmarks. make_full_archive DIR: the list
# benchmark's archive, whose list fills the largest tables (SMAX 585, IMAX
# 819), with the demo's keys and colours and no CHECK, so that every section
# is built before the first frame. Needs $build/bench/list_load_bench.
make_full_archive() {
  "$build/bench/list_load_bench" --generate "$1"
  printf '%s\r\n' '[KEY]' '01 [UP]' '02 [DN]' '03 [<-]' '04 [->]' '05 [RLDN]' '06 [RLUP]' \
    '07 F' '08 E' '09 R' '10 L' '11 B' '12 [SPACE]' '13 [HOME]' '14 [DEL]' '15 C' '16 M' \
    '17 X' '18 [HELP]' '19 Q,[ESC]' '[COLOR]' '2:3:E:F:20E:6' >>"$1/TOVA.CFG"
}

# bench_workspace NAME: a scratch directory in $work, removed on the way
# out, with a home and a TMPDIR of its own, a UTF-8 locale and no tmux of
# the caller's.
bench_workspace() {
  work=$(mktemp -d "/tmp/tova-$1-XXXXXX")
  trap 'rm -rf "$work"' EXIT INT TERM
  mkdir -p "$work/home" "$work/tmp"
  export LANG=C.UTF-8 LC_ALL=C.UTF-8 HOME="$work/home" TMPDIR="$work/tmp"
  unset TMUX
}

# make_files DIR COUNT: empty files file001.txt and on, as a peer's directory.
make_files() {
  mkdir -p "$1"
  n=1
  while [ "$n" -le "$2" ]; do
    : >"$1/$(printf 'file%03d.txt' "$n")"
    n=$((n + 1))
  done
}

# frame_driver MODE [HARNESS ARGS...]: one run of the frame harness
# (bench/startup_frame.py) on the workspace's own tmux server.
frame_driver() {
  frame_mode=$1
  shift
  python3 "$top/bench/startup_frame.py" "$frame_mode" --sock "$work/tmux.sock" "$@"
}

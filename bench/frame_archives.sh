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

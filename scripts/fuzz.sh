#!/bin/sh
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each of
# them (configuration reader, key decoder, list/title/board lines, command
# words) for a
# bounded time (default 120 seconds each):
#   scripts/fuzz.sh [SECONDS]
# Findings (crash-*, timeout-*, leak-*) are written to build-fuzz/findings/.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-120}
build="$top/build-fuzz"
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTOVA_FUZZ=ON -DTOVA_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target config_fuzz key_decoder_fuzz list_lines_fuzz command_words_fuzz >/dev/null

corpus="$build/corpus/config"
mkdir -p "$corpus" "$build/findings"
cp "$top/demo/TOVA.CFG" "$corpus/demo.cfg"
printf '[LIST]\r\nSMAX=10\r\nIMAX=20\r\n' >"$corpus/minimal.cfg"
printf '[KEY]\r\n01 [UP],^E\r\n02 \\[F01]\t[F16]\r\n[COLOR]\r\n1:E1:C1:41:A5:25\r\n' >"$corpus/keys.cfg"
printf '[FUNC]\r\n01 LABEL\tcmd $@\r\n[GRPH]\r\nA=ls\r\n[MCR]\r\n(X\r\n)\r\n' >"$corpus/func.cfg"

dict="$build/config.dict"
cat >"$dict" <<'WORDS'
"[MSG]"
"[MODE]"
"[TOOL]"
"[LIST]"
"[BROWSE1]"
"[BROWSE4]"
"[FUNC]"
"[GRPH]"
"[KEY]"
"[COLOR]"
"[MCR]"
"DELETE="
"WARP="
"DELAY="
"CHECK="
"BTYPE="
"FTYPE="
"FILER="
"EDITOR="
"SMAX="
"IMAX="
"MENU="
"[F"
"[UP]"
"[RLUP]"
"[SPACE]"
"\\[F"
"\x0d\x0a"
"\x1a"
"\x81\x40"
WORDS

# The reader's messages go to stdout; -close_fd_mask=1 keeps them out of the log.
cd "$build/findings"
"$build/fuzz/config_fuzz" -max_total_time="$seconds" -close_fd_mask=1 -max_len=4096 \
  -dict="$dict" -print_final_stats=1 "$corpus"

mkdir -p "$build/corpus/keys" "$build/corpus/lines"
printf '\033[1;2P\033OP\033[13;2u\033a\346\227\245' >"$build/corpus/keys/seed"
"$build/fuzz/key_decoder_fuzz" -max_total_time="$seconds" -max_len=512 -print_final_stats=1 \
  "$build/corpus/keys"

find "$top/demo/FORUM" "$top/demo/LOG" -type f -size -8k -exec cp {} "$build/corpus/lines/" \;
"$build/fuzz/list_lines_fuzz" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
  "$build/corpus/lines"

mkdir -p "$build/corpus/words"
printf 'rec \001$(PWN)\002;echo "a \001C:\\X\002" >\001x\002' >"$build/corpus/words/seed"
"$build/fuzz/command_words_fuzz" -max_total_time="$seconds" -max_len=512 -print_final_stats=1 \
  "$build/corpus/words"

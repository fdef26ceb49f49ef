#!/bin/sh
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each of
# them (configuration reader, key decoder, list/title/board lines, command
# words, macros, the DOS names of host names) for a bounded time (default 120 seconds each), or only the
# targets named:
#   scripts/fuzz.sh [SECONDS [TARGET...]]
# TOVA_FUZZ_BUILD names another build directory (default build-fuzz).
# Findings (crash-*, timeout-*, leak-*) are written to its findings/.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-120}
[ $# -gt 0 ] && shift
targets=${*:-config_fuzz key_decoder_fuzz list_lines_fuzz command_words_fuzz macro_fuzz dos_names_fuzz}
build=${TOVA_FUZZ_BUILD:-$top/build-fuzz}
case $build in /*) ;; *) build="$top/$build" ;; esac
wanted() { case " $targets " in *" $1 "*) return 0 ;; esac; return 1; }
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTOVA_FUZZ=ON -DTOVA_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target $targets >/dev/null

mkdir -p "$build/findings"

if wanted config_fuzz; then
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
fi

if wanted key_decoder_fuzz; then
mkdir -p "$build/corpus/keys"
printf '\033[1;2P\033OP\033[13;2u\033a\346\227\245' >"$build/corpus/keys/seed"
"$build/fuzz/key_decoder_fuzz" -max_total_time="$seconds" -max_len=512 -print_final_stats=1 \
  "$build/corpus/keys"
fi

if wanted list_lines_fuzz; then
mkdir -p "$build/corpus/lines"
find "$top/demo/FORUM" "$top/demo/LOG" -type f -size -8k -exec cp {} "$build/corpus/lines/" \;
"$build/fuzz/list_lines_fuzz" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
  "$build/corpus/lines"
fi

if wanted command_words_fuzz; then
mkdir -p "$build/corpus/words"
printf 'rec \001$(PWN)\002;echo "a \001C:\\X\002" >\001x\002' >"$build/corpus/words/seed"
"$build/fuzz/command_words_fuzz" -max_total_time="$seconds" -max_len=512 -print_final_stats=1 \
  "$build/corpus/words"
fi

if wanted macro_fuzz; then
# The invocation up to LF, the [MCR] section up to NUL, then the keys (see
# fuzz/macro_fuzz.cpp). The target changes directory: the corpus path is
# absolute.
corpus="$build/corpus/macro"
mkdir -p "$corpus"
printf '\020(M\n(M\r\n:L\r\n.J N L\r\n)\r\n' >"$corpus/loop"
printf '\027(M $@\n(M\r\n$A=one\r\nrec $A\r\n(SUB $1\r\n.? done\r\n)\r\n(SUB\r\n$B=two\r\nrec $B $1\r\n(DEEP\r\n)\r\n(DEEP\r\n.I $B=two\r\n{\r\nrec deep\r\n}\r\n)\r\n\000\371' >"$corpus/nested"
printf '\020(DOS\n(DOS\r\n.< DOS,$0\r\n.X $0\r\n.S menu,2,20,$A\r\nONE,1\r\nTWO,2\r\n.Q q,sure\r\n.K [F1],A,^C\r\n.> LOG.TXT,$A,Y\r\n.# C:\\ARC\r\n.B 0\r\n.E $A\r\n.R\r\n.J R X\r\n:X\r\n.J T X\r\n.J S X\r\n.J C X\r\n)\r\n\000ls\371\372\371\371\373\371Y' >"$corpus/dialogs"
sed -n '/^\[MCR\]/,$p' "$top/demo/TOVA.CFG" | { printf '\027(VIEWER $@\n'; cat; printf '\000\373\371'; } >"$corpus/demo"
dict="$build/macro.dict"
cat >"$dict" <<'WORDS'
"\x0d\x0a"
"(M"
"(SUB"
".<"
".>"
".?"
".#"
".B"
".E"
".I"
".J N"
".J R"
".J S"
".J T"
".K"
".Q"
".R"
".S"
".X"
".C"
"$@"
"$<"
"$1"
"$A"
"%TMP%"
":L"
"{"
"}"
")"
"\x81\x40"
WORDS
cd "$build/findings"
"$build/fuzz/macro_fuzz" -max_total_time="$seconds" -close_fd_mask=1 -handle_int=0 -max_len=2048 \
  -dict="$dict" -print_final_stats=1 "$corpus"
fi

if wanted dos_names_fuzz; then
# One directory's names, separated by NUL: names that need aliases, names
# whose aliases meet, Shift-JIS, UTF-8 and bytes that are neither.
mkdir -p "$build/corpus/names"
printf 'readme.txt\000README.TXT\000Long File Name.text\000LongFi~1.tex\000.profile\000a.b.c' \
  >"$build/corpus/names/aliases"
printf '\203f\201[\203^.TXT\000\346\227\245\346\234\254\350\252\236.txt\000\202\201\202\202.DOC\000\202`\202a.DOC\000\377\376x' \
  >"$build/corpus/names/japanese"
"$build/fuzz/dos_names_fuzz" -max_total_time="$seconds" -max_len=1024 -print_final_stats=1 \
  "$build/corpus/names"
fi

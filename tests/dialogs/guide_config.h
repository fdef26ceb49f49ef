// The TOVA.CFG of the key guide tests, headless and in the terminal: page
// keys P and N for the shell, GRPH commands that are long, cut inside a
// two-byte character or missing, and [COLOR] entry 1 for the shell's guide.
#pragma once

#include <string>

#include "platform/encoding.h"

inline std::string guide_test_config() {
  return sjis::from_utf8(
      "[LIST]\r\n"
      "SMAX=10\r\n"
      "IMAX=20\r\n"
      "\r\n"
      "[GRPH]\r\n"
      "A=less $@\r\n"
      "B=echo 0123456789012345678901234567890123456789012345678901234567890123\r\n"
      "C=echo 日本語の長いコマンドはここで切れて二バイト文字の途中では切らない\r\n"
      "E=vi $@\r\n"
      "P=page one ends here\r\n"
      "Q=page two starts here\r\n"
      "Z=exit\r\n"
      "\r\n"
      "[KEY]\r\n"
      "01 [UP],K\r\n"
      "02 [DN],J\r\n"
      "03 [<-]\r\n"
      "04 [->]\r\n"
      "05 P\r\n"
      "06 N\r\n"
      "07 F\r\n"
      "09 \\[F05]\r\n"
      "10 L\r\n"
      "11 ^F\r\n"
      "12 [SPACE]\r\n"
      "13 *A\r\n"
      "14 [DEL]\r\n"
      "15 C\r\n"
      "16 M\r\n"
      "17 ^[F01]\r\n"
      "18 [HELP],?\r\n"
      "19 Q,[ESC]\r\n"
      "\r\n"
      "[COLOR]\r\n"
      "2:3:E:F:20E:6\r\n"
      "1:5:6:2:204:0\r\n");
}

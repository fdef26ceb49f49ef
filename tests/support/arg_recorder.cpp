/*
 * Holds the recorder script and the same encoding in C++, so a test can compare both: arguments
 * "a" and "" give "61..", without the script's closing newline.
 */
#include "support/arg_recorder.h"

namespace test_support {

const char ARG_RECORDER[] =
    "#!/bin/sh\n"
    "for a; do printf '%s' \"$a\" | od -An -tx1 -v | tr -d ' \\n'; printf '.'; done >> \"$REC\"\n"
    "echo >> \"$REC\"\n";

std::string recorded_line(const std::vector<std::string>& args) {
  static const char DIGITS[] = "0123456789abcdef";
  std::string line;
  for (const std::string& a : args) {
    for (unsigned char c : a) line += std::string{DIGITS[c >> 4], DIGITS[c & 15]};
    line += '.';
  }
  return line;
}

}  // namespace test_support

#!/bin/sh
# Checks that every include goes down the layers, never up:
#   platform/   the host layer: nothing of the system above it
#   common/     in this order, each folder including only itself and those
#               before it:
#                 text ← state ← ui ← handoff ← command ← fileops ← macro ← startup
#   shell/, filer/, launcher/   the programs, over all of common/
# Nothing above platform/ includes a host (POSIX, terminal, iconv) header.
#   scripts/check_layers.sh [ROOT]      checks the tree at ROOT (the repo)
#   scripts/check_layers.sh --self-test checks that an upward include fails
set -eu

LAYERS="text state ui handoff command fileops macro startup"
HOST_HEADERS='unistd|fcntl|termios|signal|poll|dirent|curses|ncurses|ncursesw/[a-z]+|iconv|spawn|pthread|sys/[a-z_]+|netinet/[a-z_]+|arpa/[a-z_]+'

check() {
  root=$1
  # file:line:#include "path" for every include, read by one awk.
  (cd "$root" && find common platform shell filer launcher \( -name '*.h' -o -name '*.cpp' \) \
    2>/dev/null | sort | xargs grep -H '^[[:space:]]*#[[:space:]]*include' /dev/null) |
    awk -v layers="$LAYERS" -v host="^($HOST_HEADERS)\\.h$" '
      BEGIN { n = split(layers, names, " "); for (i = 1; i <= n; ++i) rank[names[i]] = i }
      {
        file = $0; sub(/:.*/, "", file)
        inc = $0; sub(/^[^:]*:[[:space:]]*#[[:space:]]*include[[:space:]]*/, "", inc); sub(/[[:space:]].*/, "", inc)
        split(file, fp, "/"); top = fp[1]
        target = substr(inc, 2, length(inc) - 2)
        if (substr(inc, 1, 1) == "<") {
          if (top != "platform" && target ~ host) bad(file ": includes the host header " inc " above the platform layer")
          next
        }
        split(target, tp, "/"); ttop = tp[1]
        if (top == "platform" && (ttop == "common" || ttop == "shell" || ttop == "filer" || ttop == "launcher"))
          bad(file ": the platform layer includes " inc)
        if (top != "common") next
        if (ttop == "shell" || ttop == "filer" || ttop == "launcher") bad(file ": common/ includes a program'"'"'s " inc)
        if (ttop != "common") next
        own = fp[2]; other = tp[2]
        if (!(own in rank)) bad(file ": common/" own "/ has no place in the layers (" layers ")")
        else if (!(other in rank) || rank[other] > rank[own] || (rank[other] == rank[own] && other != own))
          bad(file ": common/" own "/ includes " inc ", which is not below it")
      }
      function bad(text) { print text > "/dev/stderr"; failed = 1 }
      END { exit failed }'
}

self_test() {
  here=$(cd "$(dirname "$0")/.." && pwd)
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  cp -r "$here/common" "$here/platform" "$here/shell" "$tmp/"
  check "$tmp" || { echo "self-test: the tree itself does not pass" >&2; return 1; }
  for inject in 'common/text/sjis.cpp|#include "common/ui/screen.h"' \
    'common/ui/screen.cpp|#include "common/command/run.h"' \
    'common/state/settings.cpp|#include "common/handoff/store.h"' \
    'common/command/run.cpp|#include "shell/list_model.h"' \
    'common/ui/screen.cpp|#include <unistd.h>' \
    'platform/host/dos.cpp|#include "common/text/sjis.h"'; do
    file=${inject%%|*}
    line=${inject#*|}
    cp "$tmp/$file" "$tmp/$file.orig"
    printf '%s\n' "$line" >>"$tmp/$file"
    if check "$tmp" 2>/dev/null; then
      echo "self-test: '$line' in $file was not refused" >&2
      return 1
    fi
    mv "$tmp/$file.orig" "$tmp/$file"
  done
  echo "self-test: every upward include was refused"
}

if [ "${1:-}" = --self-test ]; then
  self_test
else
  check "${1:-$(cd "$(dirname "$0")/.." && pwd)}" && echo "layers: every include goes down"
fi

#!/bin/sh
# Checks that every include goes down the layers, never up:
#   platform/   the host layer: nothing of the system above it
#   common/     in this order, each folder including only itself and those
#               before it:
#                 text ← state ← ui ← handoff ← command ← fileops ← macro ← startup
#   shell/, filer/, launcher/   the programs, over all of common/
# Nothing above platform/ includes a host (POSIX, terminal, iconv) header.
# Inside one common/ folder the includes go one way too: no include cycle
# between its files, where a .cpp counts as one file with its own header
# (same name), since what it includes is what that part needs.
#   scripts/check_layers.sh [ROOT]      checks the tree at ROOT (the repo)
#   scripts/check_layers.sh --self-test checks that an upward include and an
#                                       include cycle fail
set -eu

LAYERS="text state ui handoff command fileops macro startup"
HOST_HEADERS='unistd|fcntl|termios|signal|poll|dirent|curses|ncurses|ncursesw/[a-z]+|iconv|spawn|pthread|sys/[a-z_]+|netinet/[a-z_]+|arpa/[a-z_]+'

check() {
  root=$1
  # file:line:#include "path" for every include, read by one awk.
  (cd "$root" && find common platform shell filer launcher \( -name '*.h' -o -name '*.cpp' \) \
    2>/dev/null | sort | xargs grep -H '^[[:space:]]*#[[:space:]]*include' /dev/null) |
    awk -v layers="$LAYERS" -v host="^($HOST_HEADERS)\\.h$" '
      BEGIN {
        n = split(layers, names, " "); for (i = 1; i <= n; ++i) rank[names[i]] = i
      }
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
        if (other == own) edge(file, target, inc)
      }
      function bad(text) { print text > "/dev/stderr"; failed = 1 }
      # A file of a folder as the cycle check sees it: a .cpp and its header are one.
      function part(path) { sub(/\.(h|cpp)$/, "", path); return path }
      function edge(file, target, inc,    from, to) {
        from = part(file); to = part(target)
        if (from == to || ((from, to) in why)) return
        if (!(from in outs)) { parts[++nparts] = from; outs[from] = 0 }
        if (!(to in outs)) { parts[++nparts] = to; outs[to] = 0 }
        out[from, ++outs[from]] = to
        why[from, to] = file " includes " inc
      }
      # Depth-first: an include that leads back to a part still being
      # walked closes a cycle, told with the includes that make it.
      function walk(p,    i, q, k, text) {
        seen[p] = 1; stack[++depth] = p; at[p] = depth
        for (i = 1; i <= outs[p]; ++i) {
          q = out[p, i]
          if (seen[q] == 1) {
            text = ""
            for (k = at[q]; k <= depth; ++k)
              text = text "\n  " why[stack[k], k < depth ? stack[k + 1] : q]
            bad(q ": an include cycle inside its folder:" text)
          } else if (seen[q] == 0) walk(q)
        }
        seen[p] = 2; --depth
      }
      END {
        for (i = 1; i <= nparts; ++i) if (seen[parts[i]] == 0) walk(parts[i])
        exit failed
      }'
}

self_test() {
  here=$(cd "$(dirname "$0")/.." && pwd)
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  cp -r "$here/common" "$here/platform" "$here/shell" "$tmp/"
  check "$tmp" || { echo "self-test: the tree itself does not pass" >&2; return 1; }
  # Upward includes, then include cycles: the knot keyboard and the
  # function-key line once made, one through three parts, one that a header
  # closes, and the one common/state/ once had.
  for inject in 'common/text/sjis.cpp|#include "common/ui/screen.h"' \
    'common/ui/screen.cpp|#include "common/command/run.h"' \
    'common/state/settings.cpp|#include "common/handoff/store.h"' \
    'common/command/run.cpp|#include "shell/list_model.h"' \
    'common/ui/screen.cpp|#include <unistd.h>' \
    'platform/host/dos.cpp|#include "common/text/sjis.h"' \
    'common/ui/keyboard.cpp|#include "common/ui/fkey_line.h"' \
    'common/ui/keyboard.cpp|#include "common/ui/screen.h"' \
    'common/ui/screen_cells.cpp|#include "common/ui/screen.h"' \
    'common/text/sjis.h|#include "common/text/text_utils.h"' \
    'common/state/settings.cpp|#include "common/state/work_buffers.h"' \
    'common/state/launcher_block.cpp|#include "common/state/shared_state.h"'; do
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
  # A new include that goes down inside a folder is no cycle.
  for inject in 'common/ui/dialogs.cpp|#include "common/ui/line_input.h"' \
    'common/ui/screen.h|#include "common/ui/window.h"'; do
    file=${inject%%|*}
    line=${inject#*|}
    cp "$tmp/$file" "$tmp/$file.orig"
    printf '%s\n' "$line" >>"$tmp/$file"
    if ! check "$tmp"; then
      echo "self-test: '$line' in $file was refused" >&2
      return 1
    fi
    mv "$tmp/$file.orig" "$tmp/$file"
  done
  echo "self-test: every upward include and every include cycle was refused"
}

if [ "${1:-}" = --self-test ]; then
  self_test
else
  check "${1:-$(cd "$(dirname "$0")/.." && pwd)}" &&
    echo "layers: every include goes down, and none goes round inside a folder"
fi

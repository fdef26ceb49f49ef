#!/bin/sh
# Checks that every include goes down the layers, never up, in every folder
# of the tree:
#   platform/include    the platform's public headers: only each other
#   platform/host       the host side of the platform, and
#   platform/headless   its stand-in for tests and tools: each only itself
#                       and platform/include
#   common/             over platform/include, in this order, each folder
#                       including only itself and those before it:
#                         text ← state ← ui ← handoff ← command ← fileops ← macro ← startup
#   shell/, filer/, launcher/   the programs: each itself, all of common/ and
#                       platform/include, never another program
#   fuzz/, bench/       the public headers only (common/, the programs,
#                       platform/include), never platform/host or headless
#   tests/              anything: a test reaches where it must
# A source in a folder not named here has no place and fails. Nothing of
# common/ or the programs includes a host (POSIX, terminal, iconv) header.
# And no include goes round in a cycle, where a .cpp counts as one part with
# its own header (same name; for the platform, platform/host/x.cpp with
# platform/include/platform/x.h), since what it includes is what that part
# needs.
#   scripts/check_layers.sh [ROOT]      checks the tree at ROOT (the repo)
#   scripts/check_layers.sh --self-test checks that each rule refuses what
#                                       breaks it
set -eu

LAYERS="text state ui handoff command fileops macro startup"
HOST_HEADERS='unistd|fcntl|termios|signal|poll|dirent|curses|ncurses|ncursesw/[a-z]+|iconv|spawn|pthread|sys/[a-z_]+|netinet/[a-z_]+|arpa/[a-z_]+'

# Known breaks the tree still has, each "file>header it includes" (the
# header as found in the tree). Each is let through, and a break that is no
# longer there is told so that it leaves this list.
EXCEPTIONS=''

# The sources of the tree: every folder but hidden ones and build trees
# (also one that CMake is still configuring).
sources() {
  for dir in "$1"/*/; do
    [ -f "$dir/CMakeCache.txt" ] || [ -d "$dir/CMakeFiles" ] && continue
    dir=${dir%/}
    printf '%s\n' "${dir##*/}"
  done | (cd "$1" && xargs sh -c 'find "$@" \( -name "*.h" -o -name "*.hpp" -o -name "*.c" \
    -o -name "*.cc" -o -name "*.cpp" \) -type f' sh) | sort
}

check() {
  root=$1
  # "=file" for every source, then file:line:#include "path" for every
  # include, read by one awk.
  files=$(sources "$root")
  {
    printf '%s\n' "$files" | sed 's/^/=/'
    (cd "$root" && printf '%s\n' "$files" | xargs grep -H '^[[:space:]]*#[[:space:]]*include' /dev/null)
  } |
    awk -v layers="$LAYERS" -v host="^($HOST_HEADERS)\\.h$" -v exceptions="$EXCEPTIONS" '
      BEGIN {
        n = split(layers, names, " "); for (i = 1; i <= n; ++i) rank[names[i]] = i
        n = split(exceptions, list, "\n"); for (i = 1; i <= n; ++i) excused[list[i]] = 0
      }
      /^=/ {
        file = substr($0, 2); exists[file] = 1
        if (!placed(unit(file))) bad(file ": " unit(file) "/ has no place in the layers")
        next
      }
      {
        file = $0; sub(/:.*/, "", file)
        inc = $0; sub(/^[^:]*:[[:space:]]*#[[:space:]]*include[[:space:]]*/, "", inc); sub(/[[:space:]].*/, "", inc)
        from = unit(file)
        target = substr(inc, 2, length(inc) - 2)
        if (substr(inc, 1, 1) == "<") {
          if (from ~ /^(common|shell|filer|launcher)/ && target ~ host)
            bad(file ": includes the host header " inc " above the platform layer")
          next
        }
        path = resolve(file, target)
        if ((file ">" path) in excused) { ++excused[file ">" path]; next }
        to = unit(path)
        why_not = refused(from, to)
        if (why_not != "") bad(file ": " why_not " " inc)
        edge(file, path, inc)
      }
      function bad(text) { print text > "/dev/stderr"; failed = 1 }
      # The folder whose rules a path keeps: common/<layer>, platform/<side>,
      # or the top folder.
      function unit(path,    p) {
        split(path, p, "/")
        if (p[1] == "common" || p[1] == "platform") return p[1] "/" p[2]
        return p[1]
      }
      # What an include names, found as the compiler finds it: beside the
      # file, then from the top, platform/include and (for tests) tests/.
      function resolve(file, target,    dir, p) {
        dir = file; sub(/[^\/]*$/, "", dir)
        p = tidy(dir target); if (p in exists) return p
        if (target in exists) return target
        if (("platform/include/" target) in exists) return "platform/include/" target
        if (file ~ /^tests\// && (("tests/" target) in exists)) return "tests/" target
        # Not in the tree: where it would be.
        if (target !~ /\// || target ~ /^\.\.?\//) return p
        if (target ~ /^platform\// && target !~ /^platform\/(host|headless|include)\//)
          return "platform/include/" target
        return tidy(target)
      }
      function tidy(path,    n, p, out, k, i) {
        n = split(path, p, "/"); k = 0
        for (i = 1; i <= n; ++i) {
          if (p[i] == "." || p[i] == "") continue
          if (p[i] == ".." && k > 0 && out[k] != "..") { --k; continue }
          out[++k] = p[i]
        }
        path = ""
        for (i = 1; i <= k; ++i) path = path (i > 1 ? "/" : "") out[i]
        return path
      }
      function placed(u) {
        if (u ~ /^common\//) return substr(u, 8) in rank
        return u ~ /^(platform\/(include|host|headless)|shell|filer|launcher|fuzz|bench|tests)$/
      }
      # Why a file of folder from may not include one of folder to, or "".
      function refused(from, to,    own, other) {
        if (from == "tests") return ""
        if (!placed(from)) return from "/ has no place in the layers, and includes"
        if (to == "platform/include" || (from == to && from !~ /^common\//)) return ""
        if (from ~ /^platform\//) return "the platform layer (" from ") includes"
        if (from ~ /^common\//) {
          own = substr(from, 8)
          if (to !~ /^common\//) return "common/ includes"
          other = substr(to, 8)
          if (!(other in rank) || rank[other] > rank[own] || (rank[other] == rank[own] && other != own))
            return "common/" own "/ includes, not below it,"
          return ""
        }
        if (from ~ /^(shell|filer|launcher)$/) {
          if (to ~ /^common\//) return ""
          return "the program " from "/ includes"
        }
        if (to ~ /^common\// || to ~ /^(shell|filer|launcher)$/) return ""
        return from "/ includes, past the public headers,"
      }
      # A file as the cycle check sees it: a .cpp and its header are one,
      # and the platform keeps its headers apart from its sources.
      function part(path) {
        sub(/\.(h|hpp|c|cc|cpp)$/, "", path)
        if (path ~ /^platform\//) sub(/^platform\/(include\/platform|host|headless)\//, "platform/", path)
        return path
      }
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
            bad(q ": an include cycle:" text)
          } else if (seen[q] == 0) walk(q)
        }
        seen[p] = 2; --depth
      }
      END {
        for (i = 1; i <= nparts; ++i) if (seen[parts[i]] == 0) walk(parts[i])
        for (e in excused)
          if (excused[e] == 0) print "layers: the known break " e " is gone; drop it from EXCEPTIONS" > "/dev/stderr"
        exit failed
      }'
}

# Adds each "file|line" of a case (joined by ";") to the fixture tree at
# $tmp, a file "+path" made new; undo takes them out again.
apply() {
  rest=$1
  while [ -n "$rest" ]; do
    one=${rest%%;*}
    [ "$one" = "$rest" ] && rest= || rest=${rest#*;}
    at=${one%%|*}
    case $at in
      +*)
        at=${at#+}
        mkdir -p "$tmp/${at%/*}"
        : >"$tmp/$at.orig"
        ;;
      *) cp "$tmp/$at" "$tmp/$at.orig" ;;
    esac
    printf '%s\n' "${one#*|}" >>"$tmp/$at"
  done
}
undo() {
  rest=$1
  while [ -n "$rest" ]; do
    one=${rest%%;*}
    [ "$one" = "$rest" ] && rest= || rest=${rest#*;}
    at=${one%%|*}
    case $at in
      +*) rm "$tmp/${at#+}" "$tmp/${at#+}.orig" ;;
      *) mv "$tmp/$at.orig" "$tmp/$at" ;;
    esac
  done
}

self_test() {
  here=$(cd "$(dirname "$0")/.." && pwd)
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  (cd "$here" && sources . | tar -cf - -T -) | (cd "$tmp" && tar -xf -)
  check "$tmp" || { echo "self-test: the tree itself does not pass" >&2; return 1; }
  refused=0
  # Upward includes, reaches past a layer's own headers, a folder with no
  # place, then include cycles: the knot keyboard and the function-key line
  # once made, one through three parts, one that a header closes, the one
  # common/state/ once had, the platform's EMS and launcher link, and one in
  # filer/ and one in shell/. The refusal must name the first line's file
  # and include.
  for case in 'common/text/sjis.cpp|#include "common/ui/screen.h"' \
    'common/ui/screen.cpp|#include "common/command/run.h"' \
    'common/state/settings.cpp|#include "common/handoff/store.h"' \
    'common/command/run.cpp|#include "shell/list_model.h"' \
    'common/ui/screen.cpp|#include <unistd.h>' \
    'common/ui/screen.cpp|#include "platform/host/dos_names.h"' \
    'platform/host/dos.cpp|#include "common/text/sjis.h"' \
    'platform/host/dos.cpp|#include "shell/list_model.h"' \
    'platform/host/dos.cpp|#include "../headless/headless_keys.cpp"' \
    'platform/headless/headless_screen.cpp|#include "../host/terminal_keys.h"' \
    'platform/include/platform/dos.h|#include "../../host/dos_internal.h"' \
    'shell/list_model.cpp|#include "../platform/host/dos_names.h"' \
    'shell/list_model.cpp|#include "platform/host/terminal_keys.h"' \
    'shell/list_model.cpp|#include "filer/directory.h"' \
    'launcher/launcher.cpp|#include <sys/mman.h>' \
    'fuzz/dos_names_fuzz.cpp|#include "../platform/host/dos_names.h"' \
    'bench/dos_find_bench.cpp|#include "platform/host/dos_internal.h"' \
    'bench/dos_find_bench.cpp|#include "tests/platform/host_tree.h"' \
    '+tools/probe.cpp|#include "platform/dos.h"' \
    'common/ui/keyboard.cpp|#include "common/ui/fkey_line.h"' \
    'common/ui/keyboard.cpp|#include "common/ui/screen.h"' \
    'common/ui/screen_cells.cpp|#include "common/ui/screen.h"' \
    'common/text/sjis.h|#include "common/text/text_utils.h"' \
    'common/state/settings.cpp|#include "common/state/work_buffers.h"' \
    'common/state/launcher_block.cpp|#include "common/state/shared_state.h"' \
    'platform/host/launcher_link.cpp|#include "platform/ems.h"' \
    '+filer/knot.cpp|#include "filer/tangle.h";+filer/tangle.h|#include "filer/knot.h"' \
    'shell/list_model.cpp|#include "shell/list_screen.h"'; do
    first=${case%%;*}
    file=${first%%|*}
    line=${first#*|}
    file=${file#+}
    said=${line#\#include }
    apply "$case"
    if check "$tmp" 2>"$tmp/said"; then
      echo "self-test: '$line' in $file was not refused" >&2
      return 1
    fi
    # Refused for this include, not for another reason.
    if ! grep -F "$file" "$tmp/said" | grep -q -F "$said"; then
      echo "self-test: '$line' in $file was refused for something else:" >&2
      cat "$tmp/said" >&2
      return 1
    fi
    [ -z "${TOVA_LAYERS_VERBOSE:-}" ] || sed 's/^/  refused: /' "$tmp/said"
    undo "$case"
    refused=$((refused + 1))
  done
  # What goes down, inside a folder or to a folder below, and anything a
  # test includes, is let through.
  for case in 'common/ui/dialogs.cpp|#include "common/ui/line_input.h"' \
    'common/ui/screen.h|#include "common/ui/window.h"' \
    'platform/host/dos.cpp|#include "platform/le.h"' \
    'platform/headless/headless_screen.cpp|#include "platform/dos.h"' \
    'fuzz/dos_names_fuzz.cpp|#include "filer/directory.h"' \
    '+filer/knot.cpp|#include "filer/tangle.h";+filer/tangle.h|#include "common/ui/screen.h"' \
    'tests/platform/host_tree.h|#include "../../platform/host/dos_internal.h"'; do
    apply "$case"
    if ! check "$tmp"; then
      echo "self-test: '$case' was refused" >&2
      return 1
    fi
    undo "$case"
  done
  echo "self-test: all $refused upward includes, reaches and include cycles were refused"
}

if [ "${1:-}" = --self-test ]; then
  self_test
else
  check "${1:-$(cd "$(dirname "$0")/.." && pwd)}" &&
    echo "layers: every include goes down, and none goes round"
fi

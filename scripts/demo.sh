#!/bin/sh
# Builds TOVA and starts it through the launcher on a copy of the bundled
# demo archive, so that what you do in it never touches the checkout. The
# copy is made the first time, and again with --reset (all changes gone);
# TOVA_DEMO_DIR names where it lives.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
work=${TOVA_DEMO_DIR:-${XDG_DATA_HOME:-${HOME:-/tmp}/.local/share}/tova/demo}
if [ "${1:-}" = --reset ]; then
  shift
  rm -rf "$work"
fi
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" -j "$(nproc 2>/dev/null || echo 2)" --target tova tovad tovarun >/dev/null
if [ ! -f "$work/TOVA.CFG" ]; then
  mkdir -p "$work"
  cp -R "$top/demo/." "$work/"
  # Git keeps no file dates: date the copy as an archive would look.
  "$work/stamp_dates.sh"
  echo "The demo archive is in $work (./scripts/demo.sh --reset starts it afresh)." >&2
fi
# The demo archive is drive D; the configuration names it as %TOVA_DEMO%.
export TOVA_DRIVES="D=$work;C=${HOME:-/};Z=/"
export TOVA_DEMO='D:'
export LANG="${LANG:-C.UTF-8}"
# The filer key starts TOVAD.EXE, found along PATH.
export PATH="$top/build:$PATH"
cd "$work"
exec "$top/build/tovarun" "$top/build/tova" "$@"

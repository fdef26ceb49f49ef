#!/bin/sh
# Builds TOVA and starts it through the launcher on the bundled demo archive.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" -j "$(nproc 2>/dev/null || echo 2)" --target tova tovad tovarun >/dev/null
# The demo archive is drive D; the configuration names it as %TOVA_DEMO%.
export TOVA_DRIVES="D=$top/demo;C=${HOME:-/};Z=/"
export TOVA_DEMO='D:'
export LANG="${LANG:-C.UTF-8}"
# The filer key starts TOVAD.EXE, found along PATH.
export PATH="$top/build:$PATH"
cd "$top/demo"
# A fresh checkout has no file dates: date the archive as it would look.
./stamp_dates.sh
exec "$top/build/tovarun" "$top/build/tova" "$@"

#!/bin/sh
# The benchmarks against the peers a user would pick instead (nnn, vifm,
# mc, less, cp, rm, mv), and against another revision:
#
#   bench/run.sh [--against REV] [--rounds N] [--only ROW,...] [--out FILE]
#   bench/run.sh --list
#
# Builds the working tree in /tmp/tova-bench-worktree and REV in a worktree
# of its own (/tmp/tova-bench-src-REV, built in /tmp/tova-bench-REV), never
# the user's build/; installs the peers that are missing (apt-get); mounts a
# small tmpfs for the moves and deletes when run as root. Writes the figures
# with the machine, the load and the revisions to FILE (default
# bench/results/DATE-REV.json) and a table on stdout. One run at a time: a
# second waits for the first. bench/lib/harness.py does the measuring,
# bench/lib/rows.py says what each row compares.
#
# Needs python3, cmake, a C and C++ compiler and ncursesw.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
export LC_ALL=C.UTF-8 LANG=C.UTF-8 PYTHONDONTWRITEBYTECODE=1
unset TMUX
exec python3 "$top/bench/lib/run.py" "$@"

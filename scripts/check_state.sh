#!/bin/sh
# Lists the variables of static storage in the production libraries that the
# program could write (file-scope, namespace-scope and function-local
# statics alike, read from the objects' data and bss sections, so nothing
# declared is missed) and fails for one that is not on the list below. A
# program's state lives in the pieces of its run (platform/run_state.h);
# what stays outside belongs to the process, not to a run of the program.
#   scripts/check_state.sh LIB.a...
set -eu

# Each line: the object file ("*" for an inline variable, which every object
# that uses it holds) and the variable's name as c++filt shows it, as an
# extended regular expression, with why it stays.
#   the run itself: the pointer to the current run, and the one made for
#     code that runs outside any;
#   the Shift-JIS bytes of the messages, a pure function of constant text;
#   the DOS layer's long-work hook, which the screen registers before main;
#   the break count of the ctrl_break handler (each run counts from where
#     it stood when the run began);
#   the signal flags and the child's pid that host_process's handlers share
#     with the wait for a child, in one record;
#   the launcher's record that its SIGINT handler counts breaks in;
#   the terminal session, made once and never ended, which the signal
#     handlers and the restore at exit reach whenever they run;
#   the idle tasks, which the services register before main;
#   the key poll's duties, which the UI's modules register before main;
ALLOWED='^run_state\.cpp\.o run::\(anonymous namespace\)::g_current$
^run_state\.cpp\.o run::current\(\)::lasting$
^messages\.cpp\.o text::\(anonymous namespace\)::converted\(\)::kept$
^dos_paths\.cpp\.o dos::detail::\(anonymous namespace\)::g_long_work_hook$
^ctrl_break\.cpp\.o ctrl_break::\(anonymous namespace\)::g_count$
^process\.cpp\.o host_process::\(anonymous namespace\)::g_signals$
^launcher_link\.cpp\.o launcher_link::\(anonymous namespace\)::g_counting$
^terminal_screen\.cpp\.o vram::\(anonymous namespace\)::g_session$
^keyboard\.cpp\.o \(anonymous namespace\)::g_duties$
^idle\.cpp\.o idle::\(anonymous namespace\)::pending\(\)::tasks$'

# nm's System V lines are "LIB:OBJECT:NAME|VALUE|CLASS|TYPE|SIZE|LINE|SECTION";
# objects in .data and .bss are writable (.data.rel.ro is written only by the
# loader). The names are demangled after the fields are split, as a demangled
# name has spaces.
found=$(for lib in "$@"; do nm --format=sysv --defined-only -A "$lib" 2>/dev/null; done |
  awk -F'|' '$4 ~ /OBJECT/ && $7 ~ /^\.(data|bss)/ && $7 !~ /^\.data\.rel\.ro/ {
    n = split($1, part, ":"); name = part[n]; sub(/[ \t]+$/, "", name); gsub(/[ \t]/, "", $3)
    print ($3 == "u" ? "*" : part[n - 1]), name }' |
  c++filt |
  grep -v -e '^[^ ]* typeinfo for ' -e '^[^ ]* typeinfo name for ' -e '^[^ ]* vtable for ' \
    -e '^[^ ]* guard variable for ' -e '^[^ ]* std::' -e '^[^ ]* DW\.ref\.' |
  sort -u)

bad=$(printf '%s\n' "$found" | grep -v -E "$ALLOWED" | grep . || true)
count=$(printf '%s\n' "$found" | grep -c . || true)
if [ -n "$bad" ]; then
  printf '%s\n' "$bad" | sed 's/^/state outside the run: /' >&2
  printf '%s of %s are not on the list of scripts/check_state.sh\n' \
    "$(printf '%s\n' "$bad" | grep -c .)" "$count" >&2
  exit 1
fi
printf '%s statics, all on the list\n' "$count"

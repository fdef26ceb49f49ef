#!/bin/sh
# Lists the variables of static storage in the production libraries that the
# program could write (file-scope, namespace-scope and function-local
# statics alike, read from the objects' data and bss sections, so nothing
# declared is missed) and fails for one that is not on the list below. A
# program's state lives in the pieces of its run (platform/run_state.h);
# what stays outside belongs to the process, not to a run of the program.
#   scripts/check_state.sh LIB.a...
#   scripts/check_state.sh --self-test   checks that it finds each kind of
#                                        static and passes constants
set -eu

if [ "${1:-}" = "--self-test" ]; then
  dir=$(mktemp -d)
  trap 'rm -rf "$dir"' EXIT
  cat >"$dir/probe.cpp" <<'CPP'
#include <string>
int g_open = 1;
namespace { int g_hidden; const char* g_pointer_to_const = "x"; }
extern const int KEPT = 3;  // .rodata
extern const char* const NAMES[] = {"a", "b"};  // .data.rel.ro
int touch(int i) {
  static std::string cache;
  cache += NAMES[i & 1];
  g_hidden += KEPT;
  int seen = g_pointer_to_const[0];
  g_pointer_to_const = cache.c_str();
  return g_open + g_hidden + seen;
}
CPP
  ${CXX:-c++} -O2 -fPIE -c "$dir/probe.cpp" -o "$dir/probe.cpp.o"
  ar rc "$dir/libprobe.a" "$dir/probe.cpp.o"
  out=$("$0" "$dir/libprobe.a" 2>&1 || true)
  for name in 'g_open' '(anonymous namespace)::g_hidden' \
    '(anonymous namespace)::g_pointer_to_const' 'touch(int)::cache'; do
    printf '%s\n' "$out" | grep -q -x -F "state outside the run: probe.cpp.o $name" ||
      { printf 'self-test: %s was not found\n%s\n' "$name" "$out" >&2; exit 1; }
  done
  if printf '%s\n' "$out" | grep -q -e KEPT -e NAMES; then
    printf 'self-test: a constant was taken for state\n%s\n' "$out" >&2
    exit 1
  fi
  echo "self-test: every kind found, constants passed"
  exit 0
fi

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
    -e '^[^ ]* guard variable for ' -e '^[^ ]* std::' -e '^[^ ]* DW\.ref\.' \
    -e '^[^ ]* __odr_asan\.' -e '^[^ ]* __asan_' -e '^[^ ]* __ubsan_' |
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
